// Settings, layout and stimulator blocks of the Python tests' recordings.
#include "fixture_blocks.h"

#include "LayoutBlocks.h"
#include "SettingsBlocks.h"

namespace fixture {

using namespace zevawriter;

// The version has to be the one given to the stream's header, 6 for trig0001.
Bytes triggerSettings(std::uint16_t headerVersion) {
  TriggerSettingsRecord r;
  r.inputBufferID = "anlg0001";
  r.parameter = "Min";
  r.parameterUnit = "V";
  r.trialSynchronization = 1;
  return triggerBlock(r, headerVersion, true).bytes();
}

// Only hwid 0 and 2 are configured, and only the first has a unit, so readers meet channels with
// and without units. The window of 1000 + 2000 microseconds does not set the length of the spikes
// in events.zev, which vary.
Bytes spikeSettings(std::uint16_t headerVersion) {
  SpikeSettings s;
  s.inputBufferID = "elec0001";
  s.pre_us = 1000;
  s.post_us = 2000;
  s.dead_us = 1500;
  SpikeChannel a;
  a.hwid = 0;
  a.level = -0.0002f;
  a.units.push_back({0, 1, -0.001f, 0.001f, 0.0005f, 255, 255});
  SpikeChannel b;
  b.hwid = 2;
  b.group = 1;
  s.channels = {a, b};
  return spikeBlock(s, headerVersion).bytes();
}

// trig0001 is a stream of the same recording, so this reference can be followed.
Bytes evokedSettings() {
  EvokedSettings s;
  s.maxCount = 12;
  s.triggerBufferID = "trig0001";
  s.startTime = 5.0f;
  s.extent = 50.0f;
  return evokedBlock(s).bytes();
}

// Marks every parameter as selected.
static AnalyzerParamRecord param(const char* name, int unitKind, int exponent, double factor) {
  AnalyzerParamRecord p;
  p.name = name;
  p.unitKind = unitKind;
  p.exponent = exponent;
  p.factor = factor;
  p.selected = 1;
  return p;
}

Bytes spikeParameterSettings() {
  ParamAnalyzerSettings s;
  // The same order as the isi, rate and timestamp values of the records in events.zev.
  s.params = {param("ISI", 1, -3, 1.0), param("Rate", 5, 0, 1.0), param("Timestamp", 1, 0, 1.0)};
  s.unitFlags = {1, 0, 1};
  s.inputBufferName = "spks0001";
  s.unitSortMethod = 1;
  return spikeParameterBlock(s).bytes();
}

Bytes burstParameterSettings() {
  ParamAnalyzerSettings s;
  s.params = {param("Marker", 6, 0, 1.0), param("Spike Frequency", 5, 0, 1.0), param("Spike Number", 6, 0, 1.0)};
  s.unitFlags = {1};
  s.inputBufferName = "spks0001";
  return burstParameterBlock(s).bytes();
}

// Hardware ids count from 0 but names from 1: i = 2 gives "E3", "E3A" and posX 200. The number of
// records equals both totals.
Bytes layoutBlock(int channels) {
  LayoutChunk c;
  c.total = channels;
  c.electrodes = channels;
  for (int i = 0; i < channels; ++i) {
    LayoutRecord r;
    r.hwid = i;
    r.subType = 0;
    r.gain = 1100;
    r.name = "E" + std::to_string(i + 1);
    r.decoratedName = r.name + "A";
    r.meaNumber = 0;
    r.meaName = "test array";
    r.electrodeType = 1;
    r.posX = 100 * i;
    r.posY = 200;
    r.amplifierName = "amp";
    r.mapHWID = i;
    c.records.push_back(r);
  }
  return zevawriter::layoutChunk(c).bytes();
}

// The first three stimuli each change different fields, and whatever is not set keeps its default.
Bytes stimulatorBlock() {
  StimulatorBlock b;
  b.stimuli[0].a1 = -1000;
  b.stimuli[0].t1 = 200;
  b.stimuli[1].triggerType = 1;
  b.stimuli[1].triggerSource = 5;
  b.stimuli[2].repeatMode = 0;
  b.voltageRange = 9000000;
  b.mode = 1;
  b.useAsciiFile = true;
  b.asciiPath = "C:\\pulses.txt";
  ListModeEntry e;
  e.name = "list 1";
  e.groups.push_back({"groupA", {{1, 10}, {2, 20}}});
  b.entries.push_back(e);
  return zevawriter::stimulatorBlock(b).bytes();
}

}  // namespace fixture

namespace fixture {

Bytes analyzerSettings(std::uint16_t headerVersion) {
  zevawriter::AnalyzerSettings s;
  // Min, Max and Number chosen: positions 0, 1 and 2 of a channel's 10-byte record.
  s.choices[0] = s.choices[1] = s.choices[8] = 1;
  // Positions are ranks within the record, not byte offsets: the values start at bytes 0, 4 and 8.
  // Index 8 is Number, and writeEvents has to write the values in this order.
  s.positions[0] = 0;
  s.positions[1] = 1;
  s.positions[8] = 2;
  s.inputBufferName = "elec0001";
  s.windowChoice = 1;
  s.time1 = 2.5f;
  s.time2 = 20.0f;
  return analyzerBlock(s, headerVersion).bytes();
}

}  // namespace fixture
