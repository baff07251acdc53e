// Every system call of the library (and of the zeva tool) goes through these functions, which
// have one implementation on POSIX systems and one on Windows (Platform.cpp): opening files by
// UTF-8 path, positioned reads with 64-bit positions, stdio positions, file size and identity,
// temporary files, sync, atomic replace and removal.
//
// Failures: a function that can fail returns false (or UINT64_MAX for a position or size) and,
// when `error` is given, stores an errno value there (Windows errors are mapped to errno
// values). A read that stops at the end of the file is not an error: it returns false with
// *error == 0. Any other failure is never taken for the end of the data.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zeva {
namespace platform {

inline void setError(int* error, int value) {
  if (error) *error = value;
}

// errno after a failed stdio call, never 0 (a library that gives no reason gives EIO).
inline int stdioError() { return errno != 0 ? errno : EIO; }

// Opens a file by its UTF-8 path with an fopen mode, always in binary ("b" is added when the
// mode lacks it). Null on failure, with the reason in *error.
FILE* openFile(const char* utf8Path, const char* mode, int* error = nullptr);
inline FILE* openFile(const std::string& utf8Path, const char* mode, int* error = nullptr) {
  return openFile(utf8Path.c_str(), mode, error);
}

// Reads up to n bytes at file position pos into out, past the stdio buffer where the system
// allows it: `got` is n unless the file ends first. Retries interrupted and short transfers.
// What a writable stream still holds is written out first; the stdio position is left alone.
// False on a failure (never at the end of the file).
bool readUpTo(FILE* f, std::uint64_t pos, void* out, std::size_t n, std::size_t& got, int* error = nullptr);

// Reads exactly n bytes at file position pos into out; false when the file ends first
// (*error == 0) or on a failure. The stdio position is left alone.
inline bool readAt(FILE* f, std::uint64_t pos, void* out, std::size_t n, int* error = nullptr) {
  setError(error, 0);
  if (n == 0) return true;
  std::size_t got = 0;
  return readUpTo(f, pos, out, n, got, error) && got == n;
}

// What a short stdio read means: the end of the file, or (any error flag, or no end-of-file
// flag: some C libraries set neither when a stream cannot be read at all) a failure.
inline int shortReadError(FILE* f) { return std::ferror(f) || !std::feof(f) ? stdioError() : 0; }

// Reads exactly n bytes at the stdio position; false when the file ends first (*error == 0)
// or on a failure.
inline bool readExact(FILE* f, void* out, std::size_t n, int* error = nullptr) {
  setError(error, 0);
  if (n == 0) return true;
  if (!f || !out) {
    setError(error, EINVAL);
    return false;
  }
  char* p = static_cast<char*>(out);
  for (;;) {
    std::clearerr(f);
    errno = 0;
    const std::size_t r = std::fread(p, 1, n, f);
    if (r == n) return true;
    p += r;
    n -= r;
    if (std::ferror(f) && errno == EINTR) continue;  // interrupted: go on
    setError(error, shortReadError(f));
    return false;
  }
}

// Writes exactly n bytes at the stdio position; false (with the reason) on a short write.
inline bool writeExact(FILE* f, const void* data, std::size_t n, int* error = nullptr) {
  setError(error, 0);
  if (n == 0) return true;
  if (!f || !data) {
    setError(error, EINVAL);
    return false;
  }
  errno = 0;
  if (std::fwrite(data, 1, n, f) == n) return true;
  setError(error, stdioError());
  return false;
}

// Moves the stdio position to pos, or by delta from where it is.
bool seekTo(FILE* f, std::uint64_t pos, int* error = nullptr);
bool seekBy(FILE* f, std::int64_t delta, int* error = nullptr);
// The stdio position, or UINT64_MAX when it cannot be told.
std::uint64_t tellPos(FILE* f, int* error = nullptr);
// Size of the file in bytes, including what a writable stream still holds; the stdio
// position stays where it is. UINT64_MAX when it cannot be told.
std::uint64_t fileSize(FILE* f, int* error = nullptr);

// What identifies a file on its system: device and inode, or volume serial and file index.
// Two names (or an open file and a name) denote the same file when their identities are equal
// and valid.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool valid = false;
  bool sameAs(const FileIdentity& o) const { return valid && o.valid && device == o.device && file == o.file; }
};
FileIdentity fileIdentity(FILE* f);
FileIdentity fileIdentity(const char* utf8Path);

// When the file was last modified, in nanoseconds since an epoch of the system's; 0 when it
// cannot be told. For comparing two files of the same system.
std::uint64_t modifiedTime(FILE* f);

enum class PathKind { missing, regular, directory, other };
// What a path names, following symbolic links: nothing, a regular file, a folder, or
// something else (a device, a pipe).
PathKind pathKind(const char* utf8Path);

// The file a chain of symbolic links ends in (the path itself when it is not a link or the
// chain cannot be resolved), so that replacing it keeps the links.
std::string resolveLinks(const std::string& utf8Path);

// Writes out what the stream holds and asks the system to put the file on its storage.
bool syncFile(FILE* f, int* error = nullptr);

// Creates a new, empty file for writing and reading ("w+b") in the folder of `target`, with a
// name of its own that starts with "." and the target's name, and the permissions a file
// created by fopen would get. Null (with the reason) on failure; the name goes to tempPath.
FILE* createTempBeside(const std::string& target, std::string& tempPath, int* error = nullptr);

// Puts the file `from` in the place of `to` in one step, replacing a file `to` that exists.
bool replaceFile(const char* fromUtf8, const char* toUtf8, int* error = nullptr);

// Removes a file. Safe to call from a signal handler.
bool removeFile(const char* utf8Path, int* error = nullptr);

// Calls handler on the signals that end a process from outside (interrupt, termination, and
// where the system has it, the hang-up of the terminal).
void onTerminationSignals(void (*handler)(int));

// While it lives, the signals of onTerminationSignals wait (POSIX: blocked, then delivered);
// on Windows, where signals cannot be held back, it does nothing.
class HeldTerminationSignals {
 public:
  HeldTerminationSignals();
  ~HeldTerminationSignals();
  HeldTerminationSignals(const HeldTerminationSignals&) = delete;
  HeldTerminationSignals& operator=(const HeldTerminationSignals&) = delete;

 private:
  alignas(8) unsigned char m_before[256];  // the signal mask before
};

// The program's arguments as UTF-8 (on Windows read again from the wide command line; the
// `argv` of main is in the system's code page there).
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Whether a stream still holds output that has not gone to the system (where that cannot
// be told: true).
bool hasUnwrittenOutput(FILE* f);

// A write beyond the file-size limit fails with an error instead of ending the process
// (POSIX: SIGXFSZ ignored; Windows has no such signal).
void ignoreFileSizeLimitSignal();

// Whether the stream is a terminal (a console window on Windows).
bool isTerminal(FILE* f);

// Standard output and error take bytes as they are (no CRLF translation on Windows), and
// text written to a console is UTF-8 (Windows consoles use another code page unless told).
void prepareStandardStreams();

// The message of an errno value.
std::string errorText(int error);

}  // namespace platform
}  // namespace zeva
