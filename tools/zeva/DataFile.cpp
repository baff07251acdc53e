#include "DataFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace zevatool {

const char* openFailureText(int code) {
  switch (code) {
    case 1: return "cannot open";
    case 2: return "not a data file";
    case 3: return "header unreadable";
    default: return "cannot be read";
  }
}

namespace {
// The recordings open in the process, for checkAll.
std::vector<OpenRecording*>& openRecordings() {
  static std::vector<OpenRecording*> list;
  return list;
}
// The failed read of a recording closed before it was checked (kept without allocating:
// it is noted in a destructor).
char g_closedReadError[4200];
}  // namespace

OpenRecording::OpenRecording(const std::string& path) : m_path(path), m_file(new CZEVAStreamFile) {
  const int r = m_file->OpenFile(path.c_str());
  if (r != 0) {
    const int err = m_file->GetIOError();
    fileError(path + ": " + openFailureText(r) + (err != 0 ? std::string(" (") + std::strerror(err) + ")" : ""));
  }
  openRecordings().push_back(this);
}

OpenRecording::~OpenRecording() {
  std::vector<OpenRecording*>& list = openRecordings();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  const int err = m_file->GetIOError();
  if (err != 0 && g_closedReadError[0] == '\0')
    std::snprintf(g_closedReadError, sizeof g_closedReadError, "%s: read failed (%s)", m_path.c_str(),
                  std::strerror(err));
  m_file->CloseFile();
}

void OpenRecording::check() {
  const int err = m_file->GetIOError();
  if (err != 0) fileError(m_path + ": read failed (" + std::strerror(err) + ")");
}

void OpenRecording::checkAll() {
  for (OpenRecording* r : openRecordings()) r->check();
  if (g_closedReadError[0] != '\0') fileError(g_closedReadError);
}

std::uint64_t OpenRecording::start() {
  CZEVATimeStamp* t = m_file->GetStartTime();
  return t ? t->GetTimeStamp() : 0;
}

long findStream(CZEVAStreamFile& file, const std::string& which) {
  const long n = file.GetStreamCount();
  if (!which.empty() && std::all_of(which.begin(), which.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    errno = 0;
    const long i = std::strtol(which.c_str(), nullptr, 10);
    if (errno == 0 && i < n && file.GetStream(i)) return i;
    usageError("no stream " + which + " (the file has " + std::to_string(n) + ")");
  }
  for (long i = 0; i < n; ++i) {
    CZEVAStream* s = file.GetStream(i);
    if (s && text(s->GetBufferID()) == which) return i;
  }
  for (long i = 0; i < n; ++i) {
    CZEVAStream* s = file.GetStream(i);
    if (s && text(s->GetName()) == which) return i;
  }
  usageError("no stream named " + which);
}

std::string channelName(CZEVAChannel* ch) { return ch ? text(ch->GetName()) : std::string(); }

std::vector<int> parseChannelList(CZEVAStream& stream, const std::string& list) {
  std::vector<int> out;
  if (list.empty()) {
    for (long i = 0; i < channelSlots(stream); ++i) out.push_back(static_cast<int>(i));
    return out;
  }
  // Items by the library's rule (a name first, a slot as "#12"); a range of slots "#3-#5" (or
  // "#3-5") stands for the slots from one to the other, unless a channel has that name.
  if (list.back() == ',') usageError("--channels: empty item in \"" + list + "\"");
  std::vector<std::string> items;
  std::stringstream ss(list);
  std::string item;
  const auto digits = [](const std::string& s) {
    return !s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  while (std::getline(ss, item, ',')) {
    if (item.empty()) usageError("--channels: empty item in \"" + list + "\"");
    const std::size_t dash = item.find('-');
    bool named = false;
    for (long i = 0; i < channelSlots(stream) && !named; ++i)
      named = channelName(stream.GetChannel(static_cast<short>(i))) == item;
    if (!named && item[0] == '#' && dash != std::string::npos) {
      std::string lo = item.substr(1, dash - 1), hi = item.substr(dash + 1);
      if (!hi.empty() && hi[0] == '#') hi.erase(0, 1);
      if (digits(lo) && digits(hi)) {
        const int a = std::stoi(lo), b = std::stoi(hi);
        if (b < a) usageError("--channels: empty range " + item);
        for (int k = a; k <= b; ++k) items.push_back("#" + std::to_string(k));
        continue;
      }
    }
    items.push_back(item);
  }
  std::string error;
  if (!zeva::selectChannels(stream, items, out, error)) usageError("--channels: " + error);
  return out;
}

void setIndexFolder(CZEVAStreamFile& file, const std::string& folder) {
  if (folder.empty()) return;
  std::string dir = folder;
  if (dir.back() != '/') dir += '/';
  std::vector<char> buf(dir.begin(), dir.end());
  buf.push_back('\0');
  file.SetTempDir(buf.data());  // the file keeps its own copy
}

}  // namespace zevatool
