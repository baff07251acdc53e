// Helpers shared by the fuzz targets: a private folder per fuzzing process and files written
// from the input bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <boost/filesystem.hpp>

namespace zevafuzz {

// A folder of its own for this process, removed at exit.
class ScratchFolder {
 public:
  ScratchFolder() {
    // Memory-backed where there is such a folder: every run writes its input as a file.
    const char* base = std::getenv("TMPDIR");
    std::string root = base && *base ? base : "/tmp";
    if (boost::filesystem::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0) root = "/dev/shm";
    std::string tmpl = root + "/zevafuzz-XXXXXX";
    char* made = mkdtemp(&tmpl[0]);
    if (!made) std::abort();
    m_path = made;
  }
  ~ScratchFolder() {
    boost::system::error_code ec;
    boost::filesystem::remove_all(m_path, ec);
  }
  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }
  // An empty sub-folder (emptied when it exists), with a trailing '/'.
  std::string freshFolder(const std::string& name) const {
    boost::system::error_code ec;
    const std::string p = file(name);
    boost::filesystem::remove_all(p, ec);
    boost::filesystem::create_directories(p, ec);
    return p + "/";
  }

 private:
  std::string m_path;
};

inline ScratchFolder& scratch() {
  static ScratchFolder folder;
  return folder;
}

inline void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// A finding that no sanitizer reports by itself (an endless walk, a wrong failure result).
#define ZEVA_FUZZ_CHECK(cond)                                                                  \
  do {                                                                                         \
    if (!(cond)) {                                                                             \
      std::fprintf(stderr, "zeva fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                            \
    }                                                                                          \
  } while (0)

}  // namespace zevafuzz
