#include "Progress.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "detail/Platform.h"
#include "stream/ZEVAStreamFile.h"

namespace zevatool {

Progress::Progress(std::string label) : m_label(std::move(label)), m_tty(zeva::platform::isTerminal(stderr)) {}

Progress::~Progress() { done(); }

void Progress::update(int percent) {
  percent = std::max(0, std::min(100, percent));
  if (percent == m_percent) return;
  m_percent = percent;
  draw();
}

void Progress::label(const std::string& label) {
  if (label == m_label) return;
  m_label = label;
  m_percent = -1;
  if (m_tty) std::fputs("\r\033[K", stderr);
}

void Progress::draw() {
  if (!m_tty || m_done) return;
  const int width = 30;
  const int filled = m_percent * width / 100;
  // Long labels (file paths) keep their start and their end.
  std::string label =
      m_label.size() > 44 ? m_label.substr(0, 18) + "..." + m_label.substr(m_label.size() - 23) : m_label;
  std::fprintf(stderr, "\r\033[K%s [%s%s] %3d%%", label.c_str(),
               std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(width - filled), ' ').c_str(), m_percent);
  std::fflush(stderr);
}

void Progress::done() {
  if (m_done) return;
  m_done = true;
  if (m_tty && m_percent >= 0) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
}

namespace {
Progress* g_progress = nullptr;
volatile std::sig_atomic_t g_stopSignal = 0;
extern "C" void noteStopSignal(int sig) { g_stopSignal = sig; }
}  // namespace

StopOnSignal::StopOnSignal() {
  g_stopSignal = 0;
  zeva::platform::onTerminationSignals(noteStopSignal);
}

StopOnSignal::~StopOnSignal() { zeva::platform::onTerminationSignals(SIG_DFL); }

void StopOnSignal::raiseIfStopped() {
  const int sig = g_stopSignal;
  if (sig == 0) return;
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

ProgressReports::ProgressReports(CZEVAStreamFile& file, Progress& progress) : m_file(file) {
  g_progress = &progress;
  // The index build reports through the same callback as the merger when one is set.
  m_file.m_pCallback = &ProgressReports::callback;
}

ProgressReports::~ProgressReports() {
  m_file.m_pCallback = nullptr;
  g_progress = nullptr;
}

int ProgressReports::callback(const char* message, int percent) {
  if (g_stopSignal != 0) return 1;
  if (g_progress) {
    g_progress->label(message && *message ? message : "working");
    g_progress->update(percent);
  }
  return 0;  // cancels only on a signal
}

}  // namespace zevatool
