// Shared set-up of the event tests: a recording described with the writer, written into a
// temporary folder and opened.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Recording.h"
#include "Records.h"
#include "TempDir.h"
#include "zeva.h"

namespace evtest {

namespace zw = zevawriter;

constexpr std::uint64_t kStart = zw::kDefaultStartTime;
constexpr std::uint64_t kMs = 1000000ULL;

// A stream of the given data type and stream header version with `channels` channels.
inline zw::Stream makeStream(const std::string& dataType, int headerVersion, int channels, const std::string& bufferId,
                             std::uint32_t msps = 25000000) {
  zw::Stream s;
  s.dataType = dataType;
  s.headerVersion = static_cast<std::uint16_t>(headerVersion);
  s.name = dataType + " stream";
  s.bufferId = bufferId;
  s.millisamplesPerSecond = msps;
  for (int i = 0; i < channels; ++i) {
    zw::Channel c;
    c.id = static_cast<std::uint32_t>(i);
    c.hwid = static_cast<std::uint32_t>(i);
    c.name = "E" + std::to_string(i + 1);
    s.channels.push_back(c);
  }
  return s;
}

// A recording written to a temporary file and opened.
class OpenRecording {
 public:
  explicit OpenRecording(const zw::Recording& rec) {
    m_path = m_dir.file("rec.zev");
    ok = rec.writeTo(m_path) && m_file.OpenFile(m_path.c_str()) == 0;
  }
  CZEVAStreamFile& file() { return m_file; }
  CZEVAStream* stream(int i) { return m_file.GetStream(i); }
  bool ok = false;

 private:
  zevatest::TempDir m_dir;
  std::string m_path;
  CZEVAStreamFile m_file;
};

template <class T>
std::unique_ptr<T> as(CZEVAEvent* e) {
  T* t = dynamic_cast<T*>(e);
  if (!t) delete e;
  return std::unique_ptr<T>(t);
}

inline std::uint64_t ms(std::uint64_t n) { return kStart + n * kMs; }

inline CZEVATimeStamp stampAt(std::uint64_t t) {
  CZEVATimeStamp s;
  s.SetTimeStamp(t);
  s.SetStart(kStart);
  return s;
}

}  // namespace evtest
