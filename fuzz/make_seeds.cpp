// Writes the seed corpora of the fuzz targets into a folder, one sub-folder per target:
//   make_seeds OUT
// Every seed is assembled by the recording writer (recordings, settings blocks, index chunks)
// or is a small layout definition text, so that no binary file needs to be kept.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "SeedRecordings.h"

namespace zw = zevawriter;
using zevaseeds::Bytes;

namespace {

// Makes the target's folder on first use; one that already exists is no error. A failed write
// comes back as false, while a folder that cannot be created throws, which nothing here catches.
bool put(const std::string& dir, const std::string& name, const Bytes& bytes) {
  boost::filesystem::create_directories(dir);
  return zw::writeBytes(dir + "/" + name, bytes);
}

// The bytes of the text alone, with no terminating null.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Selector byte, 16-bit version, block.
Bytes settingsSeed(int reader, std::uint16_t version, const Bytes& block) {
  // Low byte first, as the settings target puts it together: version 5 gives the bytes 5, 0. The
  // target takes the reader modulo 12, so numbers 0 to 11 select themselves.
  Bytes b{static_cast<unsigned char>(reader), static_cast<unsigned char>(version & 0xff),
          static_cast<unsigned char>(version >> 8)};
  b.insert(b.end(), block.begin(), block.end());
  return b;
}

// A block without its 8-byte module tag (the readers start after it).
Bytes untagged(const zw::ByteWriter& w, bool tagged = true) {
  const Bytes& b = w.bytes();
  // A block shorter than the tag is returned whole, as is one passed with tagged false.
  return tagged && b.size() >= 8 ? Bytes(b.begin() + 8, b.end()) : b;
}

}  // namespace

// The exit status is 2 for a wrong argument count, 1 when a write failed and 0 otherwise. A failed
// write only clears ok, and &= still calls put, so the remaining seeds are written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds OUT\n");
    return 2;
  }
  const std::string out = argv[1];
  bool ok = true;

  // Data files.
  const std::vector<zevaseeds::Seed> recs = zevaseeds::recordings();
  for (const auto& s : recs) ok &= put(out + "/open", s.name, s.bytes);

  // Pairs to merge: the two parts of a recording that a merge joins (the second one later).
  for (int v : {5, 11}) {
    zw::SynthOptions o = zevaseeds::smallSynth(v, false);
    const Bytes a = zw::Synth(o).build();
    // 60 s in nanoseconds. The first part is already built, so only the second one moves; its
    // header is changed before build() for the same reason.
    o.startTime += 60ull * 1000000000ull;
    zw::Synth second(o);
    second.description().header.startPressed += 60ull * 1000000000ull;
    const Bytes b = second.build();
    Bytes pair(4);
    const std::uint32_t split = static_cast<std::uint32_t>(a.size());
    // Least significant byte first: a size of 0x1234 gives 34 12 00 00. The merge target reduces
    // the value modulo the length of both parts plus one, so the size of the first part passes
    // unchanged and the cut falls exactly between the two.
    for (int i = 0; i < 4; ++i) pair[i] = static_cast<unsigned char>(split >> (8 * i));
    pair.insert(pair.end(), a.begin(), a.end());
    pair.insert(pair.end(), b.begin(), b.end());
    ok &= put(out + "/merge", "pair-v" + std::to_string(v), pair);
  }

  // Settings blocks, by reader (see fuzz_settings.cpp).
  const std::string st = out + "/settings";
  for (std::uint16_t v : {0, 1, 2, 3})
    ok &=
        put(st, "filter-" + std::to_string(v), settingsSeed(0, v, untagged(zw::filterBlock(zw::FilterSettings(), v))));
  for (std::uint16_t v : {2, 4, 6}) {
    // The record goes in whole, without untagged(). Even versions also clear bit 0 of the first
    // version byte, so the target runs these with lSoftwareVersionMajor set to (2 << 16) | 5.
    ok &= put(st, "trigger-" + std::to_string(v),
              settingsSeed(1, v, zw::triggerRecord(zw::TriggerSettingsRecord(), v, true).bytes()));
    ok &= put(st, "oldspike-" + std::to_string(v),
              settingsSeed(2, v, untagged(zw::oldSpikeBlock({zw::TriggerSettingsRecord()}, 1, 2, 3, v, true))));
  }
  {
    zw::SpikeSettings ss;
    zw::SpikeChannel ch;
    ch.units.push_back(zw::SpikeUnit());
    // Copies the channel, so its unit has to be added first.
    ss.channels = {ch};
    for (std::uint16_t v : {5, 6, 8})
      ok &= put(st, "spike-" + std::to_string(v), settingsSeed(3, v, untagged(zw::spikeBlock(ss, v))));
  }
  {
    zw::AnalyzerSettings as;
    as.choices[0] = as.choices[3] = 1;
    for (std::uint16_t v : {0, 1, 2, 4, 5})
      ok &= put(st, "analyzer-" + std::to_string(v), settingsSeed(4, v, zw::analyzerBlock(as, v).bytes()));
  }
  ok &= put(st, "evoked", settingsSeed(5, 5, untagged(zw::evokedBlock(zw::EvokedSettings()))));
  {
    zw::ParamAnalyzerSettings pa;
    pa.params.resize(3);
    pa.unitFlags = {1, 1, 0};
    pa.inputBufferName = "spks0001";
    // The target does not pass the version to readers 6, 7 and 8.
    ok &= put(st, "spkparam", settingsSeed(6, 2, untagged(zw::spikeParameterBlock(pa))));
    ok &= put(st, "bstparam", settingsSeed(7, 1, untagged(zw::burstParameterBlock(pa))));
  }
  {
    zw::ChannelToolSettings cs;
    cs.inputBufferName = "elec0001";
    cs.refChannelName = "12";
    ok &= put(st, "chat", settingsSeed(8, 1, untagged(zw::channelToolBlock(cs))));
  }

  // Layout definition files.
  const std::string lf = out + "/layoutfile";
  // Each layout text is read by all the layout readers in the target, so it also serves as a file
  // of the wrong kind for the others.
  ok &= put(lf, "mea-v1",
            text("ZEV MEA Layout\nVersion: 1\nName: MEA60\nAvailOffsets: 0 64\nLayout:\nHWID Name Type X Y Z\n"
                 "5 47 AS 3000 6000 0 1000 1000 1000 300 600 100 100\n"
                 "6 48 S 3000 7000 0 1000 1000 1000 300 700 100 100\n"));
  ok &= put(lf, "mea-v2",
            text("ZEV MEA Layout\nVersion: 2\nName: MEA60\nLayout:\ntitles\n"
                 "5 47 G8 A 3000 6000 0 1000 1000 1000 300 600 100 100\n"));
  ok &= put(lf, "amplifier",
            text("ZEV Amplifier Layout\nVersion: 1\nName: AMP64\nAvailOffsets: 0 64\nLayout:\n"
                 "HWID Type Gain Low High\n0 E 1100 1 3000\n1 A 1 0 50000000\n"));
  ok &= put(lf, "hardware",
            text("ZEV Hardware Layout\nVersion: 2\nName: HW64\nStdMeaLayouts: 1\nLayoutConfig: 1:2 3:4\n"
                 "Layout:\nHWID Type Gain Low High Name Map Total\n0 E 1000 1 3000 E1 5 0\n"
                 "1 E 1000 1 3000 E2 6 64\n63 D 1 0 50000000 DIG 9 0\n"));

  // Index files of the recording that fuzz_index reads them with.
  {
    const std::string ix = out + "/index";
    // The same options as the fixture of the index target, so that offsets and times refer to the
    // data file it writes.
    zw::Synth synth(zevaseeds::indexFixtureOptions());
    const zw::Recording r = synth.recording();
    const zw::FileOffsets off = r.offsets();
    std::vector<zw::IndexEntry> entries;
    for (std::size_t i = 0; i < off.chunks.size(); i += 7) {
      // Takes the chunks as one per stream for each block: with 3 streams, chunk 7 falls in block
      // 2. Chunks past the last block use that block's time.
      const auto& b = synth.blocks()[std::min(i / r.streams.size(), synth.blocks().size() - 1)];
      entries.push_back({b.from, off.chunks[i]});
    }
    std::vector<zw::IndexSweep> sweeps;
    for (const auto& s : synth.sweeps()) sweeps.push_back({s.from, s.to});
    ok &= put(ix, "full",
              zw::indexBlocks("data.zev", static_cast<std::uint32_t>(r.streams.size()), entries, sweeps).bytes());
    // Still holds one entry, the first chunk, beside the sweeps.
    ok &= put(ix, "sweeps-only", zw::indexBlocks("data.zev", 2, {entries.front()}, sweeps).bytes());
  }

  if (!ok) {
    std::fprintf(stderr, "make_seeds: could not write every seed into %s\n", out.c_str());
    return 1;
  }
  return 0;
}
