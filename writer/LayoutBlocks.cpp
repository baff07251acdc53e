/*
 * Encodes the layout chunk and the stimulator block as byte sequences whose fields depend on a
 * version number. Layout records grow by adding fields at the end, so an older version is a
 * shorter prefix. The stimulator block changes in the middle as well, so its reader must know the
 * version before anything after it can be located.
 */
#include "LayoutBlocks.h"

namespace zevawriter {

namespace {

// Name fields are 257 bytes: at most 256 characters and a terminator.
constexpr std::size_t kNameField = 257;

// Both counts come from the vectors themselves. A group takes 12 bytes plus 4 per pair.
void writeGroups(ByteWriter& w, const std::vector<ListModeGroup>& groups) {
  w.u32(static_cast<std::uint32_t>(groups.size()));
  for (const ListModeGroup& g : groups) {
    w.text(g.key, 8);
    w.u32(static_cast<std::uint32_t>(g.pairs.size()));
    for (const auto& p : g.pairs) w.u16(p.first).u16(p.second);
  }
}

}  // namespace

// Versions other than 1 and 2 get the full size, matching layoutRecord, which then writes all
// fields.
std::size_t layoutRecordSize(int version) { return version == 1 ? 844 : version == 2 ? 1360 : 1368; }

ByteWriter layoutRecord(const LayoutRecord& r, int version) {
  ByteWriter w;
  w.i32(r.hwid).i32(r.subType).i32(r.gain).i32(r.lowerFrequency).i32(r.upperFrequency);  // 0..19
  w.text(r.name, kNameField);                                                            // 20
  w.text(r.decoratedName, kNameField);                                                   // 277
  // Two bytes of padding bring the next integer from 534 to the 4-byte boundary at 536; the other
  // zeros calls in this record do the same.
  w.zeros(2);                                                                            // 534
  w.i32(r.meaNumber);                                                                    // 536
  w.text(r.meaName, kNameField);                                                         // 540
  w.zeros(3);                                                                            // 797
  w.i32(r.electrodeType).i32(r.posX).i32(r.posY).i32(r.posZ);                            // 800
  w.i32(r.extendX).i32(r.extendY).i32(r.extendZ);                                        // 816
  w.i32(r.displayX).i32(r.displayY).i32(r.displayExtendX).i32(r.displayExtendY);         // 828..843
  if (version == 1) return w;
  w.text(r.altName, kNameField);        // 844
  w.text(r.amplifierName, kNameField);  // 1101
  w.zeros(2);                           // 1358
  if (version == 2) return w;
  w.i32(r.mapHWID).i32(r.mapTotal);  // 1360..1367
  return w;
}

ByteWriter layoutChunk(const LayoutChunk& c) {
  ByteWriter body;
  // An explicit count changes the count field and the chunk size, but all of c.records are still
  // written, so the two can be made to disagree.
  const int count = c.recordCount >= 0 ? c.recordCount : static_cast<int>(c.records.size());
  body.i32(c.version).i32(c.sourceType).i32(c.total).i32(c.electrodes).i32(c.analogs).i32(c.digitals);
  body.i32(c.reserved).i32(count);
  for (const LayoutRecord& r : c.records) body.append(layoutRecord(r, c.version));
  ByteWriter w;
  w.id8("LAYOUT");
  // The size follows from the count and not from the body, which is why chunk() is not used. The
  // 32 are the eight integers above: two version 3 records give 2 * 1368 + 32 = 2768.
  w.u64(layoutRecordSize(c.version) * static_cast<std::uint64_t>(count < 0 ? 0 : count) + 32);
  w.append(body);
  return w;
}

ByteWriter stimulatorBlock(const StimulatorBlock& b) {
  ByteWriter w;
  w.id8("STIMQ5").i32(b.version);
  if (b.version <= 4) {
    writeGroups(w, b.entries.empty() ? std::vector<ListModeGroup>() : b.entries.front().groups);
  } else {
    w.u32(static_cast<std::uint32_t>(b.entries.size()));
    for (const ListModeEntry& e : b.entries) {
      // The name is stored as its length and its bytes, without a terminator.
      w.u32(static_cast<std::uint32_t>(e.name.size())).raw(e.name.data(), e.name.size());
      writeGroups(w, e.groups);
    }
  }
  // The count field is independent of b.stimuli, whose elements are all written whatever it says.
  w.i32(b.stimulusCount);
  for (const Stimulus& s : b.stimuli) {
    w.i32(s.pre).i32(s.a1).i32(s.t1).i32(s.a2).i32(s.t2).i32(s.ipi).i32(s.pulseRepeat).i32(s.ibi).i32(s.burstRepeat);
    // The version 3 field stands before the two of version 2, so a stimulus takes 36 bytes in
    // version 1, 44 in version 2 and 48 from version 3.
    if (b.version >= 3) w.i32(s.repeatMode);
    if (b.version >= 2) w.i32(s.triggerType).i32(s.triggerSource);
  }
  w.i32(b.voltageRange).i32(b.voltageResolution).i32(b.currentRange).i32(b.currentResolution);
  w.u32(b.dacResolution).i32(b.dacOffset).i32(b.channelNumber).i32(b.syncNumber).i32(b.triggerNumber);
  w.i32(b.mode).u8(b.blanking ? 1 : 0);
  if (b.version >= 6) {
    w.u8(b.useAsciiFile ? 1 : 0).u32(static_cast<std::uint32_t>(b.asciiPath.size()));
    w.raw(b.asciiPath.data(), b.asciiPath.size());
  }
  if (b.version >= 7) w.u8(b.dedicatedElectrodes ? 1 : 0);
  return w;
}

}  // namespace zevawriter
