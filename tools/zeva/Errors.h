// Failures of the zeva tool and their exit codes.
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace zevatool {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFile = 1;   // the file cannot be used, or writing the output failed
constexpr int kExitUsage = 2;  // bad arguments

// A failure that ends the command with an exit code and a message on stderr.
class ToolError : public std::runtime_error {
 public:
  ToolError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
  int code() const { return m_code; }

 private:
  int m_code;
};

[[noreturn]] inline void usageError(const std::string& message) { throw ToolError(kExitUsage, message); }
[[noreturn]] inline void fileError(const std::string& message) { throw ToolError(kExitFile, message); }
// A write of an output that failed: file error with the system's reason (errno).
[[noreturn]] inline void writeFailed() {
  const int err = errno;
  fileError(std::string("write failed") + (err != 0 ? std::string(" (") + std::strerror(err) + ")" : ""));
}

}  // namespace zevatool
