// A synthetic recording: electrode and analog raw data with a deterministic signal, an
// optional trigger stream and an optional spike stream, continuous or triggered (sweeps
// separated by gaps), in any file header version, written to memory or streamed to a file.
//
// Streams, in this order (the trigger and spike streams only when enabled):
//   0 "analog"  "Electrode Raw Data"  buffer id "elec0001"  stream number 1  E electrodes
//   1 "analog"  "Analog Raw Data"     buffer id "anlg0001"  stream number 2  A analog inputs
//   - "digital" "Digital Raw Data"    buffer id "digi0001"  stream number 5  1 channel
//   2 "trigger" "Trigger 1"           buffer id "trig0001"  stream number 3  1 channel
//   3 "spikes"  "Spikes 1"            buffer id "spks0001"  stream number 4  E channels
// (the digital stream only with withDigital; a recording without analog channels has no
// analog stream; the indices of the later streams shift accordingly.)
//
// Every block of raw data is one chunk per stream with the same "from" and "to" times, as the
// recording application writes them: a trigger or spike chunk may be empty. Within a sweep
// chunks follow each other without gaps; between sweeps the time jumps by the gap.
//
// Channels and layout agree: each channel's hardware id names the layout record of that
// channel, with the channel's name, kind, position and extent. 60 electrodes are wired as
// the built-in single-MEA layout wires them (electrode "47" is hardware id 0, at
// (3000, 6000)); other counts take hardware ids in slot order, electrodes first, then
// analog inputs, then the digital input. Files of header version 1 and later store that
// layout in a layout chunk (source type 3); version 0 files cannot, and their readers use the
// built-in layout, whose electrodes and first three analog inputs agree with the channels.
#pragma once

#include "Records.h"
#include "Recording.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zevawriter {

// The value of channel `channel` of raw stream `stream` (its stream index) at recorded frame
// `frame`, counted from the stream's first frame over all chunks (gaps do not count). A
// sawtooth whose slope and phase differ per channel and stream, within -1024 … 1023; the
// seed shifts every phase, so that recordings made with different seeds differ everywhere.
inline std::int16_t sampleValue(std::size_t stream, std::size_t channel, std::uint64_t frame, std::uint64_t seed = 0) {
  const std::uint64_t v = frame * (2 * channel + 3) + channel * 977 + stream * 4099 + seed * 1543;
  return static_cast<std::int16_t>(static_cast<std::int32_t>(v & 2047) - 1024);
}

struct SynthOptions {
  int headerVersion = 11;
  std::uint32_t sampleRate = 25000;  // samples per second
  std::size_t electrodeChannels = 60;
  std::size_t analogChannels = 4;
  std::uint32_t framesPerChunk = 2500;
  std::uint64_t totalFrames = 50000;  // recorded frames per raw stream
  bool triggered = false;
  std::uint32_t sweepFrames = 12500;            // recorded frames per sweep (triggered)
  std::uint64_t gapNs = 400000000;              // time between the end of a sweep and the next
  std::uint32_t preTriggerFrames = 2500;        // trigger position within a sweep
  std::uint32_t triggerIntervalFrames = 25000;  // continuous: one trigger per interval
  bool withDigital = false;                     // one 16-bit digital input word per frame
  bool withTrigger = true;
  bool withSpikes = true;
  std::uint32_t spikesPerChunk = 2;
  std::uint32_t spikePreFrames = 25;   // waveform samples before the spike time
  std::uint32_t spikePostFrames = 50;  // waveform samples from the spike time on
  // Spike k of block b lies on electrode (7 b + 13 k + seed) mod E, at an even spread over
  // the block; its waveform is that electrode's raw signal around the spike time, its
  // pre-event field the time before the spike in microseconds and its unit id k.
  std::uint64_t startTime = kDefaultStartTime;
  std::uint64_t seed = 0;  // varies the signal and the spike electrodes (sampleValue)
  int rawHeaderVersion = 1;
  int triggerHeaderVersion = 6;
  int spikeHeaderVersion = 8;

  // Sets totalFrames from a duration.
  SynthOptions& durationSeconds(double s) {
    totalFrames = static_cast<std::uint64_t>(s * sampleRate);
    return *this;
  }
};

// A sweep (a continuous recording is one sweep): its first recorded frame, its frame count
// and its time range.
struct SynthSweep {
  std::uint64_t firstFrame = 0;
  std::uint64_t frames = 0;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

// One block: the time range shared by one chunk of every stream, and its frames.
struct SynthBlock {
  std::size_t index = 0;
  std::uint64_t firstFrame = 0;
  std::uint32_t frames = 0;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

class Synth {
 public:
  explicit Synth(const SynthOptions& options);

  const SynthOptions& options() const { return m_opt; }
  // Header and streams (no chunks). Callers may change it (private blocks, header fields)
  // before build() or writeTo().
  Recording& description() { return m_desc; }
  const Recording& description() const { return m_desc; }

  // Stream indices; -1 when the recording has no such stream.
  int electrodeStream() const { return m_elec; }
  int analogStream() const { return m_anlg; }
  int digitalStream() const { return m_digi; }
  int triggerStream() const { return m_trig; }
  int spikeStream() const { return m_spks; }

  // Nanoseconds per frame as the readers step: whole microseconds of the sample period.
  std::uint64_t framePeriodNs() const { return m_periodNs; }
  // Time stamp of recorded frame `frame`.
  std::uint64_t frameTime(std::uint64_t frame) const;
  const std::vector<SynthSweep>& sweeps() const { return m_sweeps; }
  const std::vector<SynthBlock>& blocks() const { return m_blocks; }

  // Records of the trigger and spike streams, in time order, and those of one block.
  std::vector<TriggerRecord> triggers() const;
  std::vector<SpikeRecord> spikes() const;
  std::vector<TriggerRecord> triggersIn(const SynthBlock& b) const;
  std::vector<SpikeRecord> spikesIn(const SynthBlock& b) const;

  // Payload of stream `stream` for one block.
  Bytes payload(std::size_t stream, const SynthBlock& b) const;
  // Data chunks in file order: for each block, one chunk per stream in stream order.
  void forEachChunk(const std::function<void(std::size_t stream, const SynthBlock& b, const Bytes& payload)>& fn) const;

  // The description with every data chunk added (small recordings): its offsets() give the
  // position of every chunk.
  Recording recording() const;
  // The whole file in memory (small recordings) and streamed to a file (any size).
  Bytes build() const;
  bool writeTo(const std::string& path) const;

 private:
  SynthOptions m_opt;
  Recording m_desc;
  int m_elec = -1, m_anlg = -1, m_digi = -1, m_trig = -1, m_spks = -1;
  std::uint64_t m_periodNs = 0;
  std::vector<SynthSweep> m_sweeps;
  std::vector<SynthBlock> m_blocks;
};

// The 60 electrode names of an 8 × 8 array without its corners ("12" … "87"), column first.
std::vector<std::string> electrodeNames60();

// Hardware id of a 60-electrode array's electrode in the built-in single-MEA wiring
// ("47" is 0, "57" is 59); -1 for any other name.
int singleMeaHardwareId(const std::string& name);

}  // namespace zevawriter
