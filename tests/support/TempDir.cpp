#include "TempDir.h"

#include <boost/filesystem.hpp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zevatest {

TempDir::TempDir() {
  boost::filesystem::path p =
      boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("zeva-test-%%%%-%%%%-%%%%");
  boost::filesystem::create_directories(p);
  m_path = p.string();
}

TempDir::~TempDir() {
  boost::system::error_code ec;
  boost::filesystem::remove_all(m_path, ec);
}

std::string TempDir::write(const std::string& name, const std::vector<unsigned char>& bytes) const {
  std::string full = file(name);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zevatest
