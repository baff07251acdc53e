/*
 * Starts one child process with redirected standard streams, lets the caller's function act on it,
 * then waits for its end and turns its status into a ProgramResult. Both forms of runProgram keep
 * the same order: start the child, set started, call whileRunning on the calling thread, and only
 * then wait, so the child's end is not collected until that function returns. An empty argv starts
 * nothing and leaves started false.
 */
#include "Process.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zevatest {

#if defined(_WIN32)

namespace {

std::wstring widen(const std::string& s) {
  if (s.empty()) return std::wstring();
  // With length -1 the count includes the terminating null: "ab" gives 3, and the resize below
  // cuts the string back to 2.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
  w.resize(static_cast<std::size_t>(n - 1));
  return w;
}

// One argument as the C runtime of the child splits it again: quoted when it holds blanks
// or quotes, backslashes doubled before a quote.
std::wstring quoted(const std::wstring& a) {
  // An empty argument gets quotes too, or it would vanish from the command line.
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) return a;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

HANDLE openForChild(const std::string& path, bool write) {
  // TRUE makes the handle inheritable; without it the child could not use it as a standard stream.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(write ? widen(path).c_str() : L"NUL", write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, write ? CREATE_ALWAYS : OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

class WindowsProgram : public RunningProgram {
 public:
  explicit WindowsProgram(HANDLE h) : m_h(h) {}
  // The 1 becomes the child's exit code, so runProgram reports exitCode 1 after this.
  void terminate() override { TerminateProcess(m_h, 1); }

 private:
  HANDLE m_h;
};

}  // namespace

ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& workDir, const std::string& outPath,
                         const std::string& errPath, const std::function<void(RunningProgram&)>& whileRunning) {
  ProgramResult r;
  if (argv.empty()) return r;
  std::wstring cmd;
  for (const std::string& a : argv) {
    if (!cmd.empty()) cmd += L' ';
    cmd += quoted(widen(a));
  }
  HANDLE in = openForChild("", false);
  HANDLE out = openForChild(outPath, true);
  // Sharing one handle means one file position, so output and errors follow each other instead of
  // overwriting; the cleanup below must then close it only once.
  HANDLE err = errPath.empty() ? out : openForChild(errPath, true);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  const std::wstring app = widen(argv[0]), dir = widen(workDir);
  // CreateProcessW may write into its command line, hence the modifiable cmd buffer.
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
      CreateProcessW(app.c_str(), &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, dir.empty() ? nullptr : dir.c_str(), &si,
                     &pi)) {
    r.started = true;
    if (whileRunning) {
      WindowsProgram p(pi.hProcess);
      whileRunning(p);
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    r.exitCode = static_cast<int>(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (err != out && err != INVALID_HANDLE_VALUE) CloseHandle(err);
  return r;
}

#else

namespace {
class PosixProgram : public RunningProgram {
 public:
  explicit PosixProgram(pid_t pid) : m_pid(pid) {}
  // The child is not yet waited for while whileRunning runs, so its pid cannot have passed to
  // another process.
  void terminate() override { kill(m_pid, SIGTERM); }

 private:
  pid_t m_pid;
};
}  // namespace

ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& workDir, const std::string& outPath,
                         const std::string& errPath, const std::function<void(RunningProgram&)>& whileRunning) {
  ProgramResult r;
  if (argv.empty()) return r;
  // execv takes pointers to non-const char, so they point into this copy, which must stay
  // unchanged from here on.
  std::vector<std::string> args = argv;
  std::vector<char*> cargv;
  for (std::string& a : args) cargv.push_back(&a[0]);
  cargv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Opened before chdir, so relative output paths refer to the caller's folder, whereas a
    // relative argv[0] is looked up from workDir.
    const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = errPath.empty() ? o : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (o < 0 || e < 0 || in < 0) _exit(127);
    dup2(o, 1);
    dup2(e, 2);
    dup2(in, 0);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
    execv(cargv[0], cargv.data());
    // Reached only when execv fails. The parent then sees started true with exitCode 127. _exit
    // skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  if (pid < 0) return r;
  r.started = true;
  if (whileRunning) {
    PosixProgram p(pid);
    whileRunning(p);
  }
  int status = 0;
  // A signal caught by the test process can interrupt the wait, which is then simply repeated.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

#endif

}  // namespace zevatest
