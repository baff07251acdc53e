// Output files that appear under their final name only when complete.
#pragma once

#include <cstdio>
#include <string>

namespace zevatool {

// An output file written under a temporary name in the target's folder and renamed into
// place by commit(). Removed when the object goes without commit, and on SIGINT/SIGTERM.
class AtomicOutput {
 public:
  // A target that is a device or a pipe (/dev/stdout, say) is written directly; a symbolic
  // link is followed, so the link stays and the file it names is replaced.
  explicit AtomicOutput(const std::string& target);
  ~AtomicOutput();
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  // The open temporary file (null after closeForOthers()).
  FILE* file() { return m_file; }
  const std::string& tempPath() const { return m_temp; }
  // Closes the temporary file so that another writer (the merger) can open it by name.
  void closeForOthers();
  // Flushes, closes and renames into place; file error on failure.
  void commit();

 private:
  std::string m_target;
  std::string m_temp;
  FILE* m_file = nullptr;
  bool m_committed = false;
  bool m_direct = false;  // the target is a device or pipe: written in place, never renamed
};

}  // namespace zevatool
