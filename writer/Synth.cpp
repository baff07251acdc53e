/*
 * Generates a complete synthetic recording from a set of options. The constructor settles all
 * structure: it normalizes the options, fills the header, adds the streams, builds the layout and
 * divides the frames into sweeps and blocks. After that the const methods only derive data from
 * this state, so samples, triggers and spikes are computed per block on request and not stored.
 * Both outputs, the in-memory recording and the file, draw their chunks from forEachChunk and so
 * receive the same sequence.
 */
#include "Synth.h"

#include "LayoutBlocks.h"

#include <algorithm>
#include <cstdio>

namespace zevawriter {

namespace {

// The built-in single-MEA wiring: the electrode name of hardware ids 0 to 59.
const char* const kSingleMeaWiring[60] = {"47", "48", "46", "45", "38", "37", "28", "36", "27", "17", "26", "16",
                                          "35", "25", "15", "14", "24", "34", "13", "23", "12", "22", "33", "21",
                                          "32", "31", "44", "43", "41", "42", "52", "51", "53", "54", "61", "62",
                                          "71", "63", "72", "82", "73", "83", "64", "74", "84", "85", "75", "65",
                                          "86", "76", "87", "77", "66", "78", "67", "68", "55", "56", "58", "57"};

// Largest number of channels a layout chunk describes.
constexpr std::size_t kLayoutChannels = 261;

}  // namespace

// The table index is the hardware id, so "47" gives 0 and "12" gives 20. A name outside the table,
// such as the corner "11", gives -1.
int singleMeaHardwareId(const std::string& name) {
  for (int i = 0; i < 60; ++i)
    if (name == kSingleMeaWiring[i]) return i;
  return -1;
}

// Walks column by column and leaves out 11, 18, 81 and 88. Column 1 yields six names, so index 0
// is "12", index 6 is "21" and index 59 is "87".
std::vector<std::string> electrodeNames60() {
  std::vector<std::string> names;
  for (int col = 1; col <= 8; ++col)
    for (int row = 1; row <= 8; ++row) {
      const bool corner = (col == 1 || col == 8) && (row == 1 || row == 8);
      if (!corner) names.push_back(std::to_string(col * 10 + row));
    }
  return names;
}

namespace {

// Electrode `i` of `count`: on a 60-electrode array named by column and row, wired and placed
// as the built-in single-MEA layout has it (one pitch is 1000 position units, 100 on screen);
// otherwise "E1", "E2", ... in a row, hardware ids in slot order.
Channel electrodeChannel(std::size_t i, std::size_t count) {
  Channel c;
  c.id = static_cast<std::uint32_t>(i);
  if (count == 60) {
    c.name = electrodeNames60()[i];
    // Each of the 60 generated names occurs once in the wiring table, so the lookup cannot give -1
    // here and the ids are a permutation of 0 to 59. Slot 0 is "12" with hardware id 20, at
    // position (0, 1000).
    c.hwid = static_cast<std::uint32_t>(singleMeaHardwareId(c.name));
    const int col = c.name[0] - '0', row = c.name[1] - '0';
    c.posX = (col - 1) * 1000;
    c.posY = (row - 1) * 1000;
    c.displayX = (col - 1) * 100;
    c.displayY = (row - 1) * 100;
    c.extentX = c.extentY = c.diameter = 1000;
    c.displayExtentX = c.displayExtentY = 100;
  } else {
    c.name = "E" + std::to_string(i + 1);
    c.hwid = static_cast<std::uint32_t>(i);
    c.posX = static_cast<std::int32_t>(i) * 200;
    c.displayX = static_cast<std::int32_t>(i) * 60;
    c.extentX = c.extentY = 30;
    c.diameter = 30;
    c.displayExtentX = c.displayExtentY = 50;
  }
  c.gain = 1100;
  c.lowF = 1;
  c.highF = 3000;
  c.comment = "electrode " + c.name;
  return c;
}

// Hardware ids continue after those of the electrodes: with 60 electrodes, analog slot 0 gets id
// 60 and the name "A1".
Channel analogChannel(std::size_t i, std::size_t electrodes) {
  Channel c;
  c.id = static_cast<std::uint32_t>(i);
  c.hwid = static_cast<std::uint32_t>(electrodes + i);
  c.name = "A" + std::to_string(i + 1);
  c.posX = static_cast<std::int32_t>(i);
  c.displayX = static_cast<std::int32_t>(i) * 100;
  c.displayExtentX = c.displayExtentY = 100;
  c.gain = 1;
  c.lowF = 0;
  c.highF = 12500;
  c.comment = "analog input " + c.name;
  return c;
}

Stream baseStream(const SynthOptions& o, const char* type, const char* name, const char* buffer, std::int16_t number,
                  int headerVersion) {
  Stream s;
  s.headerVersion = static_cast<std::uint16_t>(headerVersion);
  s.dataType = type;
  s.name = name;
  s.bufferId = buffer;
  s.number = number;
  s.millisamplesPerSecond = o.sampleRate * 1000;
  // The field is a signed 16-bit value, so longer chunks are recorded as 32767; the blocks
  // themselves keep their full length.
  s.samplesPerSegment = static_cast<std::int16_t>(std::min<std::uint32_t>(o.framesPerChunk, 32767));
  return s;
}

// The layout record of a channel: its hardware id, kind, name, place and band.
LayoutRecord layoutRecordOf(const Channel& c, int subType, bool onMea, const std::string& meaName) {
  LayoutRecord r;
  r.hwid = static_cast<int>(c.hwid);
  r.subType = subType;
  r.gain = c.gain;
  r.lowerFrequency = c.lowF;
  r.upperFrequency = c.highF;
  r.name = r.decoratedName = r.altName = c.name;
  r.meaNumber = onMea ? 0 : -1;
  r.meaName = onMea ? meaName : "";
  r.electrodeType = 1;
  r.posX = c.posX;
  r.posY = c.posY;
  r.extendX = c.extentX;
  r.extendY = c.extentY;
  r.extendZ = c.diameter;
  r.displayX = c.displayX;
  r.displayY = c.displayY;
  r.displayExtendX = c.displayExtentX;
  r.displayExtendY = c.displayExtentY;
  r.amplifierName = "synthetic amplifier";
  return r;
}

}  // namespace

Synth::Synth(const SynthOptions& options) : m_opt(options) {
  SynthOptions& o = m_opt;
  // A zero step would keep the block loop below from ever advancing, and a zero sweep length would
  // do the same to the sweep loop of a triggered recording. The order matters, as sweepFrames
  // falls back on the corrected chunk length.
  if (o.framesPerChunk == 0) o.framesPerChunk = 1;
  if (o.sweepFrames == 0) o.sweepFrames = o.framesPerChunk;
  if (o.triggered) o.withTrigger = true;  // a triggered recording names its trigger stream
  const std::uint64_t msps = static_cast<std::uint64_t>(o.sampleRate) * 1000;
  // The inner division yields whole microseconds, rounded down: 25000 Hz gives 40000 ns, 30000 Hz
  // gives 33000 ns. All times derive from this rounded period, so they agree with each other even
  // where it is not the exact inverse of the rate. A zero rate gives a zero period.
  m_periodNs = msps ? (1000000000ULL / msps) * 1000 : 0;

  FileHeader& h = m_desc.header;
  h.version = static_cast<std::int16_t>(o.headerVersion);
  h.comment = "synthetic recording";
  h.startTime = o.startTime;
  h.startPressed = o.startTime - 250000000ULL;
  h.millisamplesPerSecond = static_cast<std::uint32_t>(msps);
  h.sourceType = 0;
  h.electrodeChannels = static_cast<std::int16_t>(o.electrodeChannels);
  h.electrodeOffset1 = 0;
  h.analogChannels = static_cast<std::int16_t>(o.analogChannels);
  // Channel numbers run without gaps: electrodes first, then analog inputs, then the digital one.
  // The hardware ids given to the raw streams' channels follow the same ranges, which the layout
  // below relies on.
  h.analogOffset1 = static_cast<std::int16_t>(o.electrodeChannels);
  h.digitalChannels = o.withDigital ? 1 : 0;
  h.digitalOffset = static_cast<std::int16_t>(o.electrodeChannels + o.analogChannels);
  h.totalChannels = static_cast<std::int16_t>(o.electrodeChannels + o.analogChannels + h.digitalChannels);
  h.electrodeOffset2 = h.totalChannels;
  h.analogOffset2 = h.totalChannels;
  h.segmentTime = static_cast<std::uint32_t>(o.framesPerChunk * m_periodNs);
  h.dataSourceName = "synthetic source";
  h.serialNumber = "SYN-0001";

  // Streams.
  {
    Stream s = baseStream(o, "analog", "Electrode Raw Data", "elec0001", 1, o.rawHeaderVersion);
    s.unitSign = 'V';
    s.unitsPerAD = 1.0e-7;
    for (std::size_t i = 0; i < o.electrodeChannels; ++i)
      s.channels.push_back(electrodeChannel(i, o.electrodeChannels));
    // The electrode stream is added even with no electrodes, so m_elec is a valid stream index for
    // the layout and spike code. For the optional streams a negative index means absent.
    m_elec = static_cast<int>(m_desc.addStream(std::move(s)));
  }
  if (o.analogChannels > 0) {
    Stream s = baseStream(o, "analog", "Analog Raw Data", "anlg0001", 2, o.rawHeaderVersion);
    s.unitsPerAD = 1.0e-4;
    for (std::size_t i = 0; i < o.analogChannels; ++i) s.channels.push_back(analogChannel(i, o.electrodeChannels));
    m_anlg = static_cast<int>(m_desc.addStream(std::move(s)));
  }
  if (o.withDigital) {
    Stream s = baseStream(o, "digital", "Digital Raw Data", "digi0001", 5, o.rawHeaderVersion);
    s.unitSign = ' ';
    s.unitsPerAD = 1.0;
    Channel c;
    c.name = "D1";
    c.hwid = static_cast<std::uint32_t>(o.electrodeChannels + o.analogChannels);
    c.displayExtentX = c.displayExtentY = 100;
    c.gain = 1;
    c.comment = "digital input";
    s.channels.push_back(c);
    m_digi = static_cast<int>(m_desc.addStream(std::move(s)));
  }
  if (o.withTrigger) {
    // Buffer id "trig0001" and number 3 are repeated in the header fields of a triggered recording
    // below; both places must change together.
    Stream s = baseStream(o, "trigger", "Trigger 1", "trig0001", 3, o.triggerHeaderVersion);
    s.unitsPerAD = 1.0e-4;
    // The trigger channel has the name and hardware id of the first analog input. It takes no
    // layout record of its own and is not counted in the channel total.
    Channel c = analogChannel(0, o.electrodeChannels);
    s.channels.push_back(c);
    m_trig = static_cast<int>(m_desc.addStream(std::move(s)));
  }
  if (o.withSpikes && o.electrodeChannels > 0) {
    Stream s = baseStream(o, "spikes", "Spikes 1", "spks0001", 4, o.spikeHeaderVersion);
    for (std::size_t i = 0; i < o.electrodeChannels; ++i)
      s.channels.push_back(electrodeChannel(i, o.electrodeChannels));
    m_spks = static_cast<int>(m_desc.addStream(std::move(s)));
  }

  // The layout of the channels, in a layout chunk where the file can store one. A version 0
  // file always has the built-in single-MEA layout.
  const std::size_t total = o.electrodeChannels + o.analogChannels + h.digitalChannels;
  if (o.headerVersion == 0) {
    h.sourceType = 1;
  } else if (total <= kLayoutChannels) {
    LayoutChunk layout;
    layout.sourceType = 3;
    layout.total = static_cast<int>(total);
    layout.electrodes = static_cast<int>(o.electrodeChannels);
    layout.analogs = static_cast<int>(o.analogChannels);
    layout.digitals = h.digitalChannels;
    layout.records.resize(total);
    const std::string mea = o.electrodeChannels == 60 ? "Mea60" : "MEA";
    // Records are placed by hardware id, not by slot. Since the ids of the raw streams cover 0 to
    // total - 1 once each, every record is filled and no index leaves the array.
    for (const Channel& c : m_desc.streams[static_cast<std::size_t>(m_elec)].channels)
      layout.records[c.hwid] = layoutRecordOf(c, 0, true, mea);
    if (m_anlg >= 0)
      for (const Channel& c : m_desc.streams[static_cast<std::size_t>(m_anlg)].channels)
        layout.records[c.hwid] = layoutRecordOf(c, 1, false, mea);
    if (m_digi >= 0)
      for (const Channel& c : m_desc.streams[static_cast<std::size_t>(m_digi)].channels)
        layout.records[c.hwid] = layoutRecordOf(c, 2, false, mea);
    m_desc.layoutChunk = layoutChunk(layout).bytes();
    h.sourceType = 3;
  }

  // Sweeps and blocks.
  const std::uint64_t sweepLen = o.triggered ? o.sweepFrames : std::max<std::uint64_t>(o.totalFrames, 1);
  std::uint64_t frame = 0;
  std::uint64_t t = o.startTime;
  // An untriggered recording is one sweep over all frames; a triggered one is cut every
  // sweepFrames, and the last sweep may be shorter. With no frames at all the loop does not run,
  // leaving sweeps and blocks empty.
  while (frame < o.totalFrames) {
    SynthSweep sw;
    sw.firstFrame = frame;
    sw.frames = std::min<std::uint64_t>(sweepLen, o.totalFrames - frame);
    sw.from = t;
    sw.to = t + sw.frames * m_periodNs;
    m_sweeps.push_back(sw);
    // Blocks start anew with each sweep and never cross its end. With 2500 frames, sweeps of 1000
    // and chunks of 400, the blocks hold 400, 400, 200, then 400, 400, 200, then 400, 100 frames.
    for (std::uint64_t f = 0; f < sw.frames; f += o.framesPerChunk) {
      SynthBlock b;
      b.index = m_blocks.size();
      b.firstFrame = frame + f;
      b.frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(o.framesPerChunk, sw.frames - f));
      b.from = sw.from + f * m_periodNs;
      b.to = b.from + b.frames * m_periodNs;
      m_blocks.push_back(b);
    }
    frame += sw.frames;
    // The gap advances time but not the frame number, so frame numbers stay continuous while times
    // jump between sweeps.
    t = sw.to + o.gapNs;
  }

  if (o.triggered) {
    h.recordingMode = 1;
    h.startTriggerBufferId = "trig0001";
    h.startTriggerStreamNumber = 3;
    // Frames times nanoseconds, divided by 1.0e6, gives milliseconds: 500 frames of 40000 ns are
    // 20 ms.
    h.preTrigger_ms = static_cast<float>(o.preTriggerFrames * m_periodNs / 1.0e6);
    h.sweepLength_ms = static_cast<float>(o.sweepFrames * m_periodNs / 1.0e6);
  }
  // One chunk per stream and block, matching the calls forEachChunk makes. It has to be computed
  // after all streams and blocks exist.
  h.chunkCount = m_blocks.size() * m_desc.streams.size();
  h.stopTime = m_sweeps.empty() ? o.startTime : m_sweeps.back().to;
}

// Takes the last sweep that starts at or before the frame and counts on from its start, so the
// gaps are included. With sweeps of 1000 frames at 40000 ns, frame 1200 lies 48 ms plus one gap
// after the start. Frames past the end are extrapolated from the last sweep, or from the start
// time if there are no sweeps.
std::uint64_t Synth::frameTime(std::uint64_t frame) const {
  if (m_sweeps.empty()) return m_opt.startTime + frame * m_periodNs;
  const SynthSweep* sw = &m_sweeps.front();
  for (const SynthSweep& s : m_sweeps)
    if (s.firstFrame <= frame) sw = &s;
  return sw->from + (frame - sw->firstFrame) * m_periodNs;
}

// The blocks divide the frames without overlap, so joining their lists gives each trigger once, in
// time order.
std::vector<TriggerRecord> Synth::triggers() const {
  std::vector<TriggerRecord> out;
  if (m_trig < 0) return out;
  for (const SynthBlock& b : m_blocks) {
    std::vector<TriggerRecord> in = triggersIn(b);
    out.insert(out.end(), in.begin(), in.end());
  }
  return out;
}

std::vector<TriggerRecord> Synth::triggersIn(const SynthBlock& b) const {
  std::vector<TriggerRecord> out;
  if (m_trig < 0) return out;
  const std::uint64_t end = b.firstFrame + b.frames;
  auto add = [&](std::uint64_t frame, std::uint32_t n) {
    // The block is the half-open range from firstFrame to end: a trigger on a boundary belongs to
    // the later block only.
    if (frame < b.firstFrame || frame >= end) return;
    TriggerRecord r;
    r.time = frameTime(frame);
    r.adValue = static_cast<std::int16_t>(2000 + n);
    r.manualTriggerCount = 0;
    r.trialNumber = n + 1;
    r.stimulusNumber = n + 1;
    out.push_back(r);
  };
  if (m_opt.triggered) {
    for (std::size_t s = 0; s < m_sweeps.size(); ++s)
      if (m_opt.preTriggerFrames < m_sweeps[s].frames)
        add(m_sweeps[s].firstFrame + m_opt.preTriggerFrames, static_cast<std::uint32_t>(s));
  } else if (m_opt.triggerIntervalFrames > 0) {
    const std::uint64_t iv = m_opt.triggerIntervalFrames;
    const std::uint64_t pre = m_opt.preTriggerFrames % iv;
    // Rounding down may pick a trigger just before the block, which add then drops. With interval
    // 100, offset 30 and frames 250 to 349, k starts at 2: frame 230 is dropped, 330 is kept with
    // value 2003 and trial 4, and 430 ends the loop. A block starting at or before the offset
    // begins with k = 0, which avoids an unsigned wrap.
    std::uint64_t k = b.firstFrame > pre ? (b.firstFrame - pre) / iv : 0;
    for (; k * iv + pre < end; ++k) add(k * iv + pre, static_cast<std::uint32_t>(k));
  }
  return out;
}

std::vector<SpikeRecord> Synth::spikes() const {
  std::vector<SpikeRecord> out;
  if (m_spks < 0) return out;
  for (const SynthBlock& b : m_blocks) {
    std::vector<SpikeRecord> in = spikesIn(b);
    out.insert(out.end(), in.begin(), in.end());
  }
  return out;
}

// Places a fixed number of spikes in the block and cuts their samples out of the electrode signal.
// The result depends only on the block and the options, so blocks can be asked for in any order
// and repeatedly.
std::vector<SpikeRecord> Synth::spikesIn(const SynthBlock& b) const {
  std::vector<SpikeRecord> out;
  const std::uint32_t pre = m_opt.spikePreFrames, post = m_opt.spikePostFrames;
  const std::size_t e = m_opt.electrodeChannels;
  // A block too short for one whole cut-out gets no spikes; this also keeps the unsigned
  // subtraction for room from wrapping.
  if (m_spks < 0 || e == 0 || m_opt.spikesPerChunk == 0 || b.frames < pre + post) return out;
  const std::uint64_t room = b.frames - pre - post;
  for (std::uint32_t k = 0; k < m_opt.spikesPerChunk; ++k) {
    // Spreads the spikes over the electrodes in a repeatable way: block 1, k = 2 and seed 0 give 7
    // + 26 = 33, slot 33 of 60.
    const std::size_t ch = (7 * b.index + 13 * k + m_opt.seed) % e;
    // Puts each spike in the middle of one of spikesPerChunk equal parts of the room. With 1000
    // frames, pre 20, post 40 and two spikes, room is 940 and the offsets are 255 and 725. Keeping
    // pre frames before and post frames after each offset leaves the cut-out inside the block.
    const std::uint64_t offset = pre + ((2 * k + 1) * room) / (2 * m_opt.spikesPerChunk);
    SpikeRecord r;
    r.time = b.from + offset * m_periodNs;
    r.channel = static_cast<std::int16_t>(ch);
    // The spike and electrode streams list their channels in the same order, so one slot number
    // serves for both.
    r.hwid = static_cast<std::int16_t>(m_desc.streams[static_cast<std::size_t>(m_elec)].channels[ch].hwid);
    r.unitId = static_cast<std::int16_t>(k);
    // Stored in microseconds; the division is exact because the period is a multiple of 1000 ns.
    // 20 frames at 40000 ns give 800.
    r.preEvent = static_cast<std::int32_t>(pre * m_periodNs / 1000);
    // Sample i lies pre frames before the spike plus i, so samples[pre] is at the spike's own
    // time. The electrode stream's index is passed, not the spike stream's, so that the cut-out
    // asks for the same values as the raw chunk.
    for (std::uint64_t i = 0; i < pre + post; ++i)
      r.samples.push_back(
          sampleValue(static_cast<std::size_t>(m_elec), ch, b.firstFrame + offset - pre + i, m_opt.seed));
    out.push_back(std::move(r));
  }
  return out;
}

Bytes Synth::payload(std::size_t stream, const SynthBlock& b) const {
  const int s = static_cast<int>(stream);
  if (s == m_elec || s == m_anlg || s == m_digi) {
    const std::size_t channels = m_desc.streams[stream].channels.size();
    Bytes out(static_cast<std::size_t>(b.frames) * channels * 2);
    unsigned char* p = out.data();
    for (std::uint32_t f = 0; f < b.frames; ++f)
      for (std::size_t c = 0; c < channels; ++c) {
        // The unsigned copy makes the byte split independent of the sign: -2 becomes 0xFFFE and is
        // stored as FE, FF, low byte first.
        const std::uint16_t v = static_cast<std::uint16_t>(sampleValue(stream, c, b.firstFrame + f, m_opt.seed));
        *p++ = static_cast<unsigned char>(v);
        *p++ = static_cast<unsigned char>(v >> 8);
      }
    return out;
  }
  if (s == m_trig) return triggerPayload(triggersIn(b), m_opt.triggerHeaderVersion);
  if (s == m_spks) return spikePayload(spikesIn(b), m_opt.spikeHeaderVersion);
  return {};
}

// Delivers all streams of one block before the next block, so chunks come in time order. The
// payload is a temporary that ends with the call, so fn has to copy whatever it wants to keep.
void Synth::forEachChunk(const std::function<void(std::size_t, const SynthBlock&, const Bytes&)>& fn) const {
  for (const SynthBlock& b : m_blocks)
    for (std::size_t s = 0; s < m_desc.streams.size(); ++s) fn(s, b, payload(s, b));
}

// The chunks go into a copy of m_desc, which leaves the Synth unchanged and lets recordings be
// made repeatedly.
Recording Synth::recording() const {
  Recording r = m_desc;
  forEachChunk([&](std::size_t s, const SynthBlock& b, const Bytes& p) { r.addChunk(s, b.from, b.to, p); });
  return r;
}

Bytes Synth::build() const { return recording().build(); }

// Hands each chunk to the file writer as it is generated, without first collecting the recording
// as build does. Returns false if the writer is not ok at the start, otherwise the result of
// finish, which must come after the last chunk.
bool Synth::writeTo(const std::string& path) const {
  RecordingFileWriter w(path, m_desc);
  if (!w.ok()) return false;
  forEachChunk([&](std::size_t s, const SynthBlock& b, const Bytes& p) { w.writeChunk(s, b.from, b.to, p); });
  return w.finish();
}

}  // namespace zevawriter
