// Encoders of the private settings blocks that end a stream's format chunk, one per module
// kind and for every header version that changes a block. Each block is assembled field by
// field from the format's tables (tag, fixed-width little-endian fields, counted texts); the
// inputs are plain values, so tests can also write blocks that a reader must reject.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ByteWriter.h"

namespace zevawriter {

// Filter ("filter" streams, tag "PARAMFLT").
struct FilterSettings {
  std::int32_t passType = 1;
  std::string filterName = "Butterworth 2nd order";
  std::vector<std::string> paramNames = {"Cutoff Frequency"};
  std::vector<std::string> paramUnits = {"Hz"};
  std::vector<float> paramValues = {300.0f};
  std::vector<std::uint32_t> obsoleteA, obsoleteB;    // header versions 0 and 1
  std::vector<double> sgCoefficients;                 // version 1 on
  std::int32_t sgLeft = 4, sgRight = 4, sgOrder = 2;  // version 1 on
  double centerFrequency = 50.0, qFactor = 2.0;       // version 3 on
  std::uint8_t downsampling = 0;
  std::int32_t downsamplingFrequency = 100;
};
ByteWriter filterBlock(const FilterSettings& s, std::uint16_t headerVersion);

// One trigger record, fields 1 to 24 in their stored order.
struct TriggerSettingsRecord {
  std::int32_t fixed[14] = {2, 0, 1, 3, -1200, -1200, 1, 0, 65535, 2, 1, 0, 0, 0};
  std::uint8_t digitalTrigger = 0;
  std::int32_t digitalValue = 1, digitalType = 1;
  std::string inputBufferID = "elec0001";
  std::int32_t digitalMask = 1;
  std::uint8_t parameterTrigger = 0;  // stored with header version 4 on, software major 3 on
  std::int32_t unnamed21 = -1;
  std::string parameter, parameterUnit;
  std::uint8_t trialSynchronization = 0;  // version 6 on
};
// The record as a trigger block stores it after the tag. Header versions 2 and lower store
// an image of imageBytes bytes whose leading 32-bit words are fields 1 to 14 (zero-padded).
// withParameterFields says whether the writing software stored the parameter-trigger fields
// (it did from major version 3 on, for header version 4 and later).
ByteWriter triggerRecord(const TriggerSettingsRecord& r, std::uint16_t headerVersion, bool withParameterFields,
                         std::uint32_t imageBytes = 56);
// A whole "trigger" block: tag "PARAMTRG" and one record.
ByteWriter triggerBlock(const TriggerSettingsRecord& r, std::uint16_t headerVersion, bool withParameterFields);

// Spike detection ("spikes" streams, tag "PARAMSPK").
struct SpikeUnit {
  std::uint16_t channel = 0, unit = 0;
  float wndMin = 0, wndMax = 0, wndTime = 0;
  std::int32_t unnamed1 = 255, unnamed2 = 255;
};
struct SpikeChannel {
  std::uint16_t hwid = 0, group = 0;
  float level = -0.00012f;
  std::int32_t slope = 1;
  float deltaV = -0.00012f, slopeMin = 0.2f, slopeMax = 1.0f;
  std::vector<SpikeUnit> units;
};
struct SpikeSettings {
  std::int32_t detectMethod = 0, sortMethod = 0, cutOutType = 0;
  float stdDevFactor = -3.0f;
  float preSeconds = 0.001f, postSeconds = 0.002f, deadSeconds = 0.002f;  // versions 5, 6
  std::int32_t pre_us = 1000, post_us = 2000, dead_us = 2000;             // version 7 on
  std::string inputBufferID = "elec0001";
  std::vector<SpikeChannel> channels;
};
// Header version 5 and later.
ByteWriter spikeBlock(const SpikeSettings& s, std::uint16_t headerVersion);
// Header versions up to 4: a record count, the trigger records and three time values.
ByteWriter oldSpikeBlock(const std::vector<TriggerSettingsRecord>& records, std::uint32_t first, std::uint32_t second,
                         std::uint32_t third, std::uint16_t headerVersion, bool withParameterFields);

// Analyzer ("params" streams; no module tag, the tables carry their own tags).
struct AnalyzerParamRecord {
  float rangeMin = 0, rangeMax = 0;
  std::int32_t selected = 0;
  double factor = 1.0;
  std::int32_t exponent = 0, unitKind = 0;
  std::string name;
};
struct AnalyzerSettings {
  std::vector<std::int32_t> sizes = {4, 4, 8, 8, 4, 8, 4, 4, 2, 4, 4, 4, 4, 4, 0};
  std::vector<std::int32_t> positions = std::vector<std::int32_t>(15, -1);
  std::vector<AnalyzerParamRecord> params = std::vector<AnalyzerParamRecord>(15);
  std::int32_t unnamed1 = -1, analyzerType = 1;
  std::vector<std::int32_t> choices = std::vector<std::int32_t>(15, 0);  // as many as params
  std::int32_t timeWindows = 1;
  std::string inputBufferName = "elec0001";
  std::int32_t unnamed2 = 0;  // version 2 on
  std::string unnamedText;    // version 4 on
  std::int32_t windowChoice = 0;
  float time1 = 0, time2 = 0;
  std::uint16_t startTrigger = 65535, stopTrigger = 65535;  // version 2 on
  std::string windowText1, windowText2;                     // version 4 on
  std::int32_t unnamed3 = 0;                                // version 5 on
};
ByteWriter analyzerBlock(const AnalyzerSettings& s, std::uint16_t headerVersion);
// A version-1 or later block that ends right after the length of the input buffer name.
ByteWriter analyzerBlockEndingAtNameLength(const AnalyzerSettings& s, std::uint16_t nameLength);

// Evoked average ("average" streams, tag "PARAMEVP").
struct EvokedSettings {
  std::int32_t unnamed = 0;
  std::uint16_t maxCount = 0;
  std::uint16_t countHigh = 0;  // the ignored upper half of the count field
  std::string windowText;
  std::string triggerBufferID = "trig0001";
  std::uint16_t triggerID = 0;
  float startTime = 0, extent = 0;
};
ByteWriter evokedBlock(const EvokedSettings& s);

// Spike- and burst-parameter analyzers (tags "PARAMSPP" and "PARAMBSP").
struct ParamAnalyzerSettings {
  std::vector<AnalyzerParamRecord> params;
  std::vector<std::int32_t> unitFlags;
  std::string inputBufferName;
  std::int32_t unitSortMethod = 0;
  std::int32_t burstCriteria[5] = {10000, 10000, 10000, 20000, 4};
};
ByteWriter spikeParameterBlock(const ParamAnalyzerSettings& s);
ByteWriter burstParameterBlock(const ParamAnalyzerSettings& s);

// Channel tool ("chat" streams, tag "PARAMCHT").
struct ChannelToolSettings {
  std::uint16_t unnamed = 0;
  std::string inputBufferName, refChannelName;
};
ByteWriter channelToolBlock(const ChannelToolSettings& s);

}  // namespace zevawriter
