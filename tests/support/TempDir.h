// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once

#include <string>
#include <vector>

namespace zevatest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  // Full path of a file inside the folder.
  std::string file(const std::string& name) const { return m_path + "/" + name; }
  // Writes bytes to a file inside the folder and returns its full path.
  std::string write(const std::string& name, const std::vector<unsigned char>& bytes) const;

 private:
  std::string m_path;
};

std::vector<unsigned char> readFile(const std::string& path);
// The same as text.
std::string readText(const std::string& path);

}  // namespace zevatest
