/*
 * Creates a uniquely named folder under the system's temporary directory, deletes it with its
 * contents on destruction, and reads and writes whole files as bytes. Paths are kept as UTF-8
 * strings and turned back with u8path at each file system call.
 */
#include "TempDir.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace zevatest {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // Shared by all objects in the process, so two folders made by it differ in name even if their
  // random parts were equal.
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  std::mt19937_64 rng((static_cast<std::uint64_t>(rd()) << 32) ^
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "zeva-test-%016llx-%u", static_cast<unsigned long long>(rng()), counter++);
    const fs::path p = fs::temp_directory_path() / name;
    // create_directory is false when the folder exists already: another name then.
    if (fs::create_directory(p)) {
      // Forward slashes on every system: tests join names with '/'.
      m_path = p.generic_u8string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, which in a destructor would end
  // the program.
  fs::remove_all(fs::u8path(m_path), ec);
}

std::string TempDir::write(const std::string& name, const std::vector<unsigned char>& bytes) const {
  std::string full = file(name);
  std::ofstream out(fs::u8path(full), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one test covers it.
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  // A file that cannot be opened gives an empty vector, just like an empty file. Binary mode keeps
  // line ends as stored.
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path) {
  const std::vector<unsigned char> b = readFile(path);
  return std::string(b.begin(), b.end());
}

}  // namespace zevatest
