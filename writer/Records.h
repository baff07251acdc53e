// Payload encoders: the records that data chunks carry, one function per record type, each
// laid out by the stream header version H where the layout depends on it.
#pragma once

#include "ByteWriter.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zevawriter {

using Bytes = std::vector<unsigned char>;

// Raw data: frames one after another, each frame one 16-bit value per channel in channel
// slot order. `interleaved` holds frames × channels values, frame by frame.
Bytes rawFrames(const std::vector<std::int16_t>& interleaved);
// frames × channels values taken from value(channel, frame).
Bytes rawFrames(std::size_t channels, std::size_t frames,
                const std::function<std::int16_t(std::size_t channel, std::size_t frame)>& value);

// Trigger record: 10 bytes for H <= 4, 14 for H = 5 (manual trigger count), 22 for H >= 6
// (trial and stimulus numbers).
struct TriggerRecord {
  std::uint64_t time = 0;
  std::int16_t adValue = 0;
  std::uint32_t manualTriggerCount = 0;
  std::uint32_t trialNumber = 0;
  std::uint32_t stimulusNumber = 0;
};
std::size_t triggerRecordSize(int H);
void appendTrigger(ByteWriter& w, const TriggerRecord& r, int H);
Bytes triggerPayload(const std::vector<TriggerRecord>& records, int H);

// Spike record: time, channel, pre-event (16 bits for H <= 7, 32 bits for H >= 8), unit id
// (H >= 5), hardware id (H >= 6), sample count, samples. The fixed fields take 16/18/20/22 bytes.
struct SpikeRecord {
  std::uint64_t time = 0;
  std::int16_t channel = 0;
  std::int32_t preEvent = 0;
  std::int16_t unitId = 0;
  std::int16_t hwid = 0;
  std::vector<std::int16_t> samples;
  std::optional<std::int32_t> sampleCount;  // default: samples.size()
};
std::size_t spikeFixedSize(int H);
void appendSpike(ByteWriter& w, const SpikeRecord& r, int H);
Bytes spikePayload(const std::vector<SpikeRecord>& records, int H);

// Average record: time, channel, hardware id (H >= 5), time window count, sample count,
// samples. The fixed fields take 16 bytes for H <= 4, 18 for H >= 5.
struct AverageRecord {
  std::uint64_t time = 0;
  std::int16_t channel = 0;
  std::int16_t hwid = 0;
  std::uint16_t timeWindowCount = 0;
  std::vector<std::int16_t> samples;
  std::optional<std::uint32_t> sampleCount;  // default: samples.size()
};
std::size_t averageFixedSize(int H);
void appendAverage(ByteWriter& w, const AverageRecord& r, int H);
Bytes averagePayload(const std::vector<AverageRecord>& records, int H);

// Analyzer parameter record: time stamp, then one block of B bytes per channel in channel
// slot order (B is the channel size of the stream's analyzer settings).
struct ParamRecord {
  std::uint64_t time = 0;
  std::vector<Bytes> channelBlocks;  // C blocks, each padded or cut to B bytes
};
void appendParam(ByteWriter& w, const ParamRecord& r, std::size_t blockSize);
Bytes paramPayload(const std::vector<ParamRecord>& records, std::size_t blockSize);

// Spike-parameter record: 26 bytes for H <= 1, 34 bytes (with parameter 2, a time stamp)
// for H >= 2.
struct SpikeParamRecord {
  std::uint64_t time = 0;
  std::int16_t channel = 0;
  std::int16_t hwid = 0;
  std::int16_t unitId = 0;
  std::uint64_t isi = 0;        // parameter 0
  float rate = 0.0f;            // parameter 1
  std::uint64_t timestamp = 0;  // parameter 2, H >= 2
};
std::size_t spikeParamRecordSize(int H);
void appendSpikeParam(ByteWriter& w, const SpikeParamRecord& r, int H);
Bytes spikeParamPayload(const std::vector<SpikeParamRecord>& records, int H);

// Burst-parameter record, 38 bytes in every version.
struct BurstParamRecord {
  std::uint64_t time = 0;
  std::int16_t channel = 0;
  std::int16_t hwid = 0;
  std::int16_t unitId = 0;
  std::uint64_t burstTime = 0;
  std::uint64_t marker = 0;      // parameter 0
  std::int32_t spikeNumber = 0;  // parameter 2
  float spikeFrequency = 0.0f;   // parameter 1
};
constexpr std::size_t kBurstParamRecordSize = 38;
void appendBurstParam(ByteWriter& w, const BurstParamRecord& r);
Bytes burstParamPayload(const std::vector<BurstParamRecord>& records);

}  // namespace zevawriter
