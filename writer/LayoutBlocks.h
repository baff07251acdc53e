// Encoders for the recording setup blocks of a data file: the layout chunk (versions 1 to 3)
// and the stimulator block (versions 1 to 7). Every byte is placed from the format's field
// tables; nothing here uses the library's records.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ByteWriter.h"

namespace zevawriter {

// One channel record of the layout chunk, with the defaults of a new record.
struct LayoutRecord {
  int hwid = -1;
  int subType = -1;
  int gain = -1;
  int lowerFrequency = 0;
  int upperFrequency = 50000000;
  std::string name;
  std::string decoratedName;
  int meaNumber = -1;
  std::string meaName;
  int electrodeType = 0;
  int posX = 0, posY = 0, posZ = 0;
  int extendX = 1000, extendY = 1000, extendZ = 1000;
  int displayX = 0, displayY = 0;
  int displayExtendX = 100, displayExtendY = 100;
  std::string altName;        // from version 2
  std::string amplifierName;  // from version 2
  int mapHWID = -1;           // from version 3
  int mapTotal = 0;           // from version 3
};

// Stored size of one record: 844 bytes (version 1), 1360 (version 2), 1368 (version 3).
std::size_t layoutRecordSize(int version);

// The stored image of one record for a chunk version (1 to 3).
ByteWriter layoutRecord(const LayoutRecord& record, int version);

struct LayoutChunk {
  int version = 3;
  int sourceType = 3;
  int total = 0;
  int electrodes = 0;
  int analogs = 0;
  int digitals = 0;
  int reserved = 0;
  std::vector<LayoutRecord> records;
  // The record count field; -1 writes the number of records.
  int recordCount = -1;
};

// "LAYOUT  ", the size of the rest (record size × count + 32), the fields and the records.
ByteWriter layoutChunk(const LayoutChunk& chunk);

struct Stimulus {
  int pre = 0, a1 = 0, t1 = 0, a2 = 0, t2 = 0, ipi = 0, pulseRepeat = 0, ibi = 0, burstRepeat = 0;
  int repeatMode = 1;      // from version 3
  int triggerType = 0;     // from version 2
  int triggerSource = -2;  // from version 2
};

struct ListModeGroup {
  std::string key;  // written into 8 bytes, NUL-padded (8 characters leave no terminator)
  std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;
};

struct ListModeEntry {
  std::string name;  // from version 5
  std::vector<ListModeGroup> groups;
};

struct StimulatorBlock {
  int version = 7;
  // Up to version 4 only the groups of the first entry are written (none without an entry).
  std::vector<ListModeEntry> entries;
  int stimulusCount = 3;
  std::vector<Stimulus> stimuli = std::vector<Stimulus>(3);
  int voltageRange = 12000000, voltageResolution = 500, currentRange = 1500000, currentResolution = 50;
  std::uint32_t dacResolution = 16;
  int dacOffset = 0, channelNumber = 6, syncNumber = 6, triggerNumber = 6;
  int mode = 0;
  bool blanking = true;
  bool useAsciiFile = false;        // from version 6
  std::string asciiPath;            // from version 6
  bool dedicatedElectrodes = true;  // from version 7
};

// "STIMQ5  ", the version (no size field) and the fields of that version.
ByteWriter stimulatorBlock(const StimulatorBlock& block);

}  // namespace zevawriter
