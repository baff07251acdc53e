/*
 * Walks packed event records, one per channel, in which only the selected parameters take up
 * bytes, and turns their raw values into floats. The state is the index of the current parameter
 * and goes together with the byte position; moving to another parameter changes both, while the
 * getters and setters change neither. SetStartPos has to succeed before Next, NextChannel or
 * GetState is used, because the state starts at -1. GetRealWorldData combines these steps: it goes
 * to a channel, then reads and converts one parameter after another until Next finds no more.
 */
#include "settings/MGenericParameterEventDataIterator.h"

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstring>

#include "detail/Assert.h"
#include "detail/Endian.h"
#include "stream/ZEVAStream.h"

namespace {
unsigned short adZero(const STRMFMT* f) { return f->wADZero; }
double unitsPerAD(const STRMFMT* f) { return f->dUnitsPerAD; }
}  // namespace

// Without data the range stays null, so reads give 0 and writes do nothing. The header version -1
// marks an iterator that was never set up, which GetWord and GetFloat assert against.
CMGenericParameterEventDataIterator::CMGenericParameterEventDataIterator()
    : m_pChannelStart(nullptr),
      m_pPosition(nullptr),
      m_iState(-1),
      m_iChannel(0),
      m_pFormat(nullptr),
      m_pParams(nullptr),
      m_pProperty(nullptr),
      m_wChannelCount(0),
      m_iChannelSize(0),
      m_iHeaderVersion(-1) {}

CMGenericParameterEventDataIterator::CMGenericParameterEventDataIterator(unsigned short wChannelCount, int iChannelSize,
                                                                         char* pData, CMIAnalyzerProperty* pProperty,
                                                                         AnalyzerParams* pParams, STRMFMT* pFormat,
                                                                         int iHeaderVersion)
    : CMGenericParameterEventDataIterator() {
  // Null data leaves the default state, in which SetStartPos returns false because there is no
  // parameter table.
  if (!pData) return;
  m_pChannelStart = pData;
  m_pPosition = pData;
  m_pFormat = pFormat;
  m_pParams = pParams;
  m_pProperty = pProperty;
  m_wChannelCount = wChannelCount;
  m_iChannelSize = iChannelSize;
  m_iHeaderVersion = iHeaderVersion;
  m_pDataBegin = pData;
  m_pDataEnd = pData;
  // Both factors are widened before the multiplication. Two channels of 24 bytes give a range of
  // 48 bytes; a size of zero or less leaves the range empty.
  if (iChannelSize > 0)
    m_pDataEnd = pData + static_cast<std::size_t>(wChannelCount) * static_cast<std::size_t>(iChannelSize);
}

bool CMGenericParameterEventDataIterator::inData(const char* p, std::size_t n) const {
  // Positions are compared as addresses: sizes from a file may have moved p anywhere.
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(m_pDataBegin);
  const std::uintptr_t e = reinterpret_cast<std::uintptr_t>(m_pDataEnd);
  // The length is compared with the bytes left, since adding it to the address could wrap. At
  // offset 44 of 48 bytes, 4 bytes pass and 8 do not. The test a <= e must come first, or e - a
  // would wrap.
  return m_pDataBegin && a >= b && a <= e && n <= e - a;
}

unsigned long long CMGenericParameterEventDataIterator::read(std::size_t n) const {
  // A refused read looks the same as a stored 0, so callers that need the difference must check
  // the range first.
  if (!inData(m_pPosition, n)) return 0;
  return zeva::detail::loadLE(m_pPosition, n);
}

void CMGenericParameterEventDataIterator::write(unsigned long long v, std::size_t n) {
  if (!inData(m_pPosition, n)) return;
  zeva::detail::storeLE(m_pPosition, v, n);
}

// Goes back to the start of the current channel, not to channel 0. The first selected parameter is
// at offset 0 whatever its index, because unselected ones take no space. If nothing is selected,
// position and state stay as they were.
bool CMGenericParameterEventDataIterator::SetStartPos() {
  if (!m_pParams) return false;
  for (int i = 0; i < AN_NCHOICES; ++i) {
    if (m_pParams[i].m_iSelected != 0) {
      m_pPosition = m_pChannelStart;
      m_iState = i;
      return true;
    }
  }
  return false;
}

// The step is the size of the parameter being left, as skipped parameters have no bytes in the
// record. With choices 0 and 2 selected and a size of 4 for choice 0, the position moves by 4 and
// the state goes from 0 to 2. After the last parameter both stay where they are.
bool CMGenericParameterEventDataIterator::Next() {
  ZEVA_ASSERT(m_iState != -1);
  for (int j = m_iState + 1; j < AN_NCHOICES; ++j) {
    if (m_pParams[j].m_iSelected != 0) {
      // Address arithmetic that cannot overflow: a stray size only moves the position out of
      // the records, where nothing is read or written.
      m_pPosition = reinterpret_cast<char*>(
          reinterpret_cast<std::uintptr_t>(m_pPosition) +
          static_cast<std::uintptr_t>(static_cast<std::intptr_t>(m_pProperty->m_arrSizes[m_iState])));
      m_iState = j;
      return true;
    }
  }
  return false;
}

int CMGenericParameterEventDataIterator::NextChannel() {
  ZEVA_ASSERT(m_iState != -1 && m_iState < AN_NCHOICES);
  if (m_iChannel + 1 < m_wChannelCount) {
    ++m_iChannel;
    m_pChannelStart = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(m_pChannelStart) +
                                              static_cast<std::uintptr_t>(static_cast<std::intptr_t>(m_iChannelSize)));
    m_pPosition = m_pChannelStart;
    // State 0 is set whether or not parameter 0 is selected. SetStartPos must follow to reach the
    // first selected one, otherwise Next would step by the size of a parameter the record may not
    // hold.
    m_iState = 0;
    return true;
  }
  // The channel index moves past the last channel while the position stays in the last record.
  // With two channels the second call returns false and leaves the index at 2.
  ++m_iChannel;
  return false;
}

unsigned short CMGenericParameterEventDataIterator::GetState() const {
  ZEVA_ASSERT(m_iState != -1 && m_iState <= USHRT_MAX);
  return static_cast<unsigned short>(m_iState);
}

unsigned short CMGenericParameterEventDataIterator::GetWord() const {
  ZEVA_ASSERT(m_iHeaderVersion != -1);
  return static_cast<unsigned short>(read(2));
}
unsigned int CMGenericParameterEventDataIterator::GetDWord() const { return static_cast<unsigned int>(read(4)); }
long long CMGenericParameterEventDataIterator::GetQuadWord() const { return static_cast<long long>(read(8)); }
float CMGenericParameterEventDataIterator::GetFloat() const {
  ZEVA_ASSERT(m_iHeaderVersion != -1);
  const std::uint32_t bits = static_cast<std::uint32_t>(read(4));
  float f;
  // Copies the bit pattern; a numeric conversion would change the value.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void CMGenericParameterEventDataIterator::SetWord(unsigned short w) { write(w, 2); }
void CMGenericParameterEventDataIterator::SetDWord(unsigned int dw) { write(dw, 4); }
void CMGenericParameterEventDataIterator::SetQuadWord(long long qw) { write(static_cast<unsigned long long>(qw), 8); }
void CMGenericParameterEventDataIterator::SetFloat(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  write(bits, 4);
}

// Writes go by the property's choices, not by the selection flags that Next follows, so the two
// must agree, as they do after SetTables. The position ends behind the last written field while
// the state is unchanged, so call SetStartPos before reading the record back.
void CMGenericParameterEventDataIterator::SetData(AnalyzerData& d) {
  if (!m_pProperty) return;
  auto f32 = [](float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return static_cast<unsigned long long>(b);
  };
  // A field's index here is its choice number, so the order must match m_arrChoices and
  // m_arrSizes.
  const struct {
    unsigned long long value;
    std::size_t width;
  } fields[14] = {{d.m_dwMin, 4},
                  {d.m_dwMax, 4},
                  {static_cast<unsigned long long>(d.m_qwTMin), 8},
                  {static_cast<unsigned long long>(d.m_qwTMax), 8},
                  {d.m_dwHeight, 4},
                  {static_cast<unsigned long long>(d.m_qwWidth), 8},
                  {d.m_dwAmplitude, 4},
                  {d.m_dwArea, 4},
                  {d.m_wNumber, 2},
                  {f32(d.m_fRate), 4},
                  {f32(d.m_fSlope), 4},
                  {f32(d.m_fSlope10_90), 4},
                  {f32(d.m_fSlope20_80), 4},
                  {f32(d.m_fSlope30_70), 4}};
  for (int i = 0; i < 14; ++i) {
    if (m_pProperty->m_arrChoices[i] != 1) continue;
    write(fields[i].value, fields[i].width);
    m_pPosition =
        reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(m_pPosition) +
                                static_cast<std::uintptr_t>(static_cast<std::intptr_t>(m_pProperty->m_arrSizes[i])));
  }
}

// Channels are counted from the one the iterator stands on, which is channel 0 for a new iterator,
// and the iterator stays on the channel it reached. Results are packed: entry i belongs to the
// i-th selected parameter, not to choice i. The vector grows when needed but is not shortened.
int CMGenericParameterEventDataIterator::GetRealWorldData(int iChannel, std::vector<float>& arrValues) {
  bool ok = SetStartPos();
  if (!ok) return 0;
  if (iChannel < 0) return 0;
  for (int k = 0; k < iChannel && ok; ++k) {
    ok = NextChannel() != 0;
    SetStartPos();
  }
  if (!ok) return 0;

  // Without a format record the scale is 0, so scaled levels become 0, while times, counts and
  // plain floats are unaffected.
  const float u = static_cast<float>(m_pFormat ? unitsPerAD(m_pFormat) : 0.0);
  const unsigned int zi = m_pFormat ? adZero(m_pFormat) : 0;
  // Reads stay inside the current channel's record.
  const char* recordEnd = nullptr;
  // Stricter than inData: a wrong parameter size could otherwise move the position into the next
  // channel's record and deliver its bytes as this channel's values.
  auto inRecord = [&](std::size_t n) {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(m_pPosition);
    const std::uintptr_t s = reinterpret_cast<std::uintptr_t>(m_pChannelStart);
    const std::uintptr_t e = reinterpret_cast<std::uintptr_t>(recordEnd);
    return a >= s && a <= e && n <= e - a && inData(m_pPosition, n);
  };
  recordEnd = reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(m_pChannelStart) +
                                            static_cast<std::uintptr_t>(m_iChannelSize > 0 ? m_iChannelSize : 0));

  for (std::size_t i = 0; ok; ++i) {
    const int c = GetState();
    // A value that fails the size or range check below keeps what the entry held, which is 0 for a
    // new entry.
    if (arrValues.size() < i + 1) arrValues.resize(i + 1, 0.0f);
    float& out = arrValues[i];
    const int size = m_pProperty->m_arrSizes[c];
    switch (c) {
      case 0:
      case 1:
      case 4:
        // The recorded size selects between the 2-byte and the 4-byte form. All bits set means no
        // value and becomes FLT_MAX. Otherwise the zero level is subtracted before scaling: zero
        // 32768, raw 32770 and scale 0.5 give 1.0.
        if (size == 2 && inRecord(2)) {
          const unsigned short w = GetWord();
          out = w == 0xFFFF ? FLT_MAX : u * static_cast<float>(static_cast<int>(w) - static_cast<int>(zi));
        } else if (size == 4 && inRecord(4)) {
          const unsigned int dw = GetDWord();
          // The unsigned difference wraps and is then read as signed, so levels below zero work:
          // 32766 - 32768 becomes -2.
          out = dw == 0xFFFFFFFFu ? FLT_MAX : u * static_cast<float>(static_cast<std::int32_t>(dw - zi));
        }
        break;
      case 2:
      case 3:
        if (inRecord(8)) {
          const long long q = GetQuadWord();
          // A raw 0 stands for no value; 2500000 becomes 2.5.
          out = q == 0 ? FLT_MAX : static_cast<float>(q) / 1000000.0f;
        }
        break;
      case 5:
        if (inRecord(8)) {
          const unsigned long long q = static_cast<unsigned long long>(GetQuadWord());
          // Values up to 10^12 are passed on unscaled. Larger ones go through an integer division
          // that drops the remainder, so 2500999999999 becomes 2500.
          if (q == 0) out = FLT_MAX;
          else if (q <= 1000000000000ull) out = static_cast<float>(q);
          else out = static_cast<float>(q / 1000000000ull);
        }
        break;
      case 6:
        // Has the zero level subtracted but no marker for a missing value, unlike the cases above.
        if (inRecord(4)) out = u * static_cast<float>(static_cast<std::int32_t>(GetDWord() - zi));
        break;
      case 7:
        if (inRecord(4)) {
          const unsigned int dw = GetDWord();
          // No zero level is subtracted here, and a raw 0 means no value.
          out = dw == 0 ? FLT_MAX : u * static_cast<float>(dw);
        }
        break;
      case 8:
        if (inRecord(2)) out = static_cast<float>(GetWord());
        break;
      case 9:
        // Up to header version 2 this parameter is a 4-byte integer, later a 4-byte float; the
        // wrong reading would give a meaningless number.
        if (inRecord(4)) out = m_iHeaderVersion <= 2 ? static_cast<float>(GetDWord()) : GetFloat();
        break;
      case 10:
      case 11:
      case 12:
      case 13:
        if (inRecord(4)) out = GetFloat();
        break;
      default: break;
    }
    ok = Next();
  }
  // Success means that the channel was reached, even if single values failed their range check.
  return 1;
}
