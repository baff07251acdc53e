// Opening a data file, and picking its streams and channels by number or name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Errors.h"
#include "zeva.h"

namespace zevatool {

// The reason OpenFile gives for a result code, in words.
const char* openFailureText(int code);

// An open data file; the constructor fails with a file error (exit 1) and the library's reason.
class OpenRecording {
 public:
  explicit OpenRecording(const std::string& path);
  ~OpenRecording();
  OpenRecording(const OpenRecording&) = delete;
  OpenRecording& operator=(const OpenRecording&) = delete;

  CZEVAStreamFile& file() { return *m_file; }
  CZEVAStreamFile* operator->() { return m_file.get(); }
  const std::string& path() const { return m_path; }
  // A read of the file that failed ends the command: file error with the path and the
  // system's reason. Nothing when no read has failed.
  void check();
  // The same for every recording open in the process and every one closed since with a
  // failed read; run before an output is committed and when a command has printed its result.
  static void checkAll();
  // The recording start (the start time stamp) in nanoseconds since 1601.
  std::uint64_t start();

 private:
  std::string m_path;
  std::unique_ptr<CZEVAStreamFile> m_file;
};

// A text field from the library: empty for a null pointer.
inline std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// The stream that `which` names: its index, its buffer id or its name. Usage error otherwise.
long findStream(CZEVAStreamFile& file, const std::string& which);

// Channel slots from a list such as "12,13,A1,#3,#5-#8": channel names, slots written "#N"
// and ranges of slots, by the library's rule (zeva::selectChannels). Empty text gives every
// channel. Usage error, listing the channel names, for an item that is neither a name nor a
// slot, or that could be read both ways.
std::vector<int> parseChannelList(CZEVAStream& stream, const std::string& list);

// Number of channel slots that can be addressed (slot numbers are 16-bit): the stream's
// channel count, bounded so that a damaged count cannot make a loop run for billions of slots.
inline long channelSlots(CZEVAStream& s) {
  const long n = s.GetChannelCount();
  return n < 0 ? 0 : n > 32767 ? 32767 : n;
}

// The channel's name (copied out of the library's shared buffer).
std::string channelName(CZEVAChannel* ch);

// Physical value of a raw 16-bit sample: (v - A/D zero) x units per A/D step, the
// difference taken as a signed 16-bit value so that signed samples with A/D zero 0 and
// offset-binary samples with A/D zero 32768 both come out right.
inline double physicalValue(std::int16_t v, int adZero, double unitsPerAD) {
  const auto d = static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<std::uint16_t>(v) - static_cast<std::uint16_t>(adZero)));
  return d * unitsPerAD;
}

// Sets the index folder of an open file (a trailing '/' is added); nothing for an empty text.
void setIndexFolder(CZEVAStreamFile& file, const std::string& folder);

}  // namespace zevatool
