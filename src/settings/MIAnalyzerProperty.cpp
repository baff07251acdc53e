/*
 * Decides which analyzer parameters an event record holds, how many bytes each takes and how it is
 * described for display. Reading a block fills the size, position and description tables, then the
 * choices and the time window, and normally ends in SetTables. That step derives the selection
 * flags and positions again from the choices, so the choices have the last word over what the
 * file's tables said. The tables share one index, the choice number.
 */
#include "settings/MIAnalyzerProperty.h"

#include <algorithm>
#include <climits>

#include "settings/FloatRound.h"
#include "settings/detail/SettingsRead.h"

using zeva::detail::ByteCursor;

namespace {
// These widths match the fields that CMGenericParameterEventDataIterator::SetData writes. The last
// choice takes no bytes.
const int kDefaultSizes[AN_NCHOICES] = {4, 4, 8, 8, 4, 8, 4, 4, 2, 4, 4, 4, 4, 4, 0};

// Reads "uint16 count, then count entries" tables; a count above the table size fails.
bool tableCount(ByteCursor& c, unsigned& n, std::size_t entrySize) {
  n = c.u16();
  // The destination tables have a fixed length, so the count must be checked before the first
  // entry is stored: 15 passes, 16 fails.
  if (!c.ok() || n > AN_NCHOICES || !c.fits(n, entrySize)) {
    c.fail();
    return false;
  }
  return true;
}
}  // namespace

CMIAnalyzerProperty::CMIAnalyzerProperty()
    : m_iUnnamed1(-1), m_iAnalyzerType(1), m_iNumTimeWindows(1), m_iUnnamed2(0), m_iUnnamed3(0) {
  for (int i = 0; i < AN_NCHOICES; ++i) {
    m_arrChoices[i] = 0;
    m_arrSizes[i] = kDefaultSizes[i];
  }
}

CMIAnalyzerProperty::~CMIAnalyzerProperty() = default;

CMIAnalyzerProperty& CMIAnalyzerProperty::operator=(const CMIAnalyzerProperty& src) {
  if (this == &src) return *this;
  m_iUnnamed1 = src.m_iUnnamed1;
  m_iAnalyzerType = src.m_iAnalyzerType;
  for (int i = 0; i < AN_NCHOICES; ++i) m_arrChoices[i] = src.m_arrChoices[i];
  m_iNumTimeWindows = src.m_iNumTimeWindows;
  m_strInputBufferName = src.m_strInputBufferName;
  m_iUnnamed2 = src.m_iUnnamed2;
  m_strUnnamedText = src.m_strUnnamedText;
  m_iUnnamed3 = src.m_iUnnamed3;
  return *this;
}

CMCloneObject* CMIAnalyzerProperty::Clone() {
  // Since the assignment leaves out the sizes, a clone has the default sizes from the constructor,
  // even if the source read others from a file.
  CMIAnalyzerProperty* p = new CMIAnalyzerProperty;
  *p = *this;
  return p;
}

float CMIAnalyzerProperty::GetRealWorldData(unsigned short wValue, unsigned short wADZero, double dUnitsPerAD) const {
  // Both operands are widened to int, so a value below the zero level gives a negative result.
  const int diff = static_cast<int>(wValue) - static_cast<int>(wADZero);
  return static_cast<float>(diff * dUnitsPerAD);
}

int CMIAnalyzerProperty::GetChannelSize() {
  // The sizes come from the file: summed wide and held to the range of the result, so that
  // damaged sizes cannot overflow.
  long long sum = 0;
  // Only the value 1 counts as chosen, the same test as in SetTables.
  for (int i = 0; i < AN_NCHOICES; ++i)
    if (m_arrChoices[i] == 1) sum += m_arrSizes[i];
  return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, sum)));
}

// Both output tables need AN_NCHOICES entries, since the last loop writes every one of them.
void CMIAnalyzerProperty::SetTables(unsigned short wADBits, unsigned short wADZero, double dUnitsPerAD, int* pPositions,
                                    AnalyzerParams* pParams) const {
  // The highest raw value: 12 bits give 4095. From 16 bits on it is held at 0xFFFF, which also
  // keeps the shift within its valid range.
  const unsigned short wMax = wADBits >= 16 ? 0xFFFF : static_cast<unsigned short>((1u << wADBits) - 1u);
  // The range limits are the two ends of the raw scale, multiplied by a million to suit the
  // exponent -6 used for them below.
  const float r0 = FloatRound(GetRealWorldData(0, wADZero, dUnitsPerAD)) * 1000000.0f;
  const float rM = FloatRound(GetRealWorldData(wMax, wADZero, dUnitsPerAD)) * 1000000.0f;

  auto set = [&](int i, int exponent, double factor, int unit, float lo, float hi) {
    pParams[i].m_iExponent = exponent;
    pParams[i].m_dFactor = factor;
    pParams[i].m_UnitType.SetUnitType(unit);
    pParams[i].m_fRangeMin = lo;
    pParams[i].m_fRangeMax = hi;
  };
  set(0, -6, 1.0, 0, r0, rM);
  set(1, -6, 1.0, 0, r0, rM);
  // Only analyzer type 1 has a full table; other types keep choices 0 and 1 as set above.
  if (m_iAnalyzerType == 1) {
    static const char* const kNames[14] = {"Min",   "Max",           "T-Min",         "T-Max",       "Height",
                                           "Width", "Ampl.",         "Area",          "Number",      "Rate",
                                           "Slope", "Slope 10%-90%", "Slope 20%-80%", "Slope 30%-70"};
    set(2, -3, 1000.0, 3, 0.0f, 1000.0f);
    set(3, -3, 1000.0, 3, 0.0f, 1000.0f);
    set(4, -6, 1.0, 0, 0.0f, rM);
    set(5, -3, 1000.0, 3, 0.0f, 1000.0f);
    set(6, -6, 1.0, 0, r0, rM);
    set(7, -6, 1000000.0, 4, 0.0f, 1000.0f);
    set(8, 0, 1.0, 6, 0.0f, 100.0f);
    set(9, 0, 1.0, 5, 0.0f, 100.0f);
    for (int i = 10; i <= 13; ++i) set(i, 0, 1.0, 7, -1.0f, 1.0f);
    for (int i = 0; i < 14; ++i) pParams[i].m_strName = kNames[i];
  }
  // A position is the rank among the chosen parameters, not a byte offset. Choices 0, 2 and 5 get
  // positions 0, 1 and 2; the rest get -1.
  int chosen = 0;
  for (int i = 0; i < AN_NCHOICES; ++i) {
    if (m_arrChoices[i] == 1) {
      pParams[i].m_iSelected = 1;
      pPositions[i] = chosen++;
    } else {
      pParams[i].m_iSelected = 0;
      pPositions[i] = -1;
    }
  }
}

int CMIAnalyzerProperty::ReadAnalyzerFormatInfo(char** ppData, unsigned int dwLength, unsigned short wHeaderVersion,
                                                unsigned short* pwChannelSize, CMIAnalyzerProperty* pProperty,
                                                CMTimeWindowProperty* pTimeWindow, int* pPositions,
                                                AnalyzerParams* pParams, unsigned short wADBits, unsigned short wADZero,
                                                double dUnitsPerAD) {
  return ReadAnalyzerFormatInfoInBlock(ppData, zeva::detail::BlockEnd(*ppData, dwLength), wHeaderVersion, pwChannelSize,
                                       pProperty, pTimeWindow, pPositions, pParams, wADBits, wADZero, dUnitsPerAD);
}

// The outputs are filled while reading, so after a failure they can hold a mixture of old and new
// values and should not be used. *ppData is passed on for advancing only where the result is 1.
int CMIAnalyzerProperty::ReadAnalyzerFormatInfoInBlock(char** ppData, const char* pEnd, unsigned short wHeaderVersion,
                                                       unsigned short* pwChannelSize, CMIAnalyzerProperty* pProperty,
                                                       CMTimeWindowProperty* pTimeWindow, int* pPositions,
                                                       AnalyzerParams* pParams, unsigned short wADBits,
                                                       unsigned short wADZero, double dUnitsPerAD) {
  ByteCursor c(*ppData, pEnd);
  unsigned n = 0;

  if (!c.expectTag(idFMTBLPAR) || !tableCount(c, n, 4)) return 0;
  // A count below AN_NCHOICES leaves the remaining entries as they were, here and in the tables
  // below.
  for (unsigned i = 0; i < n; ++i) pProperty->m_arrSizes[i] = c.i32();

  if (!c.expectTag(idPSTBLPAR) || !tableCount(c, n, 4)) return 0;
  for (unsigned i = 0; i < n; ++i) pPositions[i] = c.i32();

  // A parameter record takes at least 30 bytes (its name may be empty).
  unsigned nParams = 0;
  // The 30 bytes are two floats, an int, a double, two more ints and the 2-byte name length: 8 + 4
  // + 8 + 8 + 2.
  if (!c.expectTag(idPRTBLPAR) || !tableCount(c, nParams, 30)) return 0;
  for (unsigned i = 0; i < nParams; ++i) {
    AnalyzerParams& p = pParams[i];
    p.m_fRangeMin = c.f32();
    p.m_fRangeMax = c.f32();
    p.m_iSelected = c.i32();
    p.m_dFactor = c.f64();
    p.m_iExponent = c.i32();
    p.m_UnitType.SetUnitType(c.i32());
    p.m_strName = zeva::detail::CountedText16(c);
  }
  if (!c.ok()) return 0;

  unsigned short wChannelSize = 0;
  // Uses the positions as stored in the file, so it must run before SetTables replaces them. Sizes
  // 4, 4 and 8 with positions 0, -1 and 1 give 12. The sum is kept in 16 bits.
  for (unsigned i = 0; i < nParams; ++i)
    if (pPositions[i] != -1) wChannelSize = static_cast<unsigned short>(wChannelSize + pProperty->m_arrSizes[i]);
  *pwChannelSize = wChannelSize;

  // These values remain if the block has no window settings or buffer name, as in version 0 or in
  // the short form that returns early below.
  pTimeWindow->m_iWindowChoice = -1;
  pProperty->m_strInputBufferName = "not recorded";

  if (wHeaderVersion >= 1) {
    pProperty->m_iUnnamed1 = c.i32();
    pProperty->m_iAnalyzerType = c.i32();
    for (unsigned i = 0; i < nParams; ++i) pProperty->m_arrChoices[i] = c.i32();
    pProperty->m_iNumTimeWindows = c.i32();
    if (!c.ok()) return 0;
    // The length is read apart from its text so that the end of the block can be tested between
    // the two.
    const unsigned short wNameLength = c.u16();
    if (!c.ok()) return 0;
    if (c.atEnd()) {
      // Blocks of early software end here: no name and no table set-up.
      zeva::detail::Advance(ppData, c);
      return 1;
    }
    pProperty->m_strInputBufferName = zeva::detail::CountedText(c, wNameLength);
    if (wHeaderVersion >= 2) pProperty->m_iUnnamed2 = c.i32();
    if (wHeaderVersion >= 4) {
      pProperty->m_strUnnamedText.clear();
      pProperty->m_strUnnamedText = zeva::detail::CountedText16(c);
    }
    if (!c.ok()) return 0;
    // The time window parser takes a plain pointer, so the cursor's position is handed over in p,
    // and a new cursor carries on from p afterwards.
    char* p = const_cast<char*>(reinterpret_cast<const char*>(c.pos()));
    if (!pTimeWindow->ReadTimeWindowFormatInfo(&p, pEnd, wHeaderVersion)) return 0;
    c = ByteCursor(p, pEnd);
    if (wHeaderVersion >= 5) pProperty->m_iUnnamed3 = c.i32();
    if (!c.ok()) return 0;
  }
  zeva::detail::Advance(ppData, c);
  // Replaces descriptions just read from the file and sets flags and positions for all choices. A
  // version 0 block carries no choices, so those already in pProperty decide.
  pProperty->SetTables(wADBits, wADZero, dUnitsPerAD, pPositions, pParams);
  return 1;
}
