/*
 * Turns in-memory records into the payload bytes of data chunks, one append function per record
 * kind. Each append function adds one record to a ByteWriter, and the matching payload function
 * calls it for every record in vector order, with no count or separator between them, so an empty
 * vector gives an empty payload. Where a layout depends on H, the size functions repeat the same
 * thresholds as the append functions, so both must change together.
 */
#include "Records.h"

namespace zevawriter {

Bytes rawFrames(const std::vector<std::int16_t>& interleaved) {
  ByteWriter w;
  w.bytes().reserve(interleaved.size() * 2);
  for (std::int16_t v : interleaved) w.i16(v);
  return w.bytes();
}

// Calls value with the channel first and the frame second, channel varying fastest: 2 channels and
// 2 frames give (0,0), (1,0), (0,1), (1,1).
Bytes rawFrames(std::size_t channels, std::size_t frames,
                const std::function<std::int16_t(std::size_t, std::size_t)>& value) {
  ByteWriter w;
  w.bytes().reserve(channels * frames * 2);
  for (std::size_t f = 0; f < frames; ++f)
    for (std::size_t c = 0; c < channels; ++c) w.i16(value(c, f));
  return w.bytes();
}

// ---- trigger ----

std::size_t triggerRecordSize(int H) { return H <= 4 ? 10 : (H == 5 ? 14 : 22); }

// Later fields only extend the record: 8 + 2 = 10 bytes, plus 4 at H 5, plus 8 more from H 6,
// which makes 22.
void appendTrigger(ByteWriter& w, const TriggerRecord& r, int H) {
  w.u64(r.time).i16(r.adValue);
  if (H >= 5) w.u32(r.manualTriggerCount);
  if (H >= 6) w.u32(r.trialNumber).u32(r.stimulusNumber);
}

Bytes triggerPayload(const std::vector<TriggerRecord>& records, int H) {
  ByteWriter w;
  for (const TriggerRecord& r : records) appendTrigger(w, r, H);
  return w.bytes();
}

// ---- spike ----

std::size_t spikeFixedSize(int H) {
  // Counts the bytes before the samples: 8 + 2 + 2 + 4 = 16, then 2 each for unitId and hwid, and
  // 2 more from H 8, where preEvent widens to 32 bits.
  if (H <= 4) return 16;
  if (H == 5) return 18;
  if (H <= 7) return 20;
  return 22;
}

void appendSpike(ByteWriter& w, const SpikeRecord& r, int H) {
  w.u64(r.time).i16(r.channel);
  if (H >= 8) w.i32(r.preEvent);
  else w.i16(static_cast<std::int16_t>(r.preEvent));
  if (H >= 5) w.i16(r.unitId);
  if (H >= 6) w.i16(r.hwid);
  // A set sampleCount replaces only the stored number; all samples are still written, so the two
  // can differ on purpose.
  w.i32(r.sampleCount ? *r.sampleCount : static_cast<std::int32_t>(r.samples.size()));
  for (std::int16_t s : r.samples) w.i16(s);
}

Bytes spikePayload(const std::vector<SpikeRecord>& records, int H) {
  ByteWriter w;
  for (const SpikeRecord& r : records) appendSpike(w, r, H);
  return w.bytes();
}

// ---- average ----

std::size_t averageFixedSize(int H) { return H <= 4 ? 16 : 18; }

void appendAverage(ByteWriter& w, const AverageRecord& r, int H) {
  w.u64(r.time).i16(r.channel);
  if (H >= 5) w.i16(r.hwid);
  w.u16(r.timeWindowCount);
  w.u32(r.sampleCount ? *r.sampleCount : static_cast<std::uint32_t>(r.samples.size()));
  for (std::int16_t s : r.samples) w.i16(s);
}

Bytes averagePayload(const std::vector<AverageRecord>& records, int H) {
  ByteWriter w;
  for (const AverageRecord& r : records) appendAverage(w, r, H);
  return w.bytes();
}

// ---- analyzer parameters ----

void appendParam(ByteWriter& w, const ParamRecord& r, std::size_t blockSize) {
  w.u64(r.time);
  for (const Bytes& block : r.channelBlocks) {
    // Every block takes exactly blockSize bytes: with blockSize 8, a 5-byte block gets 3 zeros and
    // a 12-byte block loses its last 4.
    const std::size_t n = block.size() < blockSize ? block.size() : blockSize;
    w.raw(block.data(), n).zeros(blockSize - n);
  }
}

Bytes paramPayload(const std::vector<ParamRecord>& records, std::size_t blockSize) {
  ByteWriter w;
  for (const ParamRecord& r : records) appendParam(w, r, blockSize);
  return w.bytes();
}

// ---- spike and burst parameters ----

std::size_t spikeParamRecordSize(int H) { return H <= 1 ? 26 : 34; }

void appendSpikeParam(ByteWriter& w, const SpikeParamRecord& r, int H) {
  w.u64(r.time).i16(r.channel).i16(r.hwid).i16(r.unitId).u64(r.isi).f32(r.rate);
  if (H >= 2) w.u64(r.timestamp);
}

Bytes spikeParamPayload(const std::vector<SpikeParamRecord>& records, int H) {
  ByteWriter w;
  for (const SpikeParamRecord& r : records) appendSpikeParam(w, r, H);
  return w.bytes();
}

// This layout does not depend on H and always takes 38 bytes.
void appendBurstParam(ByteWriter& w, const BurstParamRecord& r) {
  w.u64(r.time).i16(r.channel).i16(r.hwid).i16(r.unitId).u64(r.burstTime).u64(r.marker);
  w.i32(r.spikeNumber).f32(r.spikeFrequency);
}

Bytes burstParamPayload(const std::vector<BurstParamRecord>& records) {
  ByteWriter w;
  for (const BurstParamRecord& r : records) appendBurstParam(w, r);
  return w.bytes();
}

}  // namespace zevawriter
