#include "AtomicOutput.h"

#include <cctype>
#include <csignal>
#include <cstring>

#include "DataFile.h"
#include "Errors.h"
#include "detail/Platform.h"

namespace zevatool {

namespace {

// The temporary file of the output being written, removed by the signal handler.
char g_tempPath[4096];
volatile std::sig_atomic_t g_haveTemp = 0;

extern "C" void removeTempAndExit(int sig) {
  if (g_haveTemp) zeva::platform::removeFile(g_tempPath);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void armSignals(const std::string& path) {
  if (path.size() >= sizeof g_tempPath) return;
  std::memcpy(g_tempPath, path.c_str(), path.size() + 1);
  g_haveTemp = 1;
  zeva::platform::onTerminationSignals(removeTempAndExit);
}

void disarmSignals() { g_haveTemp = 0; }

bool isDeviceName(const std::string& path) {
#if defined(_WIN32)
  // NUL, CON and the like name devices in every folder.
  std::string base = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return base == "NUL" || base == "CON";
#else
  return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
#endif
}

}  // namespace

AtomicOutput::AtomicOutput(const std::string& requested) : m_target(requested) {
  namespace platform = zeva::platform;
  if (requested.empty()) usageError("empty output name");
  const platform::PathKind kind = platform::pathKind(requested.c_str());
  if (kind == platform::PathKind::directory) usageError("output is a folder: " + requested);
  if (kind == platform::PathKind::other || (kind != platform::PathKind::missing && isDeviceName(requested))) {
    // A device, a pipe or a descriptor such as /dev/stdout cannot be replaced by renaming;
    // it is written as it is.
    int error = 0;
    m_file = platform::openFile(requested, "wb", &error);
    if (!m_file) fileError(requested + ": cannot open (" + platform::errorText(error) + ")");
    m_temp = requested;
    m_direct = true;
    return;
  }
  // Replace the file a symbolic link names, not the link.
  m_target = platform::resolveLinks(requested);
  const std::string& target = m_target;
  const std::size_t slash = target.find_last_of("/\\");
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") usageError("output is not a file name: " + target);
  int error = 0;
  {
    // The interrupting signals wait while the file is created and its removal armed, so that
    // no signal finds a temporary file that its handler does not know.
    platform::HeldTerminationSignals held;
    m_file = platform::createTempBeside(target, m_temp, &error);
    if (m_file) armSignals(m_temp);
  }
  if (!m_file) fileError(target + ": cannot create (" + platform::errorText(error) + ")");
}

AtomicOutput::~AtomicOutput() {
  if (m_file) std::fclose(m_file);
  if (m_direct) return;
  if (!m_committed) zeva::platform::removeFile(m_temp.c_str());
  disarmSignals();
}

void AtomicOutput::closeForOthers() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

void AtomicOutput::commit() {
  namespace platform = zeva::platform;
  // Data read from an input that failed on the way is not committed.
  OpenRecording::checkAll();
  int error = 0;
  if (m_file) {
    // Devices and pipes take what they are given; a file goes to its storage before it
    // takes the final name: a crash leaves the old file or the new one.
    bool ok = m_direct ? std::fflush(m_file) == 0 : platform::syncFile(m_file, &error);
    if (m_direct && !ok) error = errno;
    ok = ok && !std::ferror(m_file);
    const bool closed = std::fclose(m_file) == 0;
    if (ok && !closed) error = errno;
    m_file = nullptr;
    if (!ok || !closed)
      fileError(m_target + ": write failed" + (error != 0 ? " (" + platform::errorText(error) + ")" : std::string()));
  } else if (!m_direct) {
    // Written by another writer by name (the merger): put it on storage as well.
    if (FILE* f = platform::openFile(m_temp, "r+b", &error)) {
      const bool synced = platform::syncFile(f, &error);
      std::fclose(f);
      if (!synced) fileError(m_target + ": write failed (" + platform::errorText(error) + ")");
    }
  }
  if (m_direct) {
    m_committed = true;
    return;
  }
  if (!platform::replaceFile(m_temp.c_str(), m_target.c_str(), &error))
    fileError(m_target + ": cannot rename into place (" + platform::errorText(error) + ")");
  m_committed = true;
  disarmSignals();
}

}  // namespace zevatool
