// Reads of file ranges into memory, collected first and carried out together.
//
// GetRawData copies whole chunk payloads straight into the caller's buffer. A destination of
// megabytes lies beyond the nearest caches, and one thread alone fills it at the rate one core
// copies memory, well below what the machine's memory and the page cache deliver (and below a
// `cat` of the file, whose small buffer stays in the cache). The reads of such a call are therefore collected while the chunk headers are
// walked, then split into a few contiguous groups of about equal size and read by as many
// threads at once, each with pread into its own part of the destination. Short batches are
// read in order on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace zeva {
namespace detail {

class BatchReader {
 public:
  // Batches below this many bytes per thread are read on fewer threads (or the caller's):
  // starting a thread costs about as much as copying a few dozen kilobytes.
  static constexpr std::size_t kMinBytesPerThread = std::size_t(1) << 20;
  static constexpr unsigned kMaxThreads = 4;

  // Queues a read of n bytes at file position pos into out.
  void add(std::uint64_t pos, void* out, std::size_t n) { m_jobs.push_back(Job{pos, out, n}); }
  std::size_t size() const { return m_jobs.size(); }
  bool empty() const { return m_jobs.empty(); }

  // Carries out the queued reads and empties the queue. Returns the index of the first read
  // (in the order of add) that came up short, or the number of reads when all succeeded.
  // Reads after a short one may or may not have been made. minBytesPerThread is for tests.
  std::size_t run(FILE* f, std::size_t minBytesPerThread = kMinBytesPerThread);

 private:
  struct Job {
    std::uint64_t pos;
    void* out;
    std::size_t n;
  };
  // Reads jobs [begin, end) in order, through descriptor fd when it is not negative, else
  // through f; the index of the first short one, or end.
  std::size_t runRange(FILE* f, int fd, std::size_t begin, std::size_t end) const;

  std::vector<Job> m_jobs;
};

}  // namespace detail
}  // namespace zeva
