#include "detail/BatchReader.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include <stdio_ext.h>

#include "detail/FileIO.h"

namespace zeva {
namespace detail {

std::size_t BatchReader::runRange(FILE* f, int fd, std::size_t begin, std::size_t end) const {
  for (std::size_t i = begin; i < end; ++i) {
    const Job& j = m_jobs[i];
    if (!(fd >= 0 ? readAtFd(fd, j.pos, j.out, j.n) : readAt(f, j.pos, j.out, j.n))) return i;
  }
  return end;
}

std::size_t BatchReader::run(FILE* f, std::size_t minBytesPerThread) {
  // The queue is emptied however the reads end.
  struct Clear {
    std::vector<Job>& jobs;
    ~Clear() { jobs.clear(); }
  } clear{m_jobs};

  const std::size_t count = m_jobs.size();
  std::uint64_t total = 0;
  for (const Job& j : m_jobs) total += j.n;

  // Threads read through the descriptor only, with pread, which leaves the stream alone: a
  // stream without a descriptor, or with bytes still to be written, is read in order on the
  // calling thread (readAt takes care of both).
  unsigned threads = 1;
  const int fd = f ? fileno(f) : -1;
  if (fd >= 0 && __fpending(f) == 0 && minBytesPerThread > 0) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t byBytes = total / minBytesPerThread;
    threads = static_cast<unsigned>(std::min<std::uint64_t>({kMaxThreads, cores, byBytes, count}));
    if (threads == 0) threads = 1;
  }
  if (threads <= 1) return runRange(f, -1, 0, count);

  // Contiguous groups of about total / threads bytes each.
  std::vector<std::size_t> bounds{0};
  std::uint64_t acc = 0;
  for (std::size_t i = 0; i < count && bounds.size() < threads; ++i) {
    acc += m_jobs[i].n;
    if (acc * threads >= total * bounds.size()) bounds.push_back(i + 1);
  }
  bounds.push_back(count);
  const std::size_t groups = bounds.size() - 1;

  std::vector<std::size_t> firstShort(groups);
  std::vector<std::thread> workers;
  workers.reserve(groups);
  std::size_t g = 1;
  for (; g < groups; ++g) {
    try {
      workers.emplace_back(
          [this, fd, &bounds, &firstShort, g] { firstShort[g] = runRange(nullptr, fd, bounds[g], bounds[g + 1]); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the caller reads the rest
    }
  }
  firstShort[0] = runRange(nullptr, fd, bounds[0], bounds[1]);
  for (std::size_t h = g; h < groups; ++h) firstShort[h] = runRange(nullptr, fd, bounds[h], bounds[h + 1]);
  for (std::thread& w : workers) w.join();

  for (std::size_t h = 0; h < groups; ++h) {
    if (firstShort[h] != bounds[h + 1]) return firstShort[h];
  }
  return count;
}

}  // namespace detail
}  // namespace zeva
