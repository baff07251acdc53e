// An interposed library (LD_PRELOAD) that counts the calls of the system functions a reader
// and a writer depend on, and makes one of them fail, to show how a program behaves when the
// system fails it once.
//
//   ZEVA_FAULT=name:N     the N-th call (from 1) of `name` fails: pread (with pread64), fread,
//                         fseeko (with fseeko64), fwrite, fflush, fclose, rename, fsync or
//                         malloc; reads fail with EIO, writes with ENOSPC, malloc with ENOMEM.
//   ZEVA_FAULT_ERRNO=4    the failing call reports this errno instead (4, EINTR: a signal came;
//                         the call is to be made again).
//   ZEVA_FAULT_LOG=path   at exit, the number of calls of each function is written there,
//                         one "name count" line each.
//   ZEVA_FAULT_ARMED=0    nothing is counted until the program calls zeva_fault_arm() (a
//                         Python driver does so through ctypes once the interpreter is up);
//   ZEVA_FAULT_ARMED=main counting starts with main(), after the static initializers, whose
//                         allocations no program can catch.
//   ZEVA_FAULT_ONLY=a,b   only calls made from code in a shared object whose file name starts
//                         with one of the names (within the innermost few frames) are counted
//                         and failed: an interpreter's own calls are left alone.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" void* __libc_malloc(size_t);

namespace {

enum Fn { kPread, kFread, kFseeko, kFwrite, kFflush, kFclose, kRename, kFsync, kMalloc, kFnCount };
const char* const kNames[kFnCount] = {"pread",  "fread",  "fseeko", "fwrite", "fflush",
                                      "fclose", "rename", "fsync",  "malloc"};

unsigned long g_calls[kFnCount];
int g_failFn = -1;
int g_errno = 0;  // 0: the usual one of the function
unsigned long g_failAt = 0;
bool g_armed = true;
bool g_armAtMain = false;
bool g_ready = false;
char g_log[4096];
char g_only[1024];  // comma-separated file name prefixes, or empty
thread_local bool t_inHook = false;

// Whether one of the innermost frames of the call lies in a shared object that ZEVA_FAULT_ONLY
// names.
bool fromWatchedCode() {
  void* frames[6];
  const int n = backtrace(frames, 6);
  for (int i = 1; i < n; ++i) {
    Dl_info info;
    if (!dladdr(frames[i], &info) || !info.dli_fname) continue;
    const char* base = std::strrchr(info.dli_fname, '/');
    base = base ? base + 1 : info.dli_fname;
    for (const char* p = g_only; *p;) {
      const char* end = std::strchr(p, ',');
      const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
      if (len > 0 && std::strncmp(base, p, len) == 0) return true;
      p += len + (end ? 1 : 0);
    }
  }
  return false;
}

// Whether this call of fn is the one to fail; counts it.
bool failNow(Fn fn) {
  if (!g_ready || !g_armed || t_inHook) return false;
  if (g_only[0]) {
    t_inHook = true;
    const bool watched = fromWatchedCode();
    t_inHook = false;
    if (!watched) return false;
  }
  const unsigned long n = __atomic_add_fetch(&g_calls[fn], 1, __ATOMIC_RELAXED);
  return fn == g_failFn && n == g_failAt;
}

template <class T>
T next(const char* name) {
  return reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}

using PreadFn = ssize_t (*)(int, void*, size_t, off_t);
using FreadFn = size_t (*)(void*, size_t, size_t, FILE*);
using FseekoFn = int (*)(FILE*, off_t, int);
using FwriteFn = size_t (*)(const void*, size_t, size_t, FILE*);
using FileFn = int (*)(FILE*);
using RenameFn = int (*)(const char*, const char*);
using FsyncFn = int (*)(int);

PreadFn real_pread, real_pread64;
FreadFn real_fread;
FseekoFn real_fseeko, real_fseeko64;
FwriteFn real_fwrite;
FileFn real_fflush, real_fclose;
RenameFn real_rename;
FsyncFn real_fsync;

// The errno of a failing call: the usual one, or the one asked for.
int failure(int usual) { return g_errno != 0 ? g_errno : usual; }

// What a stream that met an error shows to ferror.
void markError(FILE* f) {
  if (f) f->_flags |= _IO_ERR_SEEN;
}

__attribute__((constructor)) void setUp() {
  real_pread = next<PreadFn>("pread");
  real_pread64 = next<PreadFn>("pread64");
  real_fread = next<FreadFn>("fread");
  real_fseeko = next<FseekoFn>("fseeko");
  real_fseeko64 = next<FseekoFn>("fseeko64");
  real_fwrite = next<FwriteFn>("fwrite");
  real_fflush = next<FileFn>("fflush");
  real_fclose = next<FileFn>("fclose");
  real_rename = next<RenameFn>("rename");
  real_fsync = next<FsyncFn>("fsync");
  if (const char* fault = std::getenv("ZEVA_FAULT")) {
    const char* colon = std::strchr(fault, ':');
    if (colon) {
      for (int i = 0; i < kFnCount; ++i)
        if (std::strlen(kNames[i]) == static_cast<size_t>(colon - fault) &&
            std::strncmp(fault, kNames[i], colon - fault) == 0)
          g_failFn = i;
      g_failAt = std::strtoul(colon + 1, nullptr, 10);
    }
  }
  if (const char* e = std::getenv("ZEVA_FAULT_ERRNO")) g_errno = std::atoi(e);
  if (const char* log = std::getenv("ZEVA_FAULT_LOG")) std::snprintf(g_log, sizeof g_log, "%s", log);
  if (const char* only = std::getenv("ZEVA_FAULT_ONLY")) {
    std::snprintf(g_only, sizeof g_only, "%s", only);
    void* frame[1];
    backtrace(frame, 1);  // loads the unwinder now, not inside a counted call
  }
  if (const char* armed = std::getenv("ZEVA_FAULT_ARMED")) {
    g_armAtMain = std::strcmp(armed, "main") == 0;
    g_armed = !g_armAtMain && std::strcmp(armed, "0") != 0;
  }
  g_ready = true;
}

__attribute__((destructor)) void writeLog() {
  g_ready = false;
  if (!g_log[0]) return;
  const int fd = open(g_log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  for (int i = 0; i < kFnCount; ++i) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%s %lu\n", kNames[i], g_calls[i]);
    if (n > 0 && write(fd, line, static_cast<size_t>(n)) != n) break;
  }
  close(fd);
}

using MainFn = int (*)(int, char**, char**);
MainFn g_main;

int armedMain(int argc, char** argv, char** env) {
  if (g_armAtMain) g_armed = true;
  return g_main(argc, argv, env);
}

}  // namespace

extern "C" {

int __libc_start_main(MainFn main, int argc, char** argv, void (*init)(), void (*fini)(), void (*rtldFini)(),
                      void* stackEnd) {
  using StartFn = int (*)(MainFn, int, char**, void (*)(), void (*)(), void (*)(), void*);
  const StartFn real = next<StartFn>("__libc_start_main");
  g_main = main;
  return real(armedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

void zeva_fault_arm() { g_armed = true; }
void zeva_fault_disarm() { g_armed = false; }

ssize_t pread(int fd, void* buf, size_t n, off_t pos) {
  if (failNow(kPread)) {
    errno = failure(EIO);
    return -1;
  }
  return real_pread(fd, buf, n, pos);
}

ssize_t pread64(int fd, void* buf, size_t n, off_t pos) {
  if (failNow(kPread)) {
    errno = failure(EIO);
    return -1;
  }
  return real_pread64(fd, buf, n, pos);
}

size_t fread(void* buf, size_t size, size_t n, FILE* f) {
  if (failNow(kFread)) {
    markError(f);
    errno = failure(EIO);
    return 0;
  }
  return real_fread(buf, size, n, f);
}

int fseeko(FILE* f, off_t pos, int whence) {
  if (failNow(kFseeko)) {
    errno = failure(EIO);
    return -1;
  }
  return real_fseeko(f, pos, whence);
}

int fseeko64(FILE* f, off_t pos, int whence) {
  if (failNow(kFseeko)) {
    errno = failure(EIO);
    return -1;
  }
  return real_fseeko64(f, pos, whence);
}

size_t fwrite(const void* buf, size_t size, size_t n, FILE* f) {
  if (failNow(kFwrite)) {
    markError(f);
    errno = failure(ENOSPC);
    return 0;
  }
  return real_fwrite(buf, size, n, f);
}

int fflush(FILE* f) {
  if (failNow(kFflush)) {
    markError(f);
    errno = failure(ENOSPC);
    return EOF;
  }
  return real_fflush(f);
}

// Like a close whose final write-back fails: the stream is gone all the same.
int fclose(FILE* f) {
  const bool fail = failNow(kFclose);
  const int r = real_fclose(f);
  if (fail) {
    errno = failure(EIO);
    return EOF;
  }
  return r;
}

int rename(const char* from, const char* to) {
  if (failNow(kRename)) {
    errno = failure(EIO);
    return -1;
  }
  return real_rename(from, to);
}

int fsync(int fd) {
  if (failNow(kFsync)) {
    errno = failure(EIO);
    return -1;
  }
  return real_fsync(fd);
}

void* malloc(size_t n) {
  if (failNow(kMalloc)) {
    errno = failure(ENOMEM);
    return nullptr;
  }
  return __libc_malloc(n);
}

}  // extern "C"
