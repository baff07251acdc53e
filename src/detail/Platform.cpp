// The POSIX and the Windows side of the platform functions (see Platform.h).
#if !defined(_WIN32) && !defined(_FILE_OFFSET_BITS)
#define _FILE_OFFSET_BITS 64  // 64-bit off_t on 32-bit systems too
#endif

#include "detail/Platform.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>
#else
#include <limits.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zeva {
namespace platform {

namespace {

// "rb", "w+" ... with a "b" whatever the caller wrote.
std::string binaryMode(const char* mode) {
  // A null mode means reading. The b goes at the end, so "w+" becomes "w+b", which fopen takes
  // like "wb+"; without it Windows would translate line ends and byte positions would no longer
  // match.
  std::string m = mode ? mode : "rb";
  if (m.find('b') == std::string::npos) m += 'b';
  return m;
}

}  // namespace

std::string errorText(int error) { return std::strerror(error); }

#if defined(_WIN32)

// ---------------------------------------------------------------------------------------------
// Windows

namespace {

// Several Windows codes fall on one errno: a file that another process holds without sharing gives
// EACCES, a missing folder ENOENT. The default is EIO and no branch gives 0, so a failure cannot
// be mistaken for the 0 that means success.
int errnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return EINVAL;
    default: return EIO;
  }
}

// Has to be called right after the failing call, before another system call replaces the thread's
// last error.
int lastError() { return errnoOf(GetLastError()); }

// UTF-8 to UTF-16; false when the text is not UTF-8.
bool widen(const char* s, std::wstring& out) {
  out.clear();
  if (!s) return false;
  if (*s == '\0') return true;
  // A length of -1 makes the call count the terminating zero: "é", two bytes in UTF-8, gives n =
  // 2, and the last resize cuts that to one wide character. This first call only measures;
  // MB_ERR_INVALID_CHARS makes it fail on malformed bytes instead of replacing them.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, -1, nullptr, 0);
  if (n <= 0) return false;
  out.resize(static_cast<std::size_t>(n));
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, -1, &out[0], n) != n) return false;
  out.resize(static_cast<std::size_t>(n - 1));
  return true;
}

// Works in the same two passes as widen: for L"é" n is 3, and two bytes remain without the
// terminator. Null, empty and failing input all give an empty string.
std::string narrow(const wchar_t* s) {
  if (!s || *s == L'\0') return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, -1, &out[0], n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

HANDLE handleOf(FILE* f) {
  const int fd = f ? _fileno(f) : -1;
  if (fd < 0) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

FileIdentity identityOf(HANDLE h) {
  FileIdentity id;
  BY_HANDLE_FILE_INFORMATION info;
  // A failure returns the default identity, whose valid is false, so sameAs does not match two
  // files that both could not be identified.
  if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info)) return id;
  id.device = info.dwVolumeSerialNumber;
  // The index comes in two 32-bit halves: high 1 and low 2 give 4294967298. The cast comes before
  // the shift, as a 32-bit value cannot be shifted by 32.
  id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.valid = true;
  return id;
}

}  // namespace

FILE* openFile(const char* utf8Path, const char* mode, int* error) {
  setError(error, 0);
  if (!utf8Path) {
    setError(error, EINVAL);
    return nullptr;
  }
  const std::string m = binaryMode(mode);
  std::wstring wpath, wmode;
  // Cleared so that stdioError reports the reason of this call and not one left by an earlier
  // call.
  errno = 0;
  FILE* f = nullptr;
  // A name that is not UTF-8 is taken in the system's code page.
  if (widen(utf8Path, wpath) && widen(m.c_str(), wmode)) f = _wfopen(wpath.c_str(), wmode.c_str());
  else f = std::fopen(utf8Path, m.c_str());
  if (!f) setError(error, stdioError());
  return f;
}

namespace {
int seek64(FILE* f, std::int64_t pos, int whence) { return _fseeki64(f, static_cast<__int64>(pos), whence); }
std::int64_t tell64(FILE* f) { return _ftelli64(f); }
// The size goes through the stream (below): a seek to the end writes out what it holds.
bool sizeOfFile(FILE*, std::uint64_t&) { return false; }
}  // namespace

// The C library's stream keeps its own buffer and a position in the system's file: a read
// through the handle would move that position under it, and output the stream still holds
// would not be seen. So the read goes through the stream, at pos, and the stream is moved
// back to where it was.
bool readUpTo(FILE* f, std::uint64_t pos, void* out, std::size_t n, std::size_t& got, int* error) {
  got = 0;
  setError(error, 0);
  if (n == 0) return true;
  if (!f || !out) {
    setError(error, EINVAL);
    return false;
  }
  if (pos > static_cast<std::uint64_t>(INT64_MAX)) return true;  // no file reaches there
  errno = 0;
  const std::int64_t here = tell64(f);
  if (here < 0 || seek64(f, static_cast<std::int64_t>(pos), SEEK_SET) != 0) {
    setError(error, stdioError());
    return false;
  }
  // Flags left by an earlier read would make shortReadError blame this one.
  std::clearerr(f);
  got = std::fread(out, 1, n, f);
  // Taken before the seek back, which clears the end-of-file flag and may overwrite errno. With n
  // = 100 and 60 bytes before the end, got is 60 and readError 0, which is a success.
  const int readError = got < n ? shortReadError(f) : 0;
  const bool failed = readError != 0;
  errno = 0;
  // A failed return is reported even when the data came in, since the stream would go on from the
  // wrong place.
  if (seek64(f, here, SEEK_SET) != 0) {
    setError(error, stdioError());
    return false;
  }
  if (failed) {
    setError(error, readError);
    return false;
  }
  return true;
}

FileIdentity fileIdentity(FILE* f) { return identityOf(handleOf(f)); }

std::uint64_t modifiedTime(FILE* f) {
  FILETIME written;
  HANDLE h = handleOf(f);
  if (h == INVALID_HANDLE_VALUE || !GetFileTime(h, nullptr, nullptr, &written)) return 0;
  // FILETIME counts steps of 100 ns, hence the factor: one second is 10000000 steps and gives
  // 1000000000.
  return ((static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime) * 100;
}

FileIdentity fileIdentity(const char* utf8Path) {
  std::wstring w;
  if (!widen(utf8Path, w)) return FileIdentity();
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. Asking for the attributes
  // alone and allowing all sharing keeps this from clashing with others that have the file open.
  HANDLE h = CreateFileW(w.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FileIdentity();
  const FileIdentity id = identityOf(h);
  CloseHandle(h);
  return id;
}

PathKind pathKind(const char* utf8Path) {
  std::wstring w;
  if (!widen(utf8Path, w)) return PathKind::missing;
  const DWORD attrs = GetFileAttributesW(w.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    // Devices such as NUL have no attributes; they open as files of another kind.
    HANDLE h = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return PathKind::missing;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    return type == FILE_TYPE_DISK ? PathKind::regular : PathKind::other;
  }
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) return PathKind::directory;
  return PathKind::regular;
}

std::string resolveLinks(const std::string& utf8Path) {
  std::wstring w;
  if (!widen(utf8Path.c_str(), w)) return utf8Path;
  const DWORD attrs = GetFileAttributesW(w.c_str());
  // The attributes are those of the last part of the path, so a plain file inside a linked folder
  // comes back as given.
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return utf8Path;
  HANDLE h = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return utf8Path;
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, &buf[0], static_cast<DWORD>(buf.size()), 0);
  // When the buffer is too small the call returns the size it needs, otherwise the length without
  // the terminator, which is below buf.size(). If the second try does not fit either, the check
  // below falls back to the given path.
  if (n >= buf.size()) {
    buf.assign(n + 1, L'\0');
    n = GetFinalPathNameByHandleW(h, &buf[0], static_cast<DWORD>(buf.size()), 0);
  }
  CloseHandle(h);
  if (n == 0 || n >= buf.size()) return utf8Path;
  buf.resize(n);
  // The final path comes in the \\?\ form, which every call of this file accepts.
  return narrow(buf.c_str());
}

bool syncFile(FILE* f, int* error) {
  setError(error, 0);
  if (!f) {
    setError(error, EBADF);
    return false;
  }
  errno = 0;
  // The order matters: FlushFileBuffers knows nothing of what the C library still buffers, so that
  // goes to the system first.
  if (std::fflush(f) != 0) {
    setError(error, stdioError());
    return false;
  }
  HANDLE h = handleOf(f);
  if (h == INVALID_HANDLE_VALUE) return true;  // not a file of the system
  if (FlushFileBuffers(h)) return true;
  // Consoles and pipes cannot be flushed to storage; that is no failure of the output.
  const DWORD code = GetLastError();
  if (code == ERROR_INVALID_HANDLE || code == ERROR_INVALID_FUNCTION) return true;
  setError(error, errnoOf(code));
  return false;
}

// The file is made next to the target, which keeps a later replaceFile within one volume. For
// "a.dat" the name is ".a.dat.part-" followed by the process id, the counter and the tick count.
// _O_EXCL refuses a name that exists, and each attempt raises the counter, so a clash leads to a
// new name; after 100 clashes the result is EEXIST.
FILE* createTempBeside(const std::string& target, std::string& tempPath, int* error) {
  setError(error, 0);
  const std::size_t slash = target.find_last_of("/\\");
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".part-%lu-%u-%lu", static_cast<unsigned long>(GetCurrentProcessId()),
                  ++counter, static_cast<unsigned long>(GetTickCount()));
    const std::string name = dir + "." + base + suffix;
    std::wstring w;
    if (!widen(name.c_str(), w)) {
      setError(error, EINVAL);
      return nullptr;
    }
    errno = 0;
    const int fd = _wopen(w.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      setError(error, stdioError());
      return nullptr;
    }
    FILE* f = _wfdopen(fd, L"w+b");
    if (!f) {
      // The reason is stored before the clean-up calls, which can change errno. No stream has
      // taken over fd, so it is closed by hand, and before the unlink, because Windows does not
      // delete a file that is open this way.
      setError(error, stdioError());
      _close(fd);
      _wunlink(w.c_str());
      return nullptr;
    }
    tempPath = name;
    return f;
  }
  setError(error, EEXIST);
  return nullptr;
}

bool replaceFile(const char* fromUtf8, const char* toUtf8, int* error) {
  setError(error, 0);
  std::wstring from, to;
  if (!widen(fromUtf8, from) || !widen(toUtf8, to)) {
    setError(error, EINVAL);
    return false;
  }
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails, with EXDEV, instead of turning
  // into a copy that could be seen half done. MOVEFILE_WRITE_THROUGH makes the call wait until the
  // move is on the disk.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  setError(error, lastError());
  return false;
}

bool removeFile(const char* utf8Path, int* error) {
  setError(error, 0);
  std::wstring w;
  if (!widen(utf8Path, w)) {
    setError(error, EINVAL);
    return false;
  }
  if (DeleteFileW(w.c_str())) return true;
  setError(error, lastError());
  return false;
}

void onTerminationSignals(void (*handler)(int)) {
  std::signal(SIGINT, handler);
  std::signal(SIGTERM, handler);
#ifdef SIGBREAK
  std::signal(SIGBREAK, handler);
#endif
}

HeldTerminationSignals::HeldTerminationSignals() : m_before{} {}
HeldTerminationSignals::~HeldTerminationSignals() = default;

std::vector<std::string> utf8Arguments(int argc, char** argv) {
  std::vector<std::string> out;
  int n = 0;
  LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  // The wide line is used when it splits into as many arguments as main got; otherwise the indexes
  // would not match those of argv, and argv is taken as it is.
  if (wargv && n == argc) {
    for (int i = 0; i < n; ++i) out.push_back(narrow(wargv[i]));
  } else {
    for (int i = 0; i < argc; ++i) out.push_back(argv[i] ? argv[i] : "");
  }
  if (wargv) LocalFree(wargv);
  return out;
}

bool hasUnwrittenOutput(FILE*) { return true; }

void ignoreFileSizeLimitSignal() {}

bool isTerminal(FILE* f) {
  const int fd = f ? _fileno(f) : -1;
  return fd >= 0 && _isatty(fd) != 0;
}

void prepareStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
}

#else

// ---------------------------------------------------------------------------------------------
// POSIX

static_assert(sizeof(off_t) == 8, "file positions must have 64 bits");

FILE* openFile(const char* utf8Path, const char* mode, int* error) {
  setError(error, 0);
  if (!utf8Path) {
    setError(error, EINVAL);
    return nullptr;
  }
  errno = 0;
  FILE* f = std::fopen(utf8Path, binaryMode(mode).c_str());
  if (!f) setError(error, stdioError());
  return f;
}

// Through the descriptor: payloads go from the page cache into the destination in one copy,
// with one system call and no seek. A stream without a descriptor (a memory stream) is read
// through stdio.
bool readUpTo(FILE* f, std::uint64_t pos, void* out, std::size_t n, std::size_t& got, int* error) {
  got = 0;
  setError(error, 0);
  if (n == 0) return true;
  if (!f || !out) {
    setError(error, EINVAL);
    return false;
  }
  if (pos > static_cast<std::uint64_t>(INT64_MAX)) return true;  // no file reaches there
  const int fd = fileno(f);
  if (fd < 0) {
    if (!seekTo(f, pos, error)) return false;
    std::clearerr(f);
    errno = 0;
    got = std::fread(out, 1, n, f);
    const int readError = got < n ? shortReadError(f) : 0;
    setError(error, readError);
    return readError == 0;
  }
  // The descriptor must see what a writable stream still holds.
  errno = 0;
  // Flushing only when output is pending leaves a stream that is being read, and its buffer, as it
  // is.
  if (__fpending(f) != 0 && std::fflush(f) != 0) {
    setError(error, stdioError());
    return false;
  }
  char* p = static_cast<char*>(out);
  while (got < n) {
    // pread takes its own offset and leaves the descriptor's position alone, so the stream is not
    // disturbed. It may give less than asked: for n = 100, a first result of 60 makes the next
    // call ask for 40 at pos + 60. An error after some bytes still returns false, with got telling
    // how many came in.
    const ssize_t r = pread(fd, p + got, n - got, static_cast<off_t>(pos + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      setError(error, stdioError());
      return false;
    }
    if (r == 0) break;  // end of the file
    got += static_cast<std::size_t>(r);
  }
  return true;
}

namespace {
int seek64(FILE* f, std::int64_t pos, int whence) { return fseeko(f, static_cast<off_t>(pos), whence); }
std::int64_t tell64(FILE* f) { return static_cast<std::int64_t>(ftello(f)); }
// With nothing waiting to be written, the descriptor tells the size without a seek (a seek
// back would drop and refill the stdio buffer).
bool sizeOfFile(FILE* f, std::uint64_t& size) {
  const int fd = fileno(f);
  struct stat st;
  // fstat does not count what the stream still buffers, and st_size is no file size for a pipe or
  // a device; false then sends fileSize through the stream.
  if (fd < 0 || __fpending(f) != 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}
}  // namespace

namespace {
FileIdentity identityOf(const struct stat& st) {
  FileIdentity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.file = static_cast<std::uint64_t>(st.st_ino);
  id.valid = true;
  return id;
}
}  // namespace

FileIdentity fileIdentity(FILE* f) {
  struct stat st;
  const int fd = f ? fileno(f) : -1;
  if (fd < 0 || fstat(fd, &st) != 0) return FileIdentity();
  return identityOf(st);
}

std::uint64_t modifiedTime(FILE* f) {
  struct stat st;
  const int fd = f ? fileno(f) : -1;
  if (fd < 0 || fstat(fd, &st) != 0) return 0;
  // The seconds are widened before the product, which would not fit in 32 bits: 2 s and 5 ns give
  // 2000000005.
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
}

FileIdentity fileIdentity(const char* utf8Path) {
  struct stat st;
  if (!utf8Path || stat(utf8Path, &st) != 0) return FileIdentity();
  return identityOf(st);
}

PathKind pathKind(const char* utf8Path) {
  struct stat st;
  // Any failure of stat counts as missing: a link that leads nowhere, but also a folder on the way
  // that may not be searched.
  if (!utf8Path || stat(utf8Path, &st) != 0) return PathKind::missing;
  if (S_ISREG(st.st_mode)) return PathKind::regular;
  if (S_ISDIR(st.st_mode)) return PathKind::directory;
  return PathKind::other;
}

std::string resolveLinks(const std::string& utf8Path) {
  struct stat lst;
  // lstat looks at the last part of the path itself, so a plain file reached through a linked
  // folder comes back as given.
  if (lstat(utf8Path.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return utf8Path;
  std::string out = utf8Path;
  // With a null buffer realpath allocates its result with malloc, so free is its match. It fails
  // for a link that leads nowhere, and the path then stays as given.
  if (char* real = realpath(utf8Path.c_str(), nullptr)) {
    out = real;
    std::free(real);
  }
  return out;
}

bool syncFile(FILE* f, int* error) {
  setError(error, 0);
  if (!f) {
    setError(error, EBADF);
    return false;
  }
  errno = 0;
  if (std::fflush(f) != 0) {
    setError(error, stdioError());
    return false;
  }
  const int fd = fileno(f);
  if (fd < 0) return true;
  while (fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // Devices and pipes cannot be synced; that is no failure of the output.
    if (errno == EINVAL || errno == EROFS || errno == ENOTSUP) return true;
    setError(error, stdioError());
    return false;
  }
  return true;
}

FILE* createTempBeside(const std::string& target, std::string& tempPath, int* error) {
  setError(error, 0);
  const std::size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // mkstemp replaces the six X in place, so it needs a writable, terminated copy. For "out/a.dat"
  // the pattern is "out/.a.dat.part-XXXXXX"; staying in the target's folder matters because rename
  // fails with EXDEV between file systems.
  std::string pattern = dir + "." + base + ".part-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  errno = 0;
  const int fd = mkstemp(buf.data());
  if (fd < 0) {
    setError(error, stdioError());
    return nullptr;
  }
  // mkstemp creates the file readable by its owner only; give it the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  // With a mask of 0022 this gives 0644.
  fchmod(fd, 0666 & ~mask);
  FILE* f = fdopen(fd, "w+b");
  if (!f) {
    // The reason is stored before close and unlink can change errno; no stream took over the
    // descriptor, so both it and the new file are cleaned up here.
    setError(error, stdioError());
    close(fd);
    unlink(buf.data());
    return nullptr;
  }
  tempPath = buf.data();
  return f;
}

bool replaceFile(const char* fromUtf8, const char* toUtf8, int* error) {
  setError(error, 0);
  errno = 0;
  // Whoever opens toUtf8 meanwhile finds the old file or the new one, not a part of it. Both paths
  // must be non-null.
  if (std::rename(fromUtf8, toUtf8) == 0) return true;
  setError(error, stdioError());
  return false;
}

bool removeFile(const char* utf8Path, int* error) {
  setError(error, 0);
  // unlink may be called from a signal handler, and nothing here allocates or takes a lock; a
  // change has to keep it so.
  if (unlink(utf8Path) == 0) return true;
  setError(error, errno != 0 ? errno : EIO);
  return false;
}

// These three signals have to match the ones HeldTerminationSignals blocks: one added here alone
// would still break into a held section.
void onTerminationSignals(void (*handler)(int)) {
  std::signal(SIGINT, handler);
  std::signal(SIGTERM, handler);
  std::signal(SIGHUP, handler);
}

static_assert(sizeof(sigset_t) <= 256, "room for a signal mask");

HeldTerminationSignals::HeldTerminationSignals() : m_before{} {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  sigaddset(&held, SIGHUP);
  // The mask in force until now goes to m_before. A signal that arrives while blocked stays
  // pending, and several of the same kind are delivered as one.
  sigprocmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(m_before));
}

HeldTerminationSignals::~HeldTerminationSignals() {
  // Puts back the whole former mask instead of unblocking three signals: one that was blocked
  // before stays blocked, and nested objects work when destroyed in reverse order.
  sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(m_before), nullptr);
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) out.push_back(argv[i] ? argv[i] : "");
  return out;
}

bool hasUnwrittenOutput(FILE* f) { return f && __fpending(f) != 0; }

void ignoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

bool isTerminal(FILE* f) {
  const int fd = f ? fileno(f) : -1;
  return fd >= 0 && isatty(fd) == 1;
}

void prepareStandardStreams() {}

#endif

// ---------------------------------------------------------------------------------------------
// Both systems

bool seekTo(FILE* f, std::uint64_t pos, int* error) {
  setError(error, 0);
  // A position above INT64_MAX would turn negative in the cast below, so it is refused with
  // EINVAL.
  if (!f || pos > static_cast<std::uint64_t>(INT64_MAX)) {
    setError(error, f ? EINVAL : EBADF);
    return false;
  }
  errno = 0;
  if (seek64(f, static_cast<std::int64_t>(pos), SEEK_SET) == 0) return true;
  setError(error, stdioError());
  return false;
}

bool seekBy(FILE* f, std::int64_t delta, int* error) {
  setError(error, 0);
  if (!f) {
    setError(error, EBADF);
    return false;
  }
  errno = 0;
  if (seek64(f, delta, SEEK_CUR) == 0) return true;
  setError(error, stdioError());
  return false;
}

std::uint64_t tellPos(FILE* f, int* error) {
  setError(error, 0);
  if (!f) {
    setError(error, EBADF);
    return UINT64_MAX;
  }
  errno = 0;
  const std::int64_t p = tell64(f);
  // A real position is at most INT64_MAX, so UINT64_MAX cannot be confused with one.
  if (p >= 0) return static_cast<std::uint64_t>(p);
  setError(error, stdioError());
  return UINT64_MAX;
}

std::uint64_t fileSize(FILE* f, int* error) {
  setError(error, 0);
  if (!f) {
    setError(error, EBADF);
    return UINT64_MAX;
  }
  std::uint64_t known = 0;
  if (sizeOfFile(f, known)) return known;
  // Through the stream: to the end and back.
  errno = 0;
  const std::int64_t here = tell64(f);
  if (here < 0 || seek64(f, 0, SEEK_END) != 0) {
    setError(error, stdioError());
    return UINT64_MAX;
  }
  const std::int64_t size = tell64(f);
  // Kept here because the seek back may overwrite errno. That seek is made even when the size is
  // unknown, so that the stream is not left at the end.
  const int sizeError = size < 0 ? stdioError() : 0;
  if (seek64(f, here, SEEK_SET) != 0 || size < 0) {
    setError(error, size < 0 ? sizeError : stdioError());
    return UINT64_MAX;
  }
  return static_cast<std::uint64_t>(size);
}

}  // namespace platform
}  // namespace zeva
