/*
 * Holds the stimulator settings and decodes them from a versioned binary block. ReadProperty first
 * restores the defaults, then lets ReadBlock fill a copy, which replaces the object only when the
 * whole block was decoded. ReadBlock pulls the block through a PieceReader in file order: id,
 * version, list-mode table, stimuli with triggers, device values, then the parts added by later
 * versions. The version decides which fields are present, so sizes and order must match the format
 * exactly; one wrong size shifts everything after it.
 */
#include "layout/MMeaQ5StimulatorProperty.h"

#include <cstdint>

#include "detail/Assert.h"
#include "detail/ByteCursor.h"
#include "detail/FileIO.h"

using zeva::detail::ByteCursor;

// Eight characters plus the terminating zero; ReadBlock compares only the eight.
const char idMEAQ5STIMULATORHDR[9] = "STIMQ5  ";

CMMeaQ5StimulatorProperty CMMeaQ5StimulatorProperty::MeaQ5StimulatorProperty;

CMMeaQ5StimulatorProperty* CMMeaQ5StimulatorProperty::GetMeaQ5StimulatorProperty() { return &MeaQ5StimulatorProperty; }

CMMeaQ5StimulatorProperty::CMMeaQ5StimulatorProperty() { SetModeAndDefaults(MeaQ5StimulusMode0, true); }

CMMeaQ5StimulatorProperty::~CMMeaQ5StimulatorProperty() = default;

CMMeaQ5StimulatorProperty::CStimulus& CMMeaQ5StimulatorProperty::At(int stimulus) {
  ZEVA_ASSERT(stimulus >= 0 && stimulus < NumberOfMeaQ5Stimuli);
  return m_Stimulus[stimulus];
}
const CMMeaQ5StimulatorProperty::CStimulus& CMMeaQ5StimulatorProperty::At(int stimulus) const {
  ZEVA_ASSERT(stimulus >= 0 && stimulus < NumberOfMeaQ5Stimuli);
  return m_Stimulus[stimulus];
}
CMMeaQ5StimulatorProperty::CStimulusTrigger& CMMeaQ5StimulatorProperty::TriggerAt(int stimulus) {
  ZEVA_ASSERT(stimulus >= 0 && stimulus < NumberOfMeaQ5Stimuli);
  return m_Trigger[stimulus];
}
const CMMeaQ5StimulatorProperty::CStimulusTrigger& CMMeaQ5StimulatorProperty::TriggerAt(int stimulus) const {
  ZEVA_ASSERT(stimulus >= 0 && stimulus < NumberOfMeaQ5Stimuli);
  return m_Trigger[stimulus];
}

void CMMeaQ5StimulatorProperty::SetStimulusTrigger(int stimulus, const CStimulusTrigger* trigger) {
  ZEVA_ASSERT(trigger != nullptr);
  TriggerAt(stimulus) = *trigger;
}

void CMMeaQ5StimulatorProperty::SetModeAndDefaults(EnMeaQ5StimulusMode mode, bool reset) {
  m_iVoltageRange = 12000000;
  m_iVoltageResolution = 500;
  m_iCurrentRange = 1500000;
  m_iCurrentResolution = 50;
  m_uDacResolution = 16;
  m_iDacOffset = 0;
  m_iChannelNumber = 6;
  m_iSyncNumber = 6;
  m_iTriggerNumber = 6;
  m_Mode = mode;
  // The two phases get equal durations and opposite amplitudes, -2000000 then 2000000 in mode 0,
  // so they sum to zero.
  const int amplitude = mode == MeaQ5StimulusMode1 ? 100000 : 2000000;
  for (int i = 0; i < NumberOfMeaQ5Stimuli; ++i) {
    CStimulus& s = m_Stimulus[i];
    s.m_iPre = 0;
    s.m_iA1 = -amplitude;
    s.m_iT1 = 100;
    s.m_iA2 = amplitude;
    s.m_iT2 = 100;
    s.m_iIPI = 10000;
    s.m_iPulseRepeat = 1;
    s.m_iIBI = 3000;
    s.m_iBurstRepeat = 10;
    // Without reset, repeat modes and triggers set earlier survive a change of mode.
    if (reset) {
      s.m_RepeatMode = MeaQ5RepeatMode1;
      m_Trigger[i] = CStimulusTrigger();
    }
  }
  if (reset) {
    m_bUseAsciiFile = false;
    m_AsciiPathFileName.clear();
    m_bBlanking = true;
    m_bAPS = true;
    m_bListMode = false;
    m_bDedicatedStimulationElectrodes = true;
  }
}

namespace {

// Reads the block piece by piece: every piece is read whole into a buffer, after checking that
// the file still holds it, and decoded with a cursor. Once a piece is missing, every later
// piece fails too.
class PieceReader {
 public:
  explicit PieceReader(FILE* f) : m_file(f) {}
  // Every call reuses the one buffer and cursor, so a reference from an earlier call then refers
  // to the new piece. Take what is needed from a piece before asking for the next.
  ByteCursor& next(std::uint64_t n) {
    if (!m_ok || !zeva::detail::readBlock(m_file, n, m_buffer)) {
      m_ok = false;
      m_buffer.clear();
    }
    m_cursor = ByteCursor(m_buffer.data(), m_buffer.size());
    // Needed for pieces of length 0, where an empty cursor alone would not show that an earlier
    // read failed.
    if (!m_ok) m_cursor.fail();
    return m_cursor;
  }
  // A signed 32-bit count; a negative one fails the read.
  std::uint32_t count() {
    const std::int32_t n = next(4).i32();
    if (n < 0) m_ok = false;
    return m_ok ? static_cast<std::uint32_t>(n) : 0;
  }
  bool ok() const { return m_ok; }

 private:
  FILE* m_file;
  std::vector<unsigned char> m_buffer;
  ByteCursor m_cursor;
  bool m_ok = true;
};

// Groups of a list-mode entry: a key of up to 8 characters, then its pairs.
bool ReadGroups(PieceReader& in, CMMeaQ5StimulatorProperty::ListModeGroups& groups) {
  const std::uint32_t groupCount = in.count();
  for (std::uint32_t g = 0; g < groupCount && in.ok(); ++g) {
    // Eight bytes of key and four of pair count. Both are copied out before the pairs overwrite
    // the buffer.
    ByteCursor& head = in.next(12);
    const std::string key = head.text(8);
    const std::uint32_t pairCount = head.u32();
    if (!head.ok()) return false;
    // A pair is two 16-bit values. The product is formed in 64 bits because a count of 1073741824
    // times 4 would wrap to 0 in 32 bits.
    ByteCursor& pairs = in.next(static_cast<std::uint64_t>(pairCount) * 4);
    std::map<unsigned short, unsigned short> group;
    for (std::uint32_t p = 0; p < pairCount && pairs.ok(); ++p) {
      // The key is read in a statement of its own, since it precedes the value in the file and a
      // combined expression would not keep that order. A repeated key takes the last value.
      const unsigned short k = pairs.u16();
      group[k] = pairs.u16();
    }
    if (!pairs.ok()) return false;
    groups[key] = std::move(group);
  }
  return in.ok();
}

bool Flag(ByteCursor& c) { return c.u8() != 0; }

}  // namespace

bool CMMeaQ5StimulatorProperty::ReadProperty(FILE* pFile) {
  // APS and list mode are not part of the block, so after a successful read they hold the values
  // set here.
  SetModeAndDefaults(MeaQ5StimulusMode0, true);
  // Decoded into a copy, so that a damaged block leaves the defaults in place.
  CMMeaQ5StimulatorProperty read(*this);
  if (!read.ReadBlock(pFile)) return false;
  *this = read;
  return true;
}

bool CMMeaQ5StimulatorProperty::ReadBlock(FILE* pFile) {
  PieceReader in(pFile);
  ByteCursor& id = in.next(8);
  for (int i = 0; i < 8; ++i)
    if (!id.ok() || static_cast<char>(id.u8()) != idMEAQ5STIMULATORHDR[i]) return false;

  const std::int32_t version = in.next(4).i32();
  // There is no upper limit: a version above 7 is decoded like version 7.
  if (!in.ok() || version < 1) return false;

  m_ListModeEntries.clear();
  // Up to version 4 the block holds one set of groups without a name, stored as a single entry
  // "new". Later versions hold a counted list of named entries.
  if (version <= 4) {
    ListModeGroups groups;
    if (!ReadGroups(in, groups)) return false;
    m_ListModeEntries.emplace_back("new", std::move(groups));
  } else {
    const std::uint32_t entryCount = in.count();
    for (std::uint32_t e = 0; e < entryCount && in.ok(); ++e) {
      const std::uint32_t nameLength = in.count();
      ByteCursor& nameBytes = in.next(nameLength);
      const unsigned char* p = nameBytes.view(nameLength);
      // The name is copied here because ReadGroups reuses the buffer that p points into.
      std::string name = p ? std::string(reinterpret_cast<const char*>(p), nameLength) : std::string();
      ListModeGroups groups;
      if (!in.ok() || !ReadGroups(in, groups)) return false;
      m_ListModeEntries.emplace_back(std::move(name), std::move(groups));
    }
    if (!in.ok()) return false;
  }

  if (in.next(4).i32() != NumberOfMeaQ5Stimuli || !in.ok()) return false;

  // Nine 32-bit values make 36 bytes; the repeat mode adds 4 and the trigger 8. That gives 36
  // bytes for version 1, 44 for version 2 and 48 from version 3 on.
  const std::uint64_t stimulusSize = 36 + (version >= 3 ? 4 : 0) + (version >= 2 ? 8 : 0);
  for (int i = 0; i < NumberOfMeaQ5Stimuli; ++i) {
    ByteCursor& c = in.next(stimulusSize);
    CStimulus& s = m_Stimulus[i];
    s.m_iPre = c.i32();
    s.m_iA1 = c.i32();
    s.m_iT1 = c.i32();
    s.m_iA2 = c.i32();
    s.m_iT2 = c.i32();
    s.m_iIPI = c.i32();
    s.m_iPulseRepeat = c.i32();
    s.m_iIBI = c.i32();
    s.m_iBurstRepeat = c.i32();
    s.m_RepeatMode = version >= 3 ? static_cast<EnMeaQ5RepeatMode>(c.i32()) : MeaQ5RepeatMode1;
    CStimulusTrigger& t = m_Trigger[i];
    if (version >= 2) {
      t.m_Type = static_cast<EnTriggerType>(c.i32());
      t.m_iSource = c.i32();
      // Version 2 blocks numbered the sources of this trigger type from 1; they are 17 to 32 now.
      if (version == 2 && t.m_Type == TriggerType1 && t.m_iSource >= 1 && t.m_iSource <= 16) t.m_iSource += 16;
    } else {
      // Version 1 stores no triggers; the source becomes -1, not the -2 of a default trigger.
      t = CStimulusTrigger(TriggerType0, -1);
    }
    if (!c.ok()) return false;
  }

  // Ten 32-bit values and one flag byte.
  ByteCursor& device = in.next(41);
  m_iVoltageRange = device.i32();
  m_iVoltageResolution = device.i32();
  m_iCurrentRange = device.i32();
  m_iCurrentResolution = device.i32();
  m_uDacResolution = device.u32();
  m_iDacOffset = device.i32();
  m_iChannelNumber = device.i32();
  m_iSyncNumber = device.i32();
  m_iTriggerNumber = device.i32();
  m_Mode = static_cast<EnMeaQ5StimulusMode>(device.i32());
  m_bBlanking = Flag(device);
  if (!device.ok()) return false;

  // Blocks before version 6 carry no ASCII-file settings and end up with these values.
  m_bUseAsciiFile = false;
  m_AsciiPathFileName.clear();
  if (version >= 6) {
    ByteCursor& c = in.next(5);
    m_bUseAsciiFile = Flag(c);
    const std::uint32_t pathLength = c.u32();
    if (!c.ok()) return false;
    ByteCursor& path = in.next(pathLength);
    const unsigned char* p = path.view(pathLength);
    // A missing view is an error only when the path has a length; an empty path is valid.
    if (!p && pathLength != 0) return false;
    if (p) m_AsciiPathFileName.assign(reinterpret_cast<const char*>(p), pathLength);
  }

  // Blocks before version 7 yield false, although the default of a fresh object is true.
  m_bDedicatedStimulationElectrodes = false;
  if (version >= 7) {
    ByteCursor& c = in.next(1);
    m_bDedicatedStimulationElectrodes = Flag(c);
    if (!c.ok()) return false;
  }
  return in.ok();
}
