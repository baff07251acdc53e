#include "AtomicOutput.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "DataFile.h"
#include "Errors.h"

namespace zevatool {

namespace {

// The temporary file of the output being written, removed by the signal handler.
char g_tempPath[4096];
volatile std::sig_atomic_t g_haveTemp = 0;

extern "C" void removeTempAndExit(int sig) {
  if (g_haveTemp) unlink(g_tempPath);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void armSignals(const std::string& path) {
  if (path.size() >= sizeof g_tempPath) return;
  std::memcpy(g_tempPath, path.c_str(), path.size() + 1);
  g_haveTemp = 1;
  std::signal(SIGINT, removeTempAndExit);
  std::signal(SIGTERM, removeTempAndExit);
  std::signal(SIGHUP, removeTempAndExit);
}

void disarmSignals() { g_haveTemp = 0; }

}  // namespace

AtomicOutput::AtomicOutput(const std::string& requested) : m_target(requested) {
  if (requested.empty()) usageError("empty output name");
  struct stat st;
  const bool special = requested.rfind("/dev/", 0) == 0 || requested.rfind("/proc/", 0) == 0;
  if (stat(requested.c_str(), &st) == 0 && (special || !S_ISREG(st.st_mode))) {
    if (S_ISDIR(st.st_mode)) usageError("output is a folder: " + requested);
    // A device, a pipe or a descriptor such as /dev/stdout cannot be replaced by renaming;
    // it is written as it is.
    m_file = std::fopen(requested.c_str(), "wb");
    if (!m_file) fileError(requested + ": cannot open (" + std::strerror(errno) + ")");
    m_temp = requested;
    m_direct = true;
    return;
  }
  struct stat lst;
  if (lstat(requested.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // Replace the file the link names, not the link.
    if (char* real = realpath(requested.c_str(), nullptr)) {
      m_target = real;
      std::free(real);
    }
  }
  const std::string& target = m_target;
  const std::size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") usageError("output is not a file name: " + target);
  // The name is complete before the file exists: nothing that can fail lies between
  // creating the file and the object that removes it. The interrupting signals wait while
  // the file is created and its removal armed, so that no signal finds a temporary file that
  // its handler does not know.
  m_temp = dir + "." + base + ".part-XXXXXX";
  sigset_t interrupts, before;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  sigaddset(&interrupts, SIGHUP);
  sigprocmask(SIG_BLOCK, &interrupts, &before);
  const int fd = mkstemp(&m_temp[0]);
  const int createErrno = errno;
  if (fd >= 0) armSignals(m_temp);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) fileError(target + ": cannot create (" + std::strerror(createErrno) + ")");
  m_file = fdopen(fd, "w+b");
  if (!m_file) {
    const int err = errno;
    close(fd);
    unlink(m_temp.c_str());
    disarmSignals();
    fileError(target + ": cannot create (" + std::strerror(err) + ")");
  }
}

AtomicOutput::~AtomicOutput() {
  if (m_file) std::fclose(m_file);
  if (m_direct) return;
  if (!m_committed) unlink(m_temp.c_str());
  disarmSignals();
}

void AtomicOutput::closeForOthers() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

void AtomicOutput::commit() {
  // Data read from an input that failed on the way is not committed.
  OpenRecording::checkAll();
  if (m_file) {
    // On the disk before it takes the final name: a crash leaves the old file or the new one.
    bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
    int err = ok ? 0 : errno;
    if (ok && !m_direct && fsync(fileno(m_file)) != 0) {
      ok = false;
      err = errno;
    }
    const bool closed = std::fclose(m_file) == 0;
    if (ok && !closed) err = errno;
    m_file = nullptr;
    if (!ok || !closed) fileError(m_target + ": write failed" + (err != 0 ? std::string(" (") + std::strerror(err) + ")" : ""));
  }
  if (m_direct) {
    m_committed = true;
    return;
  }
  // mkstemp creates the file readable by its owner only; give it the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(m_temp.c_str(), 0666 & ~mask);
  if (std::rename(m_temp.c_str(), m_target.c_str()) != 0)
    fileError(m_target + ": cannot rename into place (" + std::strerror(errno) + ")");
  m_committed = true;
  disarmSignals();
}

}  // namespace zevatool
