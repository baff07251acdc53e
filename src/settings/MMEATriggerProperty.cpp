/*
 * Decodes stored trigger records into objects, in one of two layouts chosen by the header version.
 * The public ReadTriggerFormatInfo forms all end in read(), which works on a ByteCursor and moves
 * the caller's pointer only when a whole record was decoded. ReadSpikeFormatInfoInBlock reads a
 * counted list by calling read() for each entry, then takes three time values that follow the
 * list. Both layouts share fourteen leading integers, which fixedField() reaches by index for
 * reading and for assignment. A failed read can leave fields already overwritten, so the result
 * has to be tested before the object is used.
 */
#include "settings/MMEATriggerProperty.h"

#include <vector>

#include "detail/Assert.h"
#include "settings/detail/SettingsRead.h"
#include "stream/ZEVAStreamFile.h"

using zeva::detail::ByteCursor;

// These values show through after reading an old record that is too short for all fourteen leading
// fields. The stream id 65535 matches none of the kinds 0 to 2 that read() translates into an
// input buffer id.
CMMEATriggerProperty::CMMEATriggerProperty()
    : m_iDeadTime(2),
      m_iUnnamed2(0),
      m_iWindowStart(1),
      m_iWindowEnd(3),
      m_iLevel(-1200),
      m_iLevel2(-1200),
      m_iSlope(1),
      m_iChannel(0),
      m_iTriggeredStreamId(65535),
      m_iUnnamed10(2),
      m_iUnnamed11(1),
      m_iUnnamed12(0),
      m_iUnnamed13(0),
      m_iUnnamed14(0),
      m_bDigitalTrigger(false),
      m_iDigitalTriggerValue(1),
      m_iDigitalTriggerType(1),
      m_iDigitalTriggerMask(1),
      m_bParameterTrigger(false),
      m_iUnnamed21(-1),
      m_bTrialSynchronization(false) {}

CMMEATriggerProperty::~CMMEATriggerProperty() = default;

// Index 0 to 13 stands for field 1 to 14 in stored order, so changing the order of this array
// changes how files are decoded. The index is not checked.
int* CMMEATriggerProperty::fixedField(int i) {
  int* const f[14] = {&m_iDeadTime,  &m_iUnnamed2,  &m_iWindowStart, &m_iWindowEnd,         &m_iLevel,
                      &m_iLevel2,    &m_iSlope,     &m_iChannel,     &m_iTriggeredStreamId, &m_iUnnamed10,
                      &m_iUnnamed11, &m_iUnnamed12, &m_iUnnamed13,   &m_iUnnamed14};
  return f[i];
}

CMMEATriggerProperty& CMMEATriggerProperty::operator=(const CMMEATriggerProperty& src) {
  if (this == &src) return *this;
  // fixedField() is not const, hence the cast; the source is only read through it.
  CMMEATriggerProperty& s = const_cast<CMMEATriggerProperty&>(src);
  for (int i = 0; i < 14; ++i) *fixedField(i) = *s.fixedField(i);
  m_bDigitalTrigger = src.m_bDigitalTrigger;
  m_iDigitalTriggerValue = src.m_iDigitalTriggerValue;
  m_iDigitalTriggerType = src.m_iDigitalTriggerType;
  m_strInputBufferID = src.m_strInputBufferID;
  m_iDigitalTriggerMask = src.m_iDigitalTriggerMask;
  m_bParameterTrigger = src.m_bParameterTrigger;
  m_iUnnamed21 = src.m_iUnnamed21;
  m_bTrialSynchronization = src.m_bTrialSynchronization;
  m_strParameter = src.m_strParameter;
  m_strParameterUnit = src.m_strParameterUnit;
  return *this;
}

// The copy is allocated with new and belongs to the caller.
CMCloneObject* CMMEATriggerProperty::Clone() {
  CMMEATriggerProperty* p = new CMMEATriggerProperty;
  *p = *this;
  return p;
}

// This is the one form that asks read() to assert a nonzero software version, and it has no end
// bound, so the caller must know that a complete record lies at *ppData.
bool CMMEATriggerProperty::ReadTriggerFormatInfo(char** ppData, unsigned short wHeaderVersion) {
  return read(ppData, zeva::detail::NoBlockEnd(), wHeaderVersion, true, lSoftwareVersionMajor);
}

// The bounded form serves the stream's settings: a stream exists only in an opened file, so
// the version words are those of that file, which may well both be 0.
bool CMMEATriggerProperty::ReadTriggerFormatInfo(char** ppData, const char* pEnd, unsigned short wHeaderVersion) {
  return read(ppData, pEnd, wHeaderVersion, false, lSoftwareVersionMajor);
}

bool CMMEATriggerProperty::ReadTriggerFormatInfo(char** ppData, const char* pEnd, unsigned short wHeaderVersion,
                                                 long lSoftwareMajor) {
  return read(ppData, pEnd, wHeaderVersion, false, lSoftwareMajor);
}

bool CMMEATriggerProperty::read(char** ppData, const char* pEnd, unsigned short wHeaderVersion, bool bCheckVersion,
                                long lSoftwareMajor) {
  // The cursor advances on its own, so every false return below leaves *ppData at the start of the
  // record.
  ByteCursor c(*ppData, pEnd);
  if (wHeaderVersion <= 2) {
    // The record image as the application kept it: fields 1 to 14 lead it as 32-bit words.
    const std::int32_t n = c.i32();
    // The sign is tested before the cast, because -1 as size_t would become a huge length.
    if (!c.ok() || n < 0 || !c.has(static_cast<std::size_t>(n))) return false;
    ByteCursor image(c.view(static_cast<std::size_t>(n)), static_cast<std::size_t>(n));
    // A short image fills only the leading fields: 30 bytes hold seven whole words, so fields 1 to
    // 7 are set and 8 to 14 keep their earlier values.
    for (int i = 0; i < 14 && image.has(4); ++i) *fixedField(i) = image.i32();
    if (bCheckVersion) ZEVA_ASSERT(lSoftwareVersionMajor != 0 || lSoftwareVersionMinor != 0);
    m_bDigitalTrigger = false;
    m_iDigitalTriggerValue = 0;
    m_iDigitalTriggerType = 1;
    m_iDigitalTriggerMask = 65535;
    // Old records carry no buffer id, so it is derived from the stream kind. With another kind the
    // text stays as it was, which matters when an object is reused.
    switch (m_iTriggeredStreamId) {
      case 0: m_strInputBufferID = "elec0001"; break;
      case 1: m_strInputBufferID = "anlg0001"; break;
      case 2: m_strInputBufferID = "digi0001"; break;
      default: break;
    }
    m_bParameterTrigger = false;
    m_iUnnamed21 = -1;
    m_strParameter.clear();
    m_strParameterUnit.clear();
    m_bTrialSynchronization = false;
    zeva::detail::Advance(ppData, c);
    return true;
  }

  c.i32();  // byte count of the record, not needed
  for (int i = 0; i < 14; ++i) *fixedField(i) = c.i32();
  m_bDigitalTrigger = c.u8() != 0;
  m_iDigitalTriggerValue = c.i32();
  m_iDigitalTriggerType = c.i32();
  m_strInputBufferID = zeva::detail::CountedText32(c);
  m_iDigitalTriggerMask = c.i32();
  // Tested before the version-dependent tail, so that a record cut short here is refused before
  // optional fields are looked at.
  if (!c.ok()) return false;
  if (bCheckVersion) ZEVA_ASSERT(lSoftwareVersionMajor != 0 || lSoftwareVersionMinor != 0);

  // The application keeps the major number in the upper half of the version word.
  const int major = static_cast<int>(lSoftwareMajor >> 16);
  // Both conditions must hold for these fields to be present. A version word of 0x00030001 shifts
  // down to 3 and passes, 0x0002FFFF gives 2 and does not. A wrong choice here would shift the
  // reading of all that follows.
  if (wHeaderVersion >= 4 && major >= 3) {
    m_bParameterTrigger = c.u8() != 0;
    m_iUnnamed21 = c.i32();
    m_strParameter = zeva::detail::CountedText32(c);
    m_strParameterUnit = zeva::detail::CountedText32(c);
  } else {
    // Reset explicitly, so a reused object does not keep the parameter settings of an earlier
    // record.
    m_bParameterTrigger = false;
    m_iUnnamed21 = -1;
    m_strParameter.clear();
    m_strParameterUnit.clear();
  }
  m_bTrialSynchronization = wHeaderVersion >= 6 ? c.u8() != 0 : false;
  if (!c.ok()) return false;
  zeva::detail::Advance(ppData, c);
  return true;
}

bool CMMEATriggerProperty::ReadSpikeFormatInfo(char** ppData, unsigned int dwLength, unsigned short wHeaderVersion,
                                               void* pTriggers, unsigned int* pdwFirst, unsigned int* pdwSecond,
                                               unsigned int* pdwThird) {
  return ReadSpikeFormatInfoInBlock(ppData, zeva::detail::BlockEnd(*ppData, dwLength), wHeaderVersion, pTriggers,
                                    pdwFirst, pdwSecond, pdwThird);
}

// pTriggers must really point to a vector of that type, as the cast cannot check it. The caller
// owns the records, also after a false return, when the list may be partly filled. Header version
// 0 reads nothing and leaves the list and *ppData alone.
bool CMMEATriggerProperty::ReadSpikeFormatInfoInBlock(char** ppData, const char* pEnd, unsigned short wHeaderVersion,
                                                      void* pTriggers, unsigned int* pdwFirst, unsigned int* pdwSecond,
                                                      unsigned int* pdwThird) {
  auto& triggers = *static_cast<std::vector<CMMEATriggerProperty*>*>(pTriggers);
  if (wHeaderVersion != 0) {
    ByteCursor c(*ppData, pEnd);
    const std::uint32_t dwSize = c.u32();
    // No more than 128 records exist; a larger count is damage. Each record needs at least
    // its 4-byte length.
    if (!c.ok() || dwSize > 128 || !c.fits(dwSize, 4)) return false;
    // Earlier records are destroyed here, so pointers to them become invalid. The new entries
    // start as null, which lets the caller delete the whole list even if reading stops halfway.
    for (CMMEATriggerProperty* p : triggers) delete p;
    triggers.assign(dwSize, nullptr);
    char* p = const_cast<char*>(reinterpret_cast<const char*>(c.pos()));
    for (std::uint32_t i = 0; i < dwSize; ++i) {
      triggers[i] = new CMMEATriggerProperty;
      if (!triggers[i]->read(&p, pEnd, wHeaderVersion, false, lSoftwareVersionMajor)) {
        *ppData = p;
        return false;
      }
    }
    c = ByteCursor(p, pEnd);
    *pdwFirst = c.u32();
    *pdwSecond = c.u32();
    *pdwThird = c.u32();
    zeva::detail::Advance(ppData, c);
    if (!c.ok()) return false;
    // Version 3 takes the times from the first record instead, after the stored ones were read
    // past. Dead time 2 and window 1 to 3 give 2000000, 1000000 and (3 - 1) * 1000000 = 2000000.
    if (wHeaderVersion == 3 && dwSize > 0) {
      const CMMEATriggerProperty& t = *triggers[0];
      *pdwFirst = static_cast<unsigned int>(t.m_iDeadTime) * 1000000u;
      *pdwSecond = static_cast<unsigned int>(t.m_iWindowStart) * 1000000u;
      *pdwThird = (static_cast<unsigned int>(t.m_iWindowEnd) - static_cast<unsigned int>(t.m_iWindowStart)) * 1000000u;
    }
  }
  // This also runs for version 0, where nothing was read, so the caller must have initialised
  // *pdwSecond. A value of 100000000 stays, 100000001 becomes 1000000.
  if (wHeaderVersion <= 2 && *pdwSecond > 100000000u) *pdwSecond = 1000000u;
  return true;
}
