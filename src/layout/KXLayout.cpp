#include "layout/KXLayout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <type_traits>

#include <boost/algorithm/string.hpp>
#include <boost/filesystem.hpp>
#include <boost/lexical_cast.hpp>

#include "detail/Assert.h"
#include "detail/ByteCursor.h"
#include "detail/FileIO.h"

using zeva::detail::ByteCursor;

const char idLAYOUTHDR[9] = "LAYOUT  ";

CKXLayout CKXLayout::MEALayout;

static_assert(std::is_standard_layout<CKXLayout::CChannelLayout>::value, "record image");
static_assert(std::is_trivially_copyable<CKXLayout::CChannelLayout>::value, "record image");

namespace {

// Size of the chunk fields between the 64-bit size and the records.
constexpr std::size_t kChunkHeadSize = 32;

// Copies a name into a 257-byte field, keeping at most 256 characters.
void CopyName(char (&field)[257], const char* text) {
  std::size_t n = text ? strnlen(text, CKXLayout::MaxNameLength) : 0;
  if (n) std::memcpy(field, text, n);
  std::memset(field + n, 0, sizeof field - n);
}

// The text of a name field, never beyond the field.
std::string FieldText(const char (&field)[257]) { return std::string(field, strnlen(field, sizeof field)); }

std::string IntText(int v) { return std::to_string(v); }

// value × 100 / max, truncating toward zero, held within the range of int.
int Percent(int value, int max) {
  const long long p = static_cast<long long>(value) * 100 / max;
  return static_cast<int>(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, p)));
}

const CKXLayout::CChannelLayout& DefaultRecord() {
  static const CKXLayout::CChannelLayout record;
  return record;
}

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

}  // namespace

char* fgetline(FILE* pFile, char* buffer, int size) {
  ZEVA_ASSERT(buffer != nullptr);
  ZEVA_ASSERT(size > 0);
  int n = 0;
  while (pFile && n < size - 1) {
    int c = std::fgetc(pFile);
    if (c == EOF || c == '\n') break;
    buffer[n++] = static_cast<char>(c);
  }
  buffer[n] = '\0';
  return buffer + n;
}

// ---------------------------------------------------------------------------------------
// Channel record

CKXLayout::CChannelLayout::CChannelLayout() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  m_iHWID = -1;
  m_SubType = MeaSubTypeUndefined;
  m_iGain = -1;
  m_iLowerFrequency = 0;
  m_iUpperFrequency = 50000000;
  m_iMeaNumber = -1;
  m_iElectrodeType = 0;
  m_iExtendX = m_iExtendY = m_iExtendZ = 1000;
  m_iDisplayExtendX = m_iDisplayExtendY = 100;
  m_iMapHWID = -1;
  m_iMapTotal = 0;
}

void CKXLayout::CChannelLayout::SetLayoutChannel(const char* name, const char* decoratedName,
                                                 const char* altName, int meaNumber, const char* meaName,
                                                 int electrodeType, int posX, int posY, int posZ,
                                                 int extendX, int extendY, int extendZ, int displayX,
                                                 int displayY, int displayExtendX, int displayExtendY) {
  SetChannelName(name, decoratedName, altName);
  m_iMeaNumber = meaNumber;
  CopyName(m_szMeaName, meaName);
  m_iElectrodeType = electrodeType;
  m_iPosX = posX;
  m_iPosY = posY;
  m_iPosZ = posZ;
  m_iExtendX = extendX;
  m_iExtendY = extendY;
  m_iExtendZ = extendZ;
  m_iDisplayX = displayX;
  m_iDisplayY = displayY;
  m_iDisplayExtendX = displayExtendX;
  m_iDisplayExtendY = displayExtendY;
}

void CKXLayout::CChannelLayout::SetChannelName(const char* name, const char* decoratedName, const char* altName) {
  CopyName(m_szName, name);
  CopyName(m_szDecoratedName, decoratedName);
  CopyName(m_szAltName, altName);
}

void CKXLayout::CChannelLayout::SetHardwareChannel(unsigned short hwid, const char* amplifierName,
                                                   MeaSubType subType, int gain, int lowerFrequency,
                                                   int upperFrequency) {
  m_iHWID = hwid;
  CopyName(m_szAmplifierName, amplifierName);
  m_SubType = subType;
  m_iGain = gain;
  m_iLowerFrequency = lowerFrequency;
  m_iUpperFrequency = upperFrequency;
  m_iMapHWID = hwid;
}

void CKXLayout::CChannelLayout::SetMapHWID(int mapHWID, int mapTotal) {
  m_iMapHWID = mapHWID;
  m_iMapTotal = mapTotal;
}

int CKXLayout::CChannelLayout::getSize(int version) {
  switch (version) {
    case 1:
      return 844;
    case 2:
      return 1360;
    default:
      return 1368;
  }
}

void CKXLayout::CChannelLayout::CompleteOlderVersion(int version) {
  if (version == 1) std::memcpy(m_szAltName, m_szName, sizeof m_szAltName);
  if (version == 1 || version == 2) m_iMapHWID = m_iHWID;
  // A stored name field may lack its terminator; the record keeps at most 256 characters.
  m_szName[256] = m_szDecoratedName[256] = m_szMeaName[256] = m_szAltName[256] = m_szAmplifierName[256] = '\0';
}

bool CKXLayout::CChannelLayout::ReadLayout(FILE* pFile, int version) {
  if (version < 1 || version > 3) return false;
  std::vector<unsigned char> image;
  if (!zeva::detail::readBlock(pFile, static_cast<std::uint64_t>(getSize(version)), image)) return false;
  std::memcpy(static_cast<void*>(this), image.data(), image.size());
  CompleteOlderVersion(version);
  return true;
}

void CKXLayout::CChannelLayout::WriteLayout(FILE* pFile) {
  zeva::detail::writeExact(pFile, this, sizeof *this);
}

std::string CKXLayout::CChannelLayout::BuildNameString(int meaNumber) const {
  const std::string name = FieldText(m_szName);
  return name + ":name=" + name + ":hwid=" + IntText(m_iHWID) + ":subtype=" + IntText(m_SubType) +
         ":show=" + IntText(m_iMeaNumber == meaNumber ? 1 : 0) + ":dx=" + IntText(m_iDisplayX) +
         ":dy=" + IntText(m_iDisplayY) + ":dxextend=" + IntText(m_iDisplayExtendX) +
         ":dyextend=" + IntText(m_iDisplayExtendY);
}

// ---------------------------------------------------------------------------------------
// Layout object, chunk and setters

CKXLayout::CKXLayout()
    : m_SourceType(MeaSourceGeneric),
      m_iTotal(0),
      m_iElec(0),
      m_iAnalog(0),
      m_iDigi(0),
      m_hw_configuration(&m_AvailHard),
      m_ampl_configuration(&m_AvailAmpl),
      m_mea_configuration(&m_AvailMeas) {}

CKXLayout::CKXLayout(const CKXLayout& other) : CKXLayout() { *this = other; }

CKXLayout& CKXLayout::operator=(const CKXLayout& other) {
  if (this == &other) return *this;
  m_SourceType = other.m_SourceType;
  m_iTotal = other.m_iTotal;
  m_iElec = other.m_iElec;
  m_iAnalog = other.m_iAnalog;
  m_iDigi = other.m_iDigi;
  m_ChannelList = other.m_ChannelList;
  m_AvailHard = other.m_AvailHard;
  m_AvailAmpl = other.m_AvailAmpl;
  m_AvailMeas = other.m_AvailMeas;
  // The configurations stay bound to this object's own lists.
  m_hw_configuration.m_selections = other.m_hw_configuration.m_selections;
  m_ampl_configuration.m_selections = other.m_ampl_configuration.m_selections;
  m_mea_configuration.m_selections = other.m_mea_configuration.m_selections;
  return *this;
}

CKXLayout::~CKXLayout() = default;

CKXLayout* CKXLayout::GetMEALayout() { return &MEALayout; }

bool CKXLayout::ReadLayout(FILE* pFile) {
  char id[8];
  if (!zeva::detail::readExact(pFile, id, sizeof id)) return false;
  for (std::size_t i = 0; i < sizeof id; ++i)
    if (id[i] != idLAYOUTHDR[i]) return false;

  // The size field is not used: the record size follows from the version.
  std::vector<unsigned char> head;
  if (!zeva::detail::readBlock(pFile, 8 + kChunkHeadSize, head)) return false;
  ByteCursor c(head.data(), head.size());
  c.u64();
  const int version = c.i32();
  const int sourceType = c.i32();
  const int total = c.i32();
  const int elec = c.i32();
  const int analog = c.i32();
  const int digi = c.i32();
  c.i32();  // reserved
  const int count = c.i32();
  if (!c.ok() || version < 1 || version > 3) return false;
  if (count < 0 || count > MaxChannels || total != count) return false;

  const std::size_t recordSize = static_cast<std::size_t>(CChannelLayout::getSize(version));
  std::vector<unsigned char> body;
  if (!zeva::detail::readBlock(pFile, recordSize * static_cast<std::size_t>(count), body)) return false;

  // Records that already existed keep what a shorter stored record does not cover.
  std::vector<CChannelLayout> list = m_ChannelList;
  list.resize(static_cast<std::size_t>(count));
  ByteCursor records(body.data(), body.size());
  for (CChannelLayout& record : list) {
    if (!records.bytes(&record, recordSize)) return false;
    record.CompleteOlderVersion(version);
  }

  m_SourceType = static_cast<MeaSourceType>(sourceType);
  m_iTotal = total;
  m_iElec = elec;
  m_iAnalog = analog;
  m_iDigi = digi;
  m_ChannelList.swap(list);
  return true;
}

void CKXLayout::WriteLayout(FILE* pFile) {
  const std::uint64_t count = m_ChannelList.size();
  zeva::detail::writeExact(pFile, idLAYOUTHDR, 8);
  zeva::detail::writeLE<std::uint64_t>(pFile, sizeof(CChannelLayout) * count + kChunkHeadSize);
  zeva::detail::writeLE<std::int32_t>(pFile, 3);
  zeva::detail::writeLE<std::int32_t>(pFile, m_SourceType);
  zeva::detail::writeLE<std::int32_t>(pFile, m_iTotal);
  zeva::detail::writeLE<std::int32_t>(pFile, m_iElec);
  zeva::detail::writeLE<std::int32_t>(pFile, m_iAnalog);
  zeva::detail::writeLE<std::int32_t>(pFile, m_iDigi);
  zeva::detail::writeLE<std::int32_t>(pFile, 0);
  zeva::detail::writeLE<std::int32_t>(pFile, static_cast<std::int32_t>(count));
  for (CChannelLayout& record : m_ChannelList) record.WriteLayout(pFile);
}

const CKXLayout::CChannelLayout* CKXLayout::Record(unsigned int hwid) const {
  return hwid < m_ChannelList.size() ? &m_ChannelList[hwid] : nullptr;
}

CKXLayout::CChannelLayout* CKXLayout::Record(unsigned int hwid) {
  return hwid < m_ChannelList.size() ? &m_ChannelList[hwid] : nullptr;
}

void CKXLayout::SetLayoutChannel(unsigned short hwid, const char* name, const char* decoratedName,
                                 const char* altName, int meaNumber, const char* meaName, int electrodeType,
                                 int posX, int posY, int posZ, int extendX, int extendY, int extendZ,
                                 int displayX, int displayY, int displayExtendX, int displayExtendY) {
  if (CChannelLayout* r = Record(hwid))
    r->SetLayoutChannel(name, decoratedName, altName, meaNumber, meaName, electrodeType, posX, posY, posZ,
                        extendX, extendY, extendZ, displayX, displayY, displayExtendX, displayExtendY);
}

void CKXLayout::SetLayoutChannel(int offset, const CChannelLayout& record) {
  const long long slot = static_cast<long long>(offset) + record.m_iHWID;
  if (slot >= 0 && slot < static_cast<long long>(m_ChannelList.size()))
    m_ChannelList[static_cast<std::size_t>(slot)] = record;
}

void CKXLayout::SetHardwareChannel(unsigned short hwid, MeaSubType subType, const char* amplifierName, int gain,
                                   int lowerFrequency, int upperFrequency) {
  if (CChannelLayout* r = Record(hwid))
    r->SetHardwareChannel(hwid, amplifierName, subType, gain, lowerFrequency, upperFrequency);
}

void CKXLayout::SetMapHWID(unsigned short hwid, int mapHWID, int mapTotal) {
  if (CChannelLayout* r = Record(hwid)) r->SetMapHWID(mapHWID, mapTotal);
}

// ---------------------------------------------------------------------------------------
// Queries

CKXLayout::CChannelLayout CKXLayout::GetChannelLayout(unsigned short hwid) const {
  const CChannelLayout* r = Record(hwid);
  return r ? *r : DefaultRecord();
}

const CKXLayout::CChannelLayout& CKXLayout::RecordOrDefault(unsigned int hwid) const {
  const CChannelLayout* r = Record(hwid);
  return r ? *r : DefaultRecord();
}

std::string CKXLayout::GetElectrodeName(unsigned int hwid) const {
  return FieldText(RecordOrDefault(hwid).m_szName);
}
std::string CKXLayout::GetDecoratedElectrodeName(unsigned int hwid) const {
  return FieldText(RecordOrDefault(hwid).m_szDecoratedName);
}
std::string CKXLayout::GetElectrodeNameEx(unsigned int hwid, int meaNumber) const {
  return RecordOrDefault(hwid).BuildNameString(meaNumber);
}
std::string CKXLayout::GetMeaName(unsigned short hwid) const {
  return FieldText(RecordOrDefault(hwid).m_szMeaName);
}
std::string CKXLayout::GetAmplifierName(unsigned short hwid) const {
  return FieldText(RecordOrDefault(hwid).m_szAmplifierName);
}
MeaSubType CKXLayout::GetMeaSubType(unsigned short hwid) const {
  return RecordOrDefault(hwid).m_SubType;
}
std::string CKXLayout::GetMeaSubTypeAsString(unsigned short hwid) const {
  switch (GetMeaSubType(hwid)) {
    case MeaSubTypeElectrode:
      return "E";
    case MeaSubTypeAnalog:
      return "A";
    case MeaSubTypeDigital:
      return "D";
    default:
      return "U";
  }
}
int CKXLayout::GetMeaNumber(unsigned short hwid) const { return RecordOrDefault(hwid).m_iMeaNumber; }
int CKXLayout::GetElectrodeType(unsigned short hwid) const { return RecordOrDefault(hwid).m_iElectrodeType; }
int CKXLayout::GetGain(unsigned short hwid) const { return RecordOrDefault(hwid).m_iGain; }
bool CKXLayout::IsAvail(unsigned short hwid) const { return GetMeaNumber(hwid) >= 0; }
bool CKXLayout::IsConnected(unsigned short hwid) const { return GetGain(hwid) >= 0; }

void CKXLayout::GetElectrodeFrequency(unsigned int hwid, int& lower, int& upper) const {
  const CChannelLayout& r = RecordOrDefault(hwid);
  lower = r.m_iLowerFrequency;
  upper = r.m_iUpperFrequency;
}
void CKXLayout::GetElectrodePoint(unsigned int hwid, int& x, int& y, int& z) const {
  const CChannelLayout& r = RecordOrDefault(hwid);
  x = r.m_iPosX;
  y = r.m_iPosY;
  z = r.m_iPosZ;
}
void CKXLayout::GetElectrodeExtends(unsigned int hwid, int& x, int& y, int& z) const {
  const CChannelLayout& r = RecordOrDefault(hwid);
  x = r.m_iExtendX;
  y = r.m_iExtendY;
  z = r.m_iExtendZ;
}
void CKXLayout::GetElectrodeDisplayPoint(unsigned int hwid, int& x, int& y) const {
  const CChannelLayout& r = RecordOrDefault(hwid);
  x = r.m_iDisplayX;
  y = r.m_iDisplayY;
}
void CKXLayout::GetElectrodeDisplayExtend(unsigned int hwid, int& x, int& y) const {
  const CChannelLayout& r = RecordOrDefault(hwid);
  x = r.m_iDisplayExtendX;
  y = r.m_iDisplayExtendY;
}

// Percent of the largest electrode position of the MEA; 0 when that largest position is 0.
int CKXLayout::GetRelativeChannelPosX(int meaNumber, unsigned short hwid) const {
  int maxX = 0, maxY = 0;
  GetMaxChannelPos(meaNumber, MeaSubTypeElectrode, maxX, maxY);
  if (maxX == 0) return 0;
  return Percent(RecordOrDefault(hwid).m_iPosX, maxX);
}
int CKXLayout::GetRelativeChannelPosY(int meaNumber, unsigned short hwid) const {
  int maxX = 0, maxY = 0;
  GetMaxChannelPos(meaNumber, MeaSubTypeElectrode, maxX, maxY);
  if (maxY == 0) return 0;
  return Percent(RecordOrDefault(hwid).m_iPosY, maxY);
}

std::size_t CKXLayout::QueryCount() const {
  if (m_iTotal <= 0) return 0;
  return std::min(static_cast<std::size_t>(m_iTotal), m_ChannelList.size());
}

int CKXLayout::GetCount() const { return m_iTotal; }

void CKXLayout::GetElectrodeNames(std::vector<std::string>& names) const {
  names.clear();
  for (std::size_t i = 0; i < QueryCount(); ++i) names.push_back(FieldText(m_ChannelList[i].m_szName));
}

void CKXLayout::GetDecoratedElectrodeNames(std::vector<std::string>& names) const {
  names.clear();
  for (std::size_t i = 0; i < QueryCount(); ++i) names.push_back(FieldText(m_ChannelList[i].m_szDecoratedName));
}

void CKXLayout::GetElectrodeNamesEx(std::vector<std::string>& names, int meaNumber) const {
  names.clear();
  for (std::size_t i = 0; i < QueryCount(); ++i) names.push_back(m_ChannelList[i].BuildNameString(meaNumber));
}

bool CKXLayout::GetHWIDFromName(const char* name, unsigned short* pHWID) const {
  ZEVA_ASSERT(pHWID != nullptr);
  if (name) {
    for (std::size_t i = 0; i < QueryCount(); ++i) {
      if (FieldText(m_ChannelList[i].m_szName) == name) {
        *pHWID = static_cast<unsigned short>(i);
        return true;
      }
    }
  }
  *pHWID = 65535;
  return false;
}

int CKXLayout::GetElectrodeChannelCount(int meaNumber) const {
  int n = 0;
  for (std::size_t i = 0; i < QueryCount(); ++i)
    if (m_ChannelList[i].m_iMeaNumber == meaNumber) ++n;
  return n;
}

std::vector<CKXLayout::CChannelLayout> CKXLayout::GetChannelLayoutsForMea(int meaNumber) const {
  std::vector<CChannelLayout> out;
  for (std::size_t i = 0; i < QueryCount(); ++i)
    if (m_ChannelList[i].m_iMeaNumber == meaNumber) out.push_back(m_ChannelList[i]);
  return out;
}

std::vector<int> CKXLayout::GetMEAIndices() const {
  std::vector<int> meas;
  for (std::size_t i = 0; i < QueryCount(); ++i) {
    const CChannelLayout& r = m_ChannelList[i];
    if (r.m_SubType == MeaSubTypeElectrode && r.m_iMeaNumber != -1) meas.push_back(r.m_iMeaNumber);
  }
  std::sort(meas.begin(), meas.end());
  meas.erase(std::unique(meas.begin(), meas.end()), meas.end());
  return meas;
}

int CKXLayout::GetNumberOfMEAIndices() const { return static_cast<int>(GetMEAIndices().size()); }

int CKXLayout::GetNumberOfMEAs() const {
  std::set<int> meas;
  for (std::size_t i = 0; i < QueryCount(); ++i)
    if (m_ChannelList[i].m_iMeaNumber != -1) meas.insert(m_ChannelList[i].m_iMeaNumber);
  return static_cast<int>(meas.size());
}

int CKXLayout::GetNumberOfConfigMEAs() const { return GetNumberOfMEAs(); }

const CKXLayout::CChannelLayout* CKXLayout::FirstElectrodeOfMea(int meaNumber) const {
  for (std::size_t i = 0; i < QueryCount(); ++i) {
    const CChannelLayout& r = m_ChannelList[i];
    if (r.m_SubType == MeaSubTypeElectrode && r.m_iMeaNumber == meaNumber) return &r;
  }
  return nullptr;
}

std::string CKXLayout::GetNameOfConfigMEA(int meaNumber) const {
  const CChannelLayout* r = FirstElectrodeOfMea(meaNumber);
  return r ? FieldText(r->m_szMeaName) : std::string();
}

std::string CKXLayout::GetAmplifierNameForMEA(int meaNumber) const {
  const CChannelLayout* r = FirstElectrodeOfMea(meaNumber);
  return r ? FieldText(r->m_szAmplifierName) : std::string();
}

std::string CKXLayout::GetNameOfConfigAmp(int meaNumber) const { return GetAmplifierNameForMEA(meaNumber); }

int CKXLayout::GetNumberOfAmps(const std::vector<CChannelLayout>& records) const {
  std::set<std::string> names;
  for (const CChannelLayout& r : records)
    if (r.m_SubType == MeaSubTypeElectrode) names.insert(FieldText(r.m_szAmplifierName));
  return static_cast<int>(names.size());
}

int CKXLayout::GetNumberOfAmpsForMEA(int meaNumber) const { return GetNumberOfAmps(GetChannelLayoutsForMea(meaNumber)); }

int CKXLayout::GetTotalNumberOfAmps() const {
  int n = 0;
  for (int mea : GetMEAIndices()) n += GetNumberOfAmpsForMEA(mea);
  return n;
}

int CKXLayout::GetNumberOfConfigAmps() const { return GetTotalNumberOfAmps(); }

int CKXLayout::GetNumberOfElectrodeChannels(const std::string& amplifierName) const {
  const int index = m_AvailAmpl.GetAvailTypeIndex(amplifierName.c_str());
  return index < 0 ? 0 : static_cast<int>(m_AvailAmpl[static_cast<std::size_t>(index)]->m_Channels.size());
}

void CKXLayout::GetMaxChannelPos(int meaNumber, MeaSubType subType, int& x, int& y) const {
  int mx = 0, my = 0;
  for (const CChannelLayout& r : m_ChannelList) {
    if ((meaNumber == -1 || r.m_iMeaNumber == meaNumber) && (subType == -1 || r.m_SubType == subType)) {
      mx = std::max(mx, static_cast<int>(r.m_iPosX));
      my = std::max(my, static_cast<int>(r.m_iPosY));
    }
  }
  x = mx;
  y = my;
}

void CKXLayout::GetMaxDisplayExtend(int meaNumber, MeaSubType subType, int& x, int& y) const {
  long long mx = 0, my = 0;
  for (const CChannelLayout& r : m_ChannelList) {
    if ((meaNumber == -1 || r.m_iMeaNumber == meaNumber) && (subType == -1 || r.m_SubType == subType)) {
      mx = std::max(mx, static_cast<long long>(r.m_iDisplayX) + r.m_iDisplayExtendX);
      my = std::max(my, static_cast<long long>(r.m_iDisplayY) + r.m_iDisplayExtendY);
    }
  }
  x = static_cast<int>(std::min<long long>(mx, INT32_MAX));
  y = static_cast<int>(std::min<long long>(my, INT32_MAX));
}

// ---------------------------------------------------------------------------------------
// Built-in layouts

namespace {

// Electrodes of one 60-electrode MEA in hardware id order, then its analog and digital channels.
const char* const MEA64[64] = {
    "47", "48", "46", "45", "38", "37", "28", "36", "27", "17", "26", "16", "35", "25", "15", "14",
    "24", "34", "13", "23", "12", "22", "33", "21", "32", "31", "44", "43", "41", "42", "52", "51",
    "53", "54", "61", "62", "71", "63", "72", "82", "73", "83", "64", "74", "84", "85", "75", "65",
    "86", "76", "87", "77", "66", "78", "67", "68", "55", "56", "58", "57", "A1", "A2", "A3", "D1"};

// Two such MEAs: the electrodes twice, seven analog channels and one digital channel.
const char* MEA128Name(unsigned int l) {
  static const char* const analog[7] = {"A1", "A2", "A3", "A4", "A5", "A6", "A7"};
  if (l < 60) return MEA64[l];
  if (l < 64) return analog[l - 60];
  if (l < 124) return MEA64[l - 64];
  if (l < 127) return analog[l - 120];
  return "D1";
}

}  // namespace

void CKXLayout::InitLayoutIfNeeded(MeaSourceType type, unsigned int total, unsigned int electrodes,
                                   unsigned int analogs, unsigned int digitals, bool bSkipBuild) {
  m_SourceType = type;
  // A layout holds at most MaxChannels channels; a larger total builds an empty layout rather
  // than a channel list sized by an implausible count.
  if (total > static_cast<unsigned int>(MaxChannels)) {
    m_iTotal = m_iElec = m_iAnalog = m_iDigi = 0;
    m_ChannelList.clear();
    return;
  }
  m_iTotal = static_cast<int>(total);
  m_iElec = static_cast<int>(std::min(electrodes, 0x7fffffffu));
  m_iAnalog = static_cast<int>(std::min(analogs, 0x7fffffffu));
  m_iDigi = static_cast<int>(std::min(digitals, 0x7fffffffu));
  m_ChannelList.assign(total, CChannelLayout());
  if (bSkipBuild) return;

  switch (type) {
    case MeaSourceGeneric:
      BuildGeneric();
      break;
    case MeaSourceSingle60:
      BuildSingle60();
      ApplyHardwareMapping();
      break;
    case MeaSourceDual60:
      BuildDual60();
      ApplyHardwareMapping();
      break;
    case MeaSourceConfigured:
      BuildConfigured();
      break;
    default:
      break;  // an unknown source type keeps the default records
  }
}

void CKXLayout::BuildGeneric() {
  const long long elec = m_iElec, analog = m_iAnalog;
  for (int m = 0; m < m_iTotal; ++m) {
    const unsigned short id = static_cast<unsigned short>(m);
    if (m < elec || m < elec + analog) {
      const bool isElectrode = m < elec;
      const long long index = isElectrode ? m : m - elec;
      const int columns = (isElectrode ? elec : analog) > 128 ? 16 : 8;
      const int col = static_cast<int>(index % columns), row = static_cast<int>(index / columns);
      char name[16];
      if (isElectrode) {
        std::snprintf(name, sizeof name, "%02d", m + 1);
        SetHardwareChannel(id, MeaSubTypeElectrode, "", 1000, 0, 50000000);
      } else {
        std::snprintf(name, sizeof name, "A%d", static_cast<int>(index) + 1);
        SetHardwareChannel(id, MeaSubTypeAnalog, "", 1, 0, 50000000);
      }
      SetLayoutChannel(id, name, name, name, 0, "", 1, col * 1000, row * 1000, 0, 1000, 1000, 1000, col * 100,
                       row * 100, 100, 100);
    } else {
      SetHardwareChannel(id, MeaSubTypeDigital, "", 1, 0, 50000000);
      SetLayoutChannel(id, "D1", "D1", "D1", 0, "", 1, 0, 0, 0, 1000, 1000, 1000, 0, 0, 100, 100);
    }
  }
}

void CKXLayout::BuildSingle60() {
  const int n = std::min(m_iTotal, 64);
  for (int i = 0; i < n; ++i) {
    const unsigned short id = static_cast<unsigned short>(i);
    const char* name = MEA64[i];
    if (i < 60) {
      const int c = name[0] - '0', r = name[1] - '0';
      SetHardwareChannel(id, MeaSubTypeElectrode, "", 1000, 0, 50000000);
      SetLayoutChannel(id, name, name, name, 0, "Mea60", 1, (c - 1) * 1000, (r - 1) * 1000, 0, 1000, 1000, 1000,
                       (c - 1) * 100, (r - 1) * 100, 100, 100);
    } else if (i < 63) {
      const int a = i - 60;
      SetHardwareChannel(id, MeaSubTypeAnalog, "", 1, 0, 50000000);
      SetLayoutChannel(id, name, name, name, 0, "", 1, a, 0, 0, 1000, 1000, 1000, a * 100, 0, 100, 100);
    } else {
      SetHardwareChannel(id, MeaSubTypeDigital, "", 1, 0, 50000000);
      SetLayoutChannel(id, "D1", "D1", "D1", 0, "", 1, 0, 0, 0, 1000, 1000, 1000, 0, 0, 100, 100);
    }
  }
}

void CKXLayout::BuildDual60() {
  const int n = std::min(m_iTotal, 128);
  for (int l = 0; l < n; ++l) {
    const unsigned short id = static_cast<unsigned short>(l);
    const std::string name = MEA128Name(static_cast<unsigned int>(l));
    const bool first = l < 60, second = l >= 64 && l < 124;
    if (first || second) {
      const std::string suffix = first ? "A" : "B";
      const int mea = first ? 0 : 1, rowOffset = first ? 0 : 8;
      const int c = name[0] - '0', r = name[1] - '0' + rowOffset;
      SetHardwareChannel(id, MeaSubTypeElectrode, "", 1000, 0, 50000000);
      SetLayoutChannel(id, name.c_str(), (name + suffix).c_str(), name.c_str(), mea, ("MEA " + suffix).c_str(), 1,
                       (c - 1) * 1000, (r - 1) * 1000, 0, 1000, 1000, 1000, (c - 1) * 100, (r - 1) * 100, 100, 100);
    } else if (l < 127) {
      const int a = l < 64 ? l - 60 : l - 120;
      SetHardwareChannel(id, MeaSubTypeAnalog, "", 1, 0, 50000000);
      SetLayoutChannel(id, name.c_str(), name.c_str(), name.c_str(), 0, "", 1, a, 0, 0, 1000, 1000, 1000, a * 100, 0,
                       100, 100);
    } else {
      SetHardwareChannel(id, MeaSubTypeDigital, "", 1, 0, 50000000);
      SetLayoutChannel(id, "D1", "D1", "D1", 0, "", 1, 0, 0, 0, 1000, 1000, 1000, 0, 0, 100, 100);
    }
  }
}

namespace {

// A hardware record applies to the device when its map total is 0 (any), the device's total,
// or that total without its digital channels.
bool MapTotalApplies(int mapTotal, int total, int digital) {
  return mapTotal == 0 || mapTotal == total || mapTotal == total - digital;
}

}  // namespace

// The selected hardware type of a hardware configuration: its first selection, when that
// names a type of the list.
static const CKXLayout::CType* SelectedHardware(const CKXLayout::CConfiguration& config) {
  if (config.m_selections.empty() || !config.m_pAvail) return nullptr;
  const int index = config.m_selections.front().m_iTypeIndex;
  if (index < 0 || index >= static_cast<int>(config.m_pAvail->size())) return nullptr;
  return (*config.m_pAvail)[static_cast<std::size_t>(index)];
}

void CKXLayout::ApplyHardwareMapping() {
  const CType* hw = SelectedHardware(m_hw_configuration);
  if (!hw) return;
  for (const CChannelLayout& r : hw->m_Channels) {
    const int h = r.m_iHWID;
    if (h < 0 || h >= m_iTotal) continue;
    if (m_ChannelList[static_cast<std::size_t>(h)].m_SubType == MeaSubTypeDigital) continue;
    if (!MapTotalApplies(r.m_iMapTotal, m_iTotal, m_iDigi)) continue;
    SetMapHWID(static_cast<unsigned short>(h), r.m_iMapHWID, 0);
  }
}

void CKXLayout::BuildConfigured() {
  const int total = m_iTotal;
  auto isDigital = [this](int h) { return m_ChannelList[static_cast<std::size_t>(h)].m_SubType == MeaSubTypeDigital; };
  const unsigned short last = static_cast<unsigned short>(total - 1);
  if (m_iDigi != 0 && total > 0) SetHardwareChannel(last, MeaSubTypeDigital, "", 1, 0, 50000000);

  // Hardware type.
  if (const CType* hw = SelectedHardware(m_hw_configuration)) {
    if (m_iDigi != 0 && total > 0) SetHardwareChannel(last, MeaSubTypeDigital, hw->m_name.c_str(), 1, 0, 50000000);
    for (const CChannelLayout& r : hw->m_Channels) {
      const int h = r.m_iHWID;
      if (h < 0 || h >= total || isDigital(h) || !MapTotalApplies(r.m_iMapTotal, total, m_iDigi)) continue;
      SetHardwareChannel(static_cast<unsigned short>(h), r.m_SubType, hw->m_name.c_str(),
                         r.m_iGain, r.m_iLowerFrequency, r.m_iUpperFrequency);
      SetMapHWID(static_cast<unsigned short>(h), r.m_iMapHWID, 0);
    }
  }

  // The offset of a selection, when its type and offset indices are valid.
  auto selectionOffset = [](const CConfiguration& config, std::size_t j, const CType*& type, int& offset) {
    if (!config.m_pAvail || j >= config.m_selections.size()) return false;
    const CLayoutSelection& s = config.m_selections[j];
    if (s.m_iTypeIndex < 0 || s.m_iTypeIndex >= static_cast<int>(config.m_pAvail->size())) return false;
    type = (*config.m_pAvail)[static_cast<std::size_t>(s.m_iTypeIndex)];
    if (s.m_iOffsetIndex < 0 || s.m_iOffsetIndex >= static_cast<int>(type->m_offsets.size())) return false;
    offset = type->m_offsets[static_cast<std::size_t>(s.m_iOffsetIndex)];
    return true;
  };

  // Amplifier types.
  for (std::size_t j = 0; j < m_ampl_configuration.m_selections.size(); ++j) {
    const CType* amp = nullptr;
    int offset = 0;
    if (!selectionOffset(m_ampl_configuration, j, amp, offset)) continue;
    for (const CChannelLayout& r : amp->m_Channels) {
      const long long h = static_cast<long long>(r.m_iHWID) + offset;
      if (h < 0 || h >= total || isDigital(static_cast<int>(h))) continue;
      SetHardwareChannel(static_cast<unsigned short>(h), r.m_SubType, amp->m_name.c_str(),
                         r.m_iGain, r.m_iLowerFrequency, r.m_iUpperFrequency);
    }
  }

  // MEA types, placed at the offset of the amplifier selected in the same position when there is one.
  const std::size_t meaCount = m_mea_configuration.m_selections.size();
  for (std::size_t j = 0; j < meaCount; ++j) {
    const CType* mea = nullptr;
    int offset = 0;
    const CLayoutSelection& s = m_mea_configuration.m_selections[j];
    if (!m_mea_configuration.m_pAvail || s.m_iTypeIndex < 0 ||
        s.m_iTypeIndex >= static_cast<int>(m_mea_configuration.m_pAvail->size()))
      continue;
    mea = (*m_mea_configuration.m_pAvail)[static_cast<std::size_t>(s.m_iTypeIndex)];
    const CType* amp = nullptr;
    int ampOffset = 0;
    if (selectionOffset(m_ampl_configuration, j, amp, ampOffset)) {
      offset = ampOffset;
    } else if (!selectionOffset(m_mea_configuration, j, mea, offset)) {
      continue;
    }
    const std::string suffix = meaCount == 1 ? std::string() : std::string(1, static_cast<char>('A' + j % 26));
    for (const CChannelLayout& r : mea->m_Channels) {
      const long long h = static_cast<long long>(r.m_iHWID) + offset;
      if (h < 0 || h >= total) continue;
      const std::string decorated = FieldText(r.m_szDecoratedName) + suffix;
      SetLayoutChannel(static_cast<unsigned short>(h), r.m_szName, decorated.c_str(), r.m_szName,
                       static_cast<int>(j), mea->m_name.c_str(), r.m_iElectrodeType, r.m_iPosX, r.m_iPosY, r.m_iPosZ,
                       r.m_iExtendX, r.m_iExtendY, r.m_iExtendZ, r.m_iDisplayX, r.m_iDisplayY, r.m_iDisplayExtendX,
                       r.m_iDisplayExtendY);
    }
  }

  // Analog and digital channels are named and placed in hardware id order.
  int analog = 0;
  for (const CChannelLayout& r : m_ChannelList)
    if (r.m_SubType == MeaSubTypeAnalog) ++analog;
  m_iAnalog = analog;
  const int columns = m_iAnalog > 127 ? 16 : 8;
  int n = 0, d = 0;
  for (int id = 0; id < total; ++id) {
    const int subType = m_ChannelList[static_cast<std::size_t>(id)].m_SubType;
    char name[16];
    if (subType == MeaSubTypeAnalog) {
      std::snprintf(name, sizeof name, "A%d", n + 1);
      const int col = n % columns, row = n / columns;
      SetLayoutChannel(static_cast<unsigned short>(id), name, name, name, 0, "", 1, col, row, 0, 1000, 1000, 1000,
                       col * 100, row * 100, 100, 100);
      ++n;
    } else if (subType == MeaSubTypeDigital) {
      std::snprintf(name, sizeof name, "D%d", d + 1);
      SetLayoutChannel(static_cast<unsigned short>(id), name, name, name, 0, "", 1, 0, 0, 0, 1000, 1000, 1000, 0, 0,
                       100, 100);
      ++d;
    }
  }
  // The counts follow the channels found, so that they add up to the total.
  m_iDigi = d;
  m_iElec = total - m_iAnalog - d;
}

// ---------------------------------------------------------------------------------------
// Layout definition files

namespace {

const std::size_t kLineSize = 256;

// Reads header lines (trimmed) up to "Layout:" or the end of the file, handing each to take.
template <typename Take>
void ReadHeader(FILE* f, Take take) {
  char line[kLineSize];
  while (!std::feof(f) && !std::ferror(f)) {
    fgetline(f, line, static_cast<int>(kLineSize));
    std::string text = boost::algorithm::trim_copy(std::string(line));
    if (text == "Layout:") return;
    take(text);
  }
}

// The value of a header line that begins with key, or false.
bool KeyValue(const std::string& line, const char* key, std::string& value) {
  const std::size_t n = std::strlen(key);
  if (line.compare(0, n, key) != 0) return false;
  value = line.substr(n);
  return true;
}

// The header keys every kind of layout file shares: "Version: ", "Name: " and
// "AvailOffsets: ". True when the line held one of them.
bool CommonHeaderKey(const std::string& line, int& version, std::string& name, std::vector<int>& offsets) {
  std::string value;
  if (KeyValue(line, "Version: ", value)) {
    version = std::atoi(value.c_str());
  } else if (KeyValue(line, "Name: ", value)) {
    name = value;
  } else if (KeyValue(line, "AvailOffsets: ", value)) {
    std::vector<std::string> pieces;
    boost::algorithm::split(pieces, value, boost::algorithm::is_any_of(" "), boost::algorithm::token_compress_on);
    for (const std::string& p : pieces) offsets.push_back(std::atoi(p.c_str()));
  } else {
    return false;
  }
  return true;
}

// Opens a layout file and checks its first line.
FileHandle OpenLayoutFile(const char* path, const char* firstLine) {
  if (!path) return FileHandle();
  FileHandle f(std::fopen(path, "r"));
  if (!f) return f;
  char line[kLineSize];
  fgetline(f.get(), line, static_cast<int>(kLineSize));
  if (boost::algorithm::trim_copy(std::string(line)) != firstLine) f.reset();
  return f;
}

// A type holds at most one record per hardware id value; further lines are not read, so that
// an oversized file cannot grow a type without bound.
const int kMaxRecords = 65536;

// Calls convert on every record line, after skipping the line that follows "Layout:";
// returns the number of lines convert accepted.
template <typename Convert>
int ReadRecords(FILE* f, Convert convert) {
  char line[kLineSize];
  if (std::feof(f)) return 0;
  fgetline(f, line, static_cast<int>(kLineSize));  // column titles
  int count = 0;
  while (count < kMaxRecords && !std::feof(f) && !std::ferror(f)) {
    fgetline(f, line, static_cast<int>(kLineSize));
    if (convert(line)) ++count;
  }
  return count;
}

MeaSubType KindFromLetter(const char* letter) {
  if (std::strcmp(letter, "E") == 0) return MeaSubTypeElectrode;
  if (std::strcmp(letter, "A") == 0) return MeaSubTypeAnalog;
  if (std::strcmp(letter, "D") == 0) return MeaSubTypeDigital;
  return MeaSubTypeUndefined;
}

bool ValidHWID(int hwid) { return hwid >= 0 && hwid <= 65535; }

}  // namespace

CKXLayout::CType::~CType() = default;

int CKXLayout::CMea::ReadLayout(const char* path) {
  FileHandle f = OpenLayoutFile(path, "ZEV MEA Layout");
  if (!f) return -1;
  int version = 0;
  ReadHeader(f.get(), [&](const std::string& line) { CommonHeaderKey(line, version, m_name, m_offsets); });
  if (version <= 0 || m_name.empty()) return -1;
  return ReadRecords(f.get(), [&](const char* line) {
    // Every %s field is at least as large as a whole line.
    char name[kLineSize], name2[kLineSize], letters[kLineSize];
    int hwid = 0, v[10] = {0};
    int n;
    if (version == 1) {
      n = std::sscanf(line, "%d %255s %255s %d %d %d %d %d %d %d %d %d %d", &hwid, name, letters, &v[0], &v[1], &v[2],
                      &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
      if (n != 13) return false;
      std::strcpy(name2, name);
    } else if (version == 2) {
      n = std::sscanf(line, "%d %255s %255s %255s %d %d %d %d %d %d %d %d %d %d", &hwid, name, name2, letters, &v[0],
                      &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
      if (n != 14) return false;  // a line short of its last value is not a record
    } else {
      return false;
    }
    if (!ValidHWID(hwid)) return false;
    int flags = 0;
    if (std::strchr(letters, 'A')) flags |= 1;
    if (std::strchr(letters, 'S')) flags |= 2;
    if (std::strchr(letters, 'R')) flags |= 4;
    if (std::strchr(letters, 'B')) flags |= 8;
    CChannelLayout record;
    record.SetHardwareChannel(static_cast<unsigned short>(hwid), "", MeaSubTypeElectrode, 1, 0, 50000000);
    if (flags & 1)
      record.SetLayoutChannel(name, name, name2, 0, "", flags, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                              v[9]);
    m_Channels.push_back(record);
    return true;
  });
}

int CKXLayout::CAmplifier::ReadLayout(const char* path) {
  FileHandle f = OpenLayoutFile(path, "ZEV Amplifier Layout");
  if (!f) return -1;
  int version = 0;
  ReadHeader(f.get(), [&](const std::string& line) { CommonHeaderKey(line, version, m_name, m_offsets); });
  if (version <= 0 || m_name.empty()) return -1;
  return ReadRecords(f.get(), [&](const char* line) {
    char kind[kLineSize];
    int hwid = 0, gain = 0, lower = 0, upper = 0;
    if (std::sscanf(line, "%d %255s %d %d %d", &hwid, kind, &gain, &lower, &upper) != 5) return false;
    if (!ValidHWID(hwid)) return false;
    CChannelLayout record;
    record.SetHardwareChannel(static_cast<unsigned short>(hwid), m_name.c_str(), KindFromLetter(kind), gain, lower,
                              upper);
    m_Channels.push_back(record);
    return true;
  });
}

int CKXLayout::CHardware::ReadLayout(const char* path) {
  if (m_bRead) return -1;
  m_bRead = true;
  FileHandle f = OpenLayoutFile(path, "ZEV Hardware Layout");
  if (!f) return -1;
  int version = 0;
  ReadHeader(f.get(), [&](const std::string& line) {
    std::string value;
    if (KeyValue(line, "Version: ", value)) {
      version = std::atoi(value.c_str());
    } else if (KeyValue(line, "Name: ", value)) {
      m_name = value;
    } else if (KeyValue(line, "StdMeaLayouts: ", value)) {
      m_StdMeaLayouts = std::atoi(value.c_str());
    } else if (KeyValue(line, "LayoutConfig: ", value)) {
      boost::algorithm::trim(value);
      std::vector<std::string> pieces;
      boost::algorithm::split(pieces, value, boost::algorithm::is_any_of(" "), boost::algorithm::token_compress_off);
      for (const std::string& piece : pieces) {
        std::vector<std::string> parts;
        boost::algorithm::split(parts, piece, boost::algorithm::is_any_of(":"), boost::algorithm::token_compress_on);
        if (parts.size() != 2) continue;  // not a pair (an empty piece between two blanks, say)
        m_LayoutConfig[boost::lexical_cast<int>(parts[0])] = boost::lexical_cast<int>(parts[1]);
      }
    }
  });
  if (version <= 0 || m_name.empty()) return -1;
  return ReadRecords(f.get(), [&](const char* line) {
    char kind[kLineSize], name[kLineSize];
    int hwid = 0, gain = 0, lower = 0, upper = 0, mapHWID = 0, mapTotal = 0;
    if (version == 1) {
      if (std::sscanf(line, "%d %255s %d %d %d %255s", &hwid, kind, &gain, &lower, &upper, name) != 6) return false;
    } else if (version == 2) {
      if (std::sscanf(line, "%d %255s %d %d %d %255s %d %d", &hwid, kind, &gain, &lower, &upper, name, &mapHWID,
                      &mapTotal) != 8)
        return false;
    } else {
      return false;
    }
    if (!ValidHWID(hwid)) return false;
    CChannelLayout record;
    record.SetHardwareChannel(static_cast<unsigned short>(hwid), m_name.c_str(), KindFromLetter(kind), gain, lower,
                              upper);
    record.SetChannelName(name, name, name);
    if (version == 2) record.SetMapHWID(mapHWID, mapTotal);
    m_Channels.push_back(record);
    return true;
  });
}

int CKXLayout::CHardware::GetStdMeaLayouts() const { return m_StdMeaLayouts; }
std::map<int, int> CKXLayout::CHardware::GetLayoutConfig() const { return m_LayoutConfig; }

// ---------------------------------------------------------------------------------------
// Lists of available types

CKXLayout::CAvailTypes::~CAvailTypes() { DeleteAll(); }

CKXLayout::CAvailTypes::CAvailTypes(const CAvailTypes& other) : std::vector<CType*>() { *this = other; }

CKXLayout::CAvailTypes& CKXLayout::CAvailTypes::operator=(const CAvailTypes& other) {
  if (this == &other) return *this;
  std::vector<CType*> copies;
  copies.reserve(other.size());
  for (const CType* t : other) {
    if (auto m = dynamic_cast<const CMea*>(t))
      copies.push_back(new CMea(*m));
    else if (auto a = dynamic_cast<const CAmplifier*>(t))
      copies.push_back(new CAmplifier(*a));
    else if (auto h = dynamic_cast<const CHardware*>(t))
      copies.push_back(new CHardware(*h));
  }
  DeleteAll();
  std::vector<CType*>::operator=(std::move(copies));
  return *this;
}

void CKXLayout::CAvailTypes::DeleteAll() {
  for (CType* t : *this) delete t;
  clear();
}

const CKXLayout::CType* CKXLayout::CAvailTypes::TypeAt(int index) const {
  return index >= 0 && index < static_cast<int>(size()) ? (*this)[static_cast<std::size_t>(index)] : nullptr;
}

template <typename T>
void CKXLayout::CAvailTypes::LoadFolder(const std::string& folder) {
  namespace fs = boost::filesystem;
  for (fs::directory_iterator it(folder), end; it != end; ++it) {
    const std::string file = it->path().filename().string();
    if (!boost::algorithm::ends_with(file, ".txt")) continue;
    std::unique_ptr<T> type(new T);
    if (type->ReadLayout(it->path().string().c_str()) >= 0) push_back(type.release());
  }
}

void CKXLayout::CAvailMeas::LoadAvail(const std::string& folder) { LoadFolder<CMea>(folder); }
void CKXLayout::CAvailAmpl::LoadAvail(const std::string& folder) { LoadFolder<CAmplifier>(folder); }
void CKXLayout::CAvailHard::LoadAvail(const std::string& folder) { LoadFolder<CHardware>(folder); }

void CKXLayout::CAvailTypes::GetAvailTypes(std::vector<std::string>& names) {
  names.clear();
  for (const CType* t : *this) names.push_back(t->m_name);
}

int CKXLayout::CAvailTypes::GetAvailTypeIndex(const char* name) const {
  if (!name) return -1;
  for (std::size_t i = 0; i < size(); ++i)
    if ((*this)[i]->m_name == name) return static_cast<int>(i);
  return -1;
}

std::string CKXLayout::CAvailTypes::GetAvailType(int index) const {
  const CType* t = TypeAt(index);
  return t ? t->m_name : std::string();
}

int CKXLayout::CAvailTypes::GetNumberOfAvailOffsets(int index) const {
  const CType* t = TypeAt(index);
  return t ? static_cast<int>(t->m_offsets.size()) : 0;
}

void CKXLayout::CAvailTypes::GetAvailOffsets(int index, std::vector<std::string>& offsets) const {
  offsets.clear();
  if (const CType* t = TypeAt(index))
    for (int o : t->m_offsets) offsets.push_back(IntText(o));
}

int CKXLayout::CAvailTypes::GetAvailOffsetAsInt(int index, int offsetIndex) const {
  const CType* t = TypeAt(index);
  if (!t || offsetIndex < 0 || offsetIndex >= static_cast<int>(t->m_offsets.size())) return 0;
  return t->m_offsets[static_cast<std::size_t>(offsetIndex)];
}

std::string CKXLayout::CAvailTypes::GetAvailOffsetAsString(int index, int offsetIndex) const {
  const CType* t = TypeAt(index);
  if (!t || offsetIndex < 0 || offsetIndex >= static_cast<int>(t->m_offsets.size())) return std::string();
  return IntText(t->m_offsets[static_cast<std::size_t>(offsetIndex)]);
}

int CKXLayout::CAvailTypes::GetAvailOffsetIndex(int index, int offset) const {
  const CType* t = TypeAt(index);
  if (!t) return -1;
  for (std::size_t i = 0; i < t->m_offsets.size(); ++i)
    if (t->m_offsets[i] == offset) return static_cast<int>(i);
  return -1;
}

int CKXLayout::CAvailTypes::GetStdMeaLayout(int index) const {
  const CHardware* h = dynamic_cast<const CHardware*>(TypeAt(index));
  return h ? h->m_StdMeaLayouts : -1;
}

std::map<int, int> CKXLayout::CAvailTypes::GetHwLayoutConfig(int index) const {
  const CHardware* h = dynamic_cast<const CHardware*>(TypeAt(index));
  return h ? h->m_LayoutConfig : std::map<int, int>();
}

// ---------------------------------------------------------------------------------------
// Configurations

void CKXLayout::CConfiguration::AddNewType(int typeIndex, int offsetIndex) {
  m_selections.emplace_back(typeIndex, offsetIndex);
}

void CKXLayout::CConfiguration::RemoveType(int position) {
  if (Valid(position)) m_selections.erase(m_selections.begin() + position);
}

void CKXLayout::CConfiguration::RemoveAll() { m_selections.clear(); }

void CKXLayout::CConfiguration::MoveType(int position, int step) {
  const long long other = static_cast<long long>(position) + step;
  if (Valid(position) && other >= 0 && other < static_cast<long long>(m_selections.size()))
    std::swap(m_selections[static_cast<std::size_t>(position)], m_selections[static_cast<std::size_t>(other)]);
}

void CKXLayout::CConfiguration::ChangeType(int position, int typeIndex) {
  if (Valid(position)) m_selections[static_cast<std::size_t>(position)].m_iTypeIndex = typeIndex;
}

void CKXLayout::CConfiguration::ChangeTypeOffset(int position, int offsetIndex) {
  if (Valid(position)) m_selections[static_cast<std::size_t>(position)].m_iOffsetIndex = offsetIndex;
}

int CKXLayout::CConfiguration::GetNumberOfLayouts() const { return static_cast<int>(m_selections.size()); }

int CKXLayout::CConfiguration::GetSelectedTypeIndex(int position) {
  return Valid(position) ? m_selections[static_cast<std::size_t>(position)].m_iTypeIndex : -1;
}

int CKXLayout::CConfiguration::GetSelectedOffsetIndex(int position) const {
  return Valid(position) ? m_selections[static_cast<std::size_t>(position)].m_iOffsetIndex : -1;
}

std::string CKXLayout::CConfiguration::GetSelectedType(int position) const {
  if (!Valid(position) || !m_pAvail) return std::string();
  return m_pAvail->GetAvailType(m_selections[static_cast<std::size_t>(position)].m_iTypeIndex);
}

int CKXLayout::CConfiguration::GetSelectedOffsetAsInt(int position) {
  if (!Valid(position) || !m_pAvail) return 0;
  const CLayoutSelection& s = m_selections[static_cast<std::size_t>(position)];
  return m_pAvail->GetAvailOffsetAsInt(s.m_iTypeIndex, s.m_iOffsetIndex);
}

std::string CKXLayout::CConfiguration::GetSelectedOffsetAsString(int position) const {
  if (!Valid(position) || !m_pAvail) return std::string();
  const CLayoutSelection& s = m_selections[static_cast<std::size_t>(position)];
  return m_pAvail->GetAvailOffsetAsString(s.m_iTypeIndex, s.m_iOffsetIndex);
}

void CKXLayout::CConfiguration::GetSelectedTypes(std::vector<std::string>& texts) {
  texts.clear();
  for (int i = 0; i < GetNumberOfLayouts(); ++i)
    if (m_selections[static_cast<std::size_t>(i)].m_iOffsetIndex >= 0)
      texts.push_back(GetSelectedType(i) + " @ " + GetSelectedOffsetAsString(i));
}
