/*
 * Holds one record per channel, with names, positions, display geometry and amplifier settings,
 * and moves the whole set to and from a tagged binary chunk. The index of a record in
 * m_ChannelList is the hwid that callers pass: setters ignore an index outside the list, and
 * getters answer from a shared default record. Records are stored as raw memory images, so their
 * layout is part of the file format. Queries that walk the list mostly stop at QueryCount, while
 * those that take a hwid or look for a maximum use the whole list.
 */
#include "layout/KXLayout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <type_traits>

#include "detail/Assert.h"
#include "detail/ByteCursor.h"
#include "detail/FileIO.h"
#include "layout/detail/LayoutText.h"

using zeva::detail::ByteCursor;
using zeva::detail::FieldText;
using zeva::detail::IntText;

const char idLAYOUTHDR[9] = "LAYOUT  ";

CKXLayout CKXLayout::MEALayout;

// ReadLayout copies stored bytes straight over a record and WriteLayout writes the object's own
// bytes. That is only valid while the type is standard layout and trivially copyable, so a
// std::string or a virtual method in it must not compile.
static_assert(std::is_standard_layout<CKXLayout::CChannelLayout>::value, "record image");
static_assert(std::is_trivially_copyable<CKXLayout::CChannelLayout>::value, "record image");

namespace {

// Size of the chunk fields between the 64-bit size and the records.
constexpr std::size_t kLayoutHeadSize = 32;

// Copies a name into a 257-byte field, keeping at most 256 characters.
void CopyName(char (&field)[257], const char* text) {
  // A null name is treated as an empty one, and strnlen never looks beyond the limit, so a longer
  // text is cut.
  std::size_t n = text ? strnlen(text, CKXLayout::MaxNameLength) : 0;
  if (n) std::memcpy(field, text, n);
  // Clears the whole rest of the field, which both terminates the text and removes the remains of
  // a longer earlier name that would otherwise end up in the file. With 256 characters kept,
  // exactly one zero is written.
  std::memset(field + n, 0, sizeof field - n);
}

// value × 100 / max, truncating toward zero, held within the range of int.
int Percent(int value, int max) {
  // The product is formed in 64 bits because value * 100 leaves the int range above about 21
  // million. Percent(1, 3) gives 33 and Percent(-1, 3) gives -33. The divisor must not be 0; both
  // callers test for that first.
  const long long p = static_cast<long long>(value) * 100 / max;
  return static_cast<int>(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, p)));
}

// Built on first use and never changed afterwards, so getters may return references to it for any
// index outside the list.
const CKXLayout::CChannelLayout& DefaultRecord() {
  static const CKXLayout::CChannelLayout record;
  return record;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Channel record

CKXLayout::CChannelLayout::CChannelLayout() {
  // Must come first, since it wipes the whole object, padding included. Positions, names and all
  // fields not set below start as zero, and the padding bytes that WriteLayout puts in the file
  // are defined.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  // The -1 values mark a channel as not assigned: IsAvail tests the MEA number and IsConnected the
  // gain for being at least 0, so a fresh record fails both.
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

void CKXLayout::CChannelLayout::SetLayoutChannel(const char* name, const char* decoratedName, const char* altName,
                                                 int meaNumber, const char* meaName, int electrodeType, int posX,
                                                 int posY, int posZ, int extendX, int extendY, int extendZ,
                                                 int displayX, int displayY, int displayExtendX, int displayExtendY) {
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

void CKXLayout::CChannelLayout::SetHardwareChannel(unsigned short hwid, const char* amplifierName, MeaSubType subType,
                                                   int gain, int lowerFrequency, int upperFrequency) {
  m_iHWID = hwid;
  CopyName(m_szAmplifierName, amplifierName);
  m_SubType = subType;
  m_iGain = gain;
  m_iLowerFrequency = lowerFrequency;
  m_iUpperFrequency = upperFrequency;
  // Resets the mapping to the channel itself, so a different mapping has to be set with SetMapHWID
  // after this call, not before. m_iMapTotal stays as it was.
  m_iMapHWID = hwid;
}

void CKXLayout::CChannelLayout::SetMapHWID(int mapHWID, int mapTotal) {
  m_iMapHWID = mapHWID;
  m_iMapTotal = mapTotal;
}

// Stored size of one record in bytes. Any unknown version gets the size of version 3, so callers
// must check the version themselves before relying on the result.
int CKXLayout::CChannelLayout::getSize(int version) {
  switch (version) {
    case 1: return 844;
    case 2: return 1360;
    default: return 1368;
  }
}

// Fills in what an older record did not store, and must run after the stored bytes are in place
// because it derives the values from them. A version 2 record with m_iHWID 17 gets m_iMapHWID 17;
// a version 1 record also takes its name as alternative name. m_iMapTotal is left alone.
void CKXLayout::CChannelLayout::CompleteOlderVersion(int version) {
  if (version == 1) std::memcpy(m_szAltName, m_szName, sizeof m_szAltName);
  if (version == 1 || version == 2) m_iMapHWID = m_iHWID;
  // A stored name field may lack its terminator; the record keeps at most 256 characters.
  m_szName[256] = m_szDecoratedName[256] = m_szMeaName[256] = m_szAltName[256] = m_szAmplifierName[256] = '\0';
}

bool CKXLayout::CChannelLayout::ReadLayout(FILE* pFile, int version) {
  if (version < 1 || version > 3) return false;
  std::vector<unsigned char> image;
  // Reads into a buffer first, so a failed read leaves the record unchanged.
  if (!zeva::detail::readBlock(pFile, static_cast<std::uint64_t>(getSize(version)), image)) return false;
  // Versions 1 and 2 cover only the front of the record, 844 or 1360 bytes; the fields behind keep
  // their present values until CompleteOlderVersion sets some of them.
  std::memcpy(static_cast<void*>(this), image.data(), image.size());
  CompleteOlderVersion(version);
  return true;
}

void CKXLayout::CChannelLayout::WriteLayout(FILE* pFile) { zeva::detail::writeExact(pFile, this, sizeof *this); }

// Joins the fields as name:key=value pairs, for example "12:name=12:hwid=5:" and so on. "show" is
// 1 only when the record belongs to the MEA asked for. The name is inserted as it is, so a colon
// in it is not escaped.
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

// Runs the default constructor first so that the three configurations are bound to this object's
// lists before the assignment copies the contents.
CKXLayout::CKXLayout(const CKXLayout& other) : CKXLayout() { *this = other; }

// Copies member by member because the configurations were constructed with the addresses of their
// owner's lists. Taking them over whole could tie this object to the lists of the other one, so
// only their selections are copied. A new data member must be added here by hand.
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

// Gives out the one shared static instance; the caller must not delete it.
CKXLayout* CKXLayout::GetMEALayout() { return &MEALayout; }

// Reads tag, head and records into local variables and changes the object only at the end, so
// every failed check leaves the old layout intact. The file position has moved by then and is not
// restored.
bool CKXLayout::ReadLayout(FILE* pFile) {
  char id[8];
  if (!zeva::detail::readExact(pFile, id, sizeof id)) return false;
  for (std::size_t i = 0; i < sizeof id; ++i)
    if (id[i] != idLAYOUTHDR[i]) return false;

  // The size field is not used: the record size follows from the version.
  std::vector<unsigned char> head;
  // These 40 bytes are the 64-bit size followed by eight 32-bit fields, of which the last is the
  // record count.
  if (!zeva::detail::readBlock(pFile, 8 + kLayoutHeadSize, head)) return false;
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
  // The count is checked before it is used as a size: a negative one would turn into a huge
  // unsigned number in the multiplication below. The stored total must agree with it, so a loaded
  // layout has m_iTotal equal to the length of its list.
  if (count < 0 || count > MaxChannels || total != count) return false;

  const std::size_t recordSize = static_cast<std::size_t>(CChannelLayout::getSize(version));
  std::vector<unsigned char> body;
  // The whole body is fetched at once; 60 records of version 1 take 60 * 844 = 50640 bytes.
  if (!zeva::detail::readBlock(pFile, recordSize * static_cast<std::size_t>(count), body)) return false;

  // Records that already existed keep what a shorter stored record does not cover.
  std::vector<CChannelLayout> list = m_ChannelList;
  // Added records start with the constructor's defaults and surplus ones are dropped. A count of 0
  // leaves an empty list.
  list.resize(static_cast<std::size_t>(count));
  ByteCursor records(body.data(), body.size());
  for (CChannelLayout& record : list) {
    // Copies only the stored size, not sizeof record, so that each record starts at the right
    // place in the body when an older version is read.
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

// Writes version 3 whatever version was read, because the records go out in their present memory
// form. The size of CChannelLayout therefore has to stay equal to what getSize gives for version
// 3, or ReadLayout would split the body at the wrong places.
void CKXLayout::WriteLayout(FILE* pFile) {
  const std::uint64_t count = m_ChannelList.size();
  zeva::detail::writeExact(pFile, idLAYOUTHDR, 8);
  // Counts the bytes that follow this field: 60 records of 1368 bytes give 82080 + 32 = 82112.
  zeva::detail::writeLE<std::uint64_t>(pFile, sizeof(CChannelLayout) * count + kLayoutHeadSize);
  zeva::detail::writeLE<std::int32_t>(pFile, 3);
  zeva::detail::writeLE<std::int32_t>(pFile, m_SourceType);
  // ReadLayout accepts the chunk only if this total equals the record count written last in the
  // head.
  zeva::detail::writeLE<std::int32_t>(pFile, m_iTotal);
  zeva::detail::writeLE<std::int32_t>(pFile, m_iElec);
  zeva::detail::writeLE<std::int32_t>(pFile, m_iAnalog);
  zeva::detail::writeLE<std::int32_t>(pFile, m_iDigi);
  zeva::detail::writeLE<std::int32_t>(pFile, 0);
  zeva::detail::writeLE<std::int32_t>(pFile, static_cast<std::int32_t>(count));
  for (CChannelLayout& record : m_ChannelList) record.WriteLayout(pFile);
}

// Common bounds check for access by hwid. The pointer leads into m_ChannelList and is valid only
// until the list is resized or replaced. A negative number converted to unsigned becomes very
// large and so gives null.
const CKXLayout::CChannelLayout* CKXLayout::Record(unsigned int hwid) const {
  return hwid < m_ChannelList.size() ? &m_ChannelList[hwid] : nullptr;
}

CKXLayout::CChannelLayout* CKXLayout::Record(unsigned int hwid) {
  return hwid < m_ChannelList.size() ? &m_ChannelList[hwid] : nullptr;
}

void CKXLayout::SetLayoutChannel(unsigned short hwid, const char* name, const char* decoratedName, const char* altName,
                                 int meaNumber, const char* meaName, int electrodeType, int posX, int posY, int posZ,
                                 int extendX, int extendY, int extendZ, int displayX, int displayY, int displayExtendX,
                                 int displayExtendY) {
  if (CChannelLayout* r = Record(hwid))
    r->SetLayoutChannel(name, decoratedName, altName, meaNumber, meaName, electrodeType, posX, posY, posZ, extendX,
                        extendY, extendZ, displayX, displayY, displayExtendX, displayExtendY);
}

void CKXLayout::SetLayoutChannel(int offset, const CChannelLayout& record) {
  // The target is the record's own m_iHWID shifted by the offset: offset 64 and m_iHWID 5 select
  // slot 69. The sum is made in 64 bits so that it cannot overflow, and a slot outside the list is
  // ignored, as with offset 0 and an unassigned record (-1). The copy keeps its own m_iHWID.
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

// Avoids copying a record of well over a thousand bytes for each getter. The reference may point
// into the list, so it must not be kept across a change of the list.
const CKXLayout::CChannelLayout& CKXLayout::RecordOrDefault(unsigned int hwid) const {
  const CChannelLayout* r = Record(hwid);
  return r ? *r : DefaultRecord();
}

std::string CKXLayout::GetElectrodeName(unsigned int hwid) const { return FieldText(RecordOrDefault(hwid).m_szName); }
std::string CKXLayout::GetDecoratedElectrodeName(unsigned int hwid) const {
  return FieldText(RecordOrDefault(hwid).m_szDecoratedName);
}
std::string CKXLayout::GetElectrodeNameEx(unsigned int hwid, int meaNumber) const {
  return RecordOrDefault(hwid).BuildNameString(meaNumber);
}
std::string CKXLayout::GetMeaName(unsigned short hwid) const { return FieldText(RecordOrDefault(hwid).m_szMeaName); }
std::string CKXLayout::GetAmplifierName(unsigned short hwid) const {
  return FieldText(RecordOrDefault(hwid).m_szAmplifierName);
}
MeaSubType CKXLayout::GetMeaSubType(unsigned short hwid) const { return RecordOrDefault(hwid).m_SubType; }
std::string CKXLayout::GetMeaSubTypeAsString(unsigned short hwid) const {
  switch (GetMeaSubType(hwid)) {
    case MeaSubTypeElectrode: return "E";
    case MeaSubTypeAnalog: return "A";
    case MeaSubTypeDigital: return "D";
    // Covers the undefined subtype and also any unknown number, since m_SubType can come unchecked
    // from a file.
    default: return "U";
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
  // GetMaxChannelPos starts at 0 and never returns less, so this one test prevents a division by
  // zero and also covers an MEA with no electrodes or only negative positions. With a largest
  // position of 1000, a channel at 250 gives 25.
  if (maxX == 0) return 0;
  return Percent(RecordOrDefault(hwid).m_iPosX, maxX);
}
int CKXLayout::GetRelativeChannelPosY(int meaNumber, unsigned short hwid) const {
  int maxX = 0, maxY = 0;
  GetMaxChannelPos(meaNumber, MeaSubTypeElectrode, maxX, maxY);
  if (maxY == 0) return 0;
  return Percent(RecordOrDefault(hwid).m_iPosY, maxY);
}

// Number of records the list queries may visit. m_iTotal is kept apart from the list, so the
// smaller of the two is taken to stay inside it; a total of 60 with 40 records gives 40, and a
// negative total gives 0.
std::size_t CKXLayout::QueryCount() const {
  if (m_iTotal <= 0) return 0;
  return std::min(static_cast<std::size_t>(m_iTotal), m_ChannelList.size());
}

// Returns the stored total as it is, which need not be the number of records; loops over
// m_ChannelList use QueryCount instead.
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

// Compares the plain name exactly, not the decorated or alternative one, and returns the index in
// the list, not the record's m_iHWID. If a name occurs twice, the lower index wins. A null or
// unknown name sets 65535 and returns false, so the output is written in either case.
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

// Counts records of any subtype that carry this MEA number, analog and digital ones included.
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
    // Only electrodes count here. With electrodes on MEAs 1, 0 and 0 and an analog channel on MEA
    // 2, the result is 0, 1.
    if (r.m_SubType == MeaSubTypeElectrode && r.m_iMeaNumber != -1) meas.push_back(r.m_iMeaNumber);
  }
  // std::unique removes only neighbouring duplicates, so the sort has to come first; it also gives
  // callers ascending numbers.
  std::sort(meas.begin(), meas.end());
  meas.erase(std::unique(meas.begin(), meas.end()), meas.end());
  return meas;
}

int CKXLayout::GetNumberOfMEAIndices() const { return static_cast<int>(GetMEAIndices().size()); }

// Takes records of any subtype into account, so it can exceed GetNumberOfMEAIndices: an MEA number
// that occurs only on an analog channel is counted here but not there.
int CKXLayout::GetNumberOfMEAs() const {
  std::set<int> meas;
  for (std::size_t i = 0; i < QueryCount(); ++i)
    if (m_ChannelList[i].m_iMeaNumber != -1) meas.insert(m_ChannelList[i].m_iMeaNumber);
  return static_cast<int>(meas.size());
}

int CKXLayout::GetNumberOfConfigMEAs() const { return GetNumberOfMEAs(); }

// The first match in list order stands for the whole MEA, so the MEA and amplifier names come from
// that one electrode even if later ones differ. Null, which the callers turn into an empty string,
// means that the MEA has no electrode.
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

// Counts different names, not devices: two amplifiers of the same name count once, and electrodes
// without an amplifier name together count as one more.
int CKXLayout::GetNumberOfAmps(const std::vector<CChannelLayout>& records) const {
  std::set<std::string> names;
  for (const CChannelLayout& r : records)
    if (r.m_SubType == MeaSubTypeElectrode) names.insert(FieldText(r.m_szAmplifierName));
  return static_cast<int>(names.size());
}

int CKXLayout::GetNumberOfAmpsForMEA(int meaNumber) const {
  return GetNumberOfAmps(GetChannelLayoutsForMea(meaNumber));
}

int CKXLayout::GetTotalNumberOfAmps() const {
  int n = 0;
  // Adds up the counts per MEA, so an amplifier name used on two MEAs is counted twice.
  for (int mea : GetMEAIndices()) n += GetNumberOfAmpsForMEA(mea);
  return n;
}

int CKXLayout::GetNumberOfConfigAmps() const { return GetTotalNumberOfAmps(); }

// Looks in the list of available amplifiers and not in the channel records, so ReadLayout, which
// leaves that list alone, does not change the answer. An unknown name gives 0.
int CKXLayout::GetNumberOfElectrodeChannels(const std::string& amplifierName) const {
  const int index = m_AvailAmpl.GetAvailTypeIndex(amplifierName.c_str());
  return index < 0 ? 0 : static_cast<int>(m_AvailAmpl[static_cast<std::size_t>(index)]->m_Channels.size());
}

void CKXLayout::GetMaxChannelPos(int meaNumber, MeaSubType subType, int& x, int& y) const {
  int mx = 0, my = 0;
  for (const CChannelLayout& r : m_ChannelList) {
    // For both filters -1 means no restriction, so records without an MEA cannot be selected on
    // their own here, unlike in GetElectrodeChannelCount.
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
      // Takes the far edge of each channel: display position 900 with extend 100 reaches 1000. The
      // sum is made in 64 bits because two large int values could overflow.
      mx = std::max(mx, static_cast<long long>(r.m_iDisplayX) + r.m_iDisplayExtendX);
      my = std::max(my, static_cast<long long>(r.m_iDisplayY) + r.m_iDisplayExtendY);
    }
  }
  // Only the upper end needs a limit, since the maximum starts at 0 and cannot become negative.
  x = static_cast<int>(std::min<long long>(mx, INT32_MAX));
  y = static_cast<int>(std::min<long long>(my, INT32_MAX));
}
