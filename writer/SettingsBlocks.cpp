/*
 * Turns plain settings structs into the bytes of settings blocks, appending field after field to a
 * ByteWriter that is returned by value. The order of the write calls is the layout, so moving one
 * call moves the fields behind it. Version tests add, drop or retype fields in the middle of a
 * block, while counts and text lengths normally come from the containers themselves. Values go out
 * unchecked, which lets a caller produce blocks that break the format.
 */
#include "SettingsBlocks.h"

namespace zevawriter {

namespace {
// The length goes first as 32 bits, then the bytes without a terminator: "Hz" becomes 2, 0, 0, 0,
// 'H', 'z'.
ByteWriter& bytes32(ByteWriter& w, const std::string& s) {
  w.i32(static_cast<std::int32_t>(s.size()));
  return w.raw(s.data(), s.size());
}
// As bytes32, but with a 16-bit length, so a text may have at most 65535 bytes.
ByteWriter& bytes16(ByteWriter& w, const std::string& s) {
  w.u16(static_cast<std::uint16_t>(s.size()));
  return w.raw(s.data(), s.size());
}
}  // namespace

ByteWriter filterBlock(const FilterSettings& s, std::uint16_t v) {
  ByteWriter w;
  w.id8("PARAMFLT").i32(s.passType);
  bytes32(w, s.filterName);
  w.i32(static_cast<std::int32_t>(s.paramNames.size()));
  for (const auto& n : s.paramNames) bytes32(w, n);
  w.i32(static_cast<std::int32_t>(s.paramUnits.size()));
  for (const auto& u : s.paramUnits) bytes32(w, u);
  w.i32(static_cast<std::int32_t>(s.paramValues.size()));
  for (float f : s.paramValues) w.f32(f);
  // Version 1 has both these lists and the coefficient part below, version 0 only the lists,
  // version 2 only the coefficient part. An empty list still writes its zero count.
  if (v <= 1) {
    w.i32(static_cast<std::int32_t>(s.obsoleteA.size()));
    for (auto x : s.obsoleteA) w.u32(x);
    w.i32(static_cast<std::int32_t>(s.obsoleteB.size()));
    for (auto x : s.obsoleteB) w.u32(x);
  }
  if (v >= 1) {
    w.i32(static_cast<std::int32_t>(s.sgCoefficients.size()));
    for (double d : s.sgCoefficients) w.f64(d);
    w.i32(s.sgLeft).i32(s.sgRight).i32(s.sgOrder);
  }
  if (v >= 3) w.f64(s.centerFrequency).f64(s.qFactor).u8(s.downsampling).i32(s.downsamplingFrequency);
  return w;
}

ByteWriter triggerRecord(const TriggerSettingsRecord& r, std::uint16_t v, bool withParameterFields,
                         std::uint32_t imageBytes) {
  ByteWriter w;
  if (v <= 2) {
    ByteWriter image;
    // Only whole words are copied: with imageBytes 56 all 14 fit, with 10 two words and two zero
    // bytes are written. The size test also keeps the image within imageBytes, so the unsigned
    // subtraction below cannot wrap.
    for (int i = 0; i < 14 && image.size() + 4 <= imageBytes; ++i) image.i32(r.fixed[i]);
    image.zeros(imageBytes - image.size());
    w.i32(static_cast<std::int32_t>(imageBytes)).append(image);
    return w;
  }
  // Built separately because its size, which depends on the texts and the version, is stored in
  // front of it.
  ByteWriter body;
  for (std::int32_t f : r.fixed) body.i32(f);
  body.u8(r.digitalTrigger).i32(r.digitalValue).i32(r.digitalType);
  bytes32(body, r.inputBufferID);
  body.i32(r.digitalMask);
  // Without these fields a version 6 record continues with trialSynchronization right after
  // digitalMask, so the version alone does not fix the layout.
  if (v >= 4 && withParameterFields) {
    body.u8(r.parameterTrigger).i32(r.unnamed21);
    bytes32(body, r.parameter);
    bytes32(body, r.parameterUnit);
  }
  if (v >= 6) body.u8(r.trialSynchronization);
  w.i32(static_cast<std::int32_t>(body.size())).append(body);
  return w;
}

ByteWriter triggerBlock(const TriggerSettingsRecord& r, std::uint16_t v, bool withParameterFields) {
  ByteWriter w;
  w.id8("PARAMTRG").append(triggerRecord(r, v, withParameterFields));
  return w;
}

ByteWriter spikeBlock(const SpikeSettings& s, std::uint16_t v) {
  ByteWriter w;
  w.id8("PARAMSPK").i32(s.detectMethod).i32(s.sortMethod).i32(s.cutOutType).f32(s.stdDevFactor);
  // Both forms take 12 bytes: the version changes type and unit of the three times but not the
  // position of what follows.
  if (v <= 6) w.f32(s.preSeconds).f32(s.postSeconds).f32(s.deadSeconds);
  else w.i32(s.pre_us).i32(s.post_us).i32(s.dead_us);
  bytes16(w, s.inputBufferID);
  w.u16(static_cast<std::uint16_t>(s.channels.size()));
  for (const auto& ch : s.channels) {
    w.u16(ch.hwid).u16(ch.group).f32(ch.level).i32(ch.slope).f32(ch.deltaV).f32(ch.slopeMin).f32(ch.slopeMax);
    w.u16(static_cast<std::uint16_t>(ch.units.size()));
    for (const auto& u : ch.units)
      w.u16(u.channel).u16(u.unit).f32(u.wndMin).f32(u.wndMax).f32(u.wndTime).i32(u.unnamed1).i32(u.unnamed2);
  }
  return w;
}

ByteWriter oldSpikeBlock(const std::vector<TriggerSettingsRecord>& records, std::uint32_t first, std::uint32_t second,
                         std::uint32_t third, std::uint16_t v, bool withParameterFields) {
  ByteWriter w;
  w.id8("PARAMSPK");
  // Version 0 is the bare tag; the records and the three values are ignored.
  if (v == 0) return w;
  w.u32(static_cast<std::uint32_t>(records.size()));
  for (const auto& r : records) w.append(triggerRecord(r, v, withParameterFields));
  w.u32(first).u32(second).u32(third);
  return w;
}

namespace {
void analyzerTables(ByteWriter& w, const AnalyzerSettings& s) {
  w.id8("FMTBLPAR").u16(static_cast<std::uint16_t>(s.sizes.size()));
  for (auto x : s.sizes) w.i32(x);
  w.id8("PSTBLPAR").u16(static_cast<std::uint16_t>(s.positions.size()));
  for (auto x : s.positions) w.i32(x);
  w.id8("PRTBLPAR").u16(static_cast<std::uint16_t>(s.params.size()));
  for (const auto& p : s.params) {
    w.f32(p.rangeMin).f32(p.rangeMax).i32(p.selected).f64(p.factor).i32(p.exponent).i32(p.unitKind);
    bytes16(w, p.name);
  }
}
void analyzerFixed(ByteWriter& w, const AnalyzerSettings& s) {
  w.i32(s.unnamed1).i32(s.analyzerType);
  // No count is written for the choices, so their number has to match the parameter table for a
  // reader to find the fields behind them.
  for (auto c : s.choices) w.i32(c);
  w.i32(s.timeWindows);
}
}  // namespace

ByteWriter analyzerBlock(const AnalyzerSettings& s, std::uint16_t v) {
  ByteWriter w;
  analyzerTables(w, s);
  if (v >= 1) {
    analyzerFixed(w, s);
    bytes16(w, s.inputBufferName);
    // The version 4 text sits between two groups of version 2 fields, hence the repeated test;
    // joining the two groups would shift the text.
    if (v >= 2) w.i32(s.unnamed2);
    if (v >= 4) bytes16(w, s.unnamedText);
    if (v >= 2) w.i32(s.windowChoice).f32(s.time1).f32(s.time2).u16(s.startTrigger).u16(s.stopTrigger);
    if (v >= 4) {
      bytes32(w, s.windowText1);
      bytes32(w, s.windowText2);
    }
    if (v >= 5) w.i32(s.unnamed3);
  }
  return w;
}

// Matches a version 1 block up to the name's length field, but takes that length from the caller
// and writes no text after it.
ByteWriter analyzerBlockEndingAtNameLength(const AnalyzerSettings& s, std::uint16_t nameLength) {
  ByteWriter w;
  analyzerTables(w, s);
  analyzerFixed(w, s);
  w.u16(nameLength);
  return w;
}

ByteWriter evokedBlock(const EvokedSettings& s) {
  ByteWriter w;
  // Stored low half first, the two 16-bit values form one little-endian 32-bit count: maxCount 5
  // with countHigh 1 reads as 65541 in full.
  w.id8("PARAMEVP").i32(s.unnamed).u16(s.maxCount).u16(s.countHigh);
  bytes32(w, s.windowText);
  bytes32(w, s.triggerBufferID);
  w.u16(s.triggerID).f32(s.startTime).f32(s.extent);
  return w;
}

namespace {
// Unlike analyzerTables, this form uses 32-bit counts and name lengths. The burst variant differs
// only in its tag and the five uncounted criteria at the end.
ByteWriter paramAnalyzer(const char* tag, const ParamAnalyzerSettings& s, bool burst) {
  ByteWriter w;
  w.id8(tag).i32(static_cast<std::int32_t>(s.params.size()));
  for (const auto& p : s.params) {
    w.f32(p.rangeMin).f32(p.rangeMax).i32(p.selected).f64(p.factor).i32(p.exponent).i32(p.unitKind);
    bytes32(w, p.name);
  }
  w.i32(static_cast<std::int32_t>(s.unitFlags.size()));
  for (auto f : s.unitFlags) w.i32(f);
  bytes32(w, s.inputBufferName);
  w.i32(s.unitSortMethod);
  if (burst)
    for (auto c : s.burstCriteria) w.i32(c);
  return w;
}
}  // namespace

ByteWriter spikeParameterBlock(const ParamAnalyzerSettings& s) { return paramAnalyzer("PARAMSPP", s, false); }
ByteWriter burstParameterBlock(const ParamAnalyzerSettings& s) { return paramAnalyzer("PARAMBSP", s, true); }

ByteWriter channelToolBlock(const ChannelToolSettings& s) {
  ByteWriter w;
  w.id8("PARAMCHT").u16(s.unnamed);
  bytes32(w, s.inputBufferName);
  bytes32(w, s.refChannelName);
  return w;
}

}  // namespace zevawriter
