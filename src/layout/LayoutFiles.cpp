// CKXLayout: the layout definition files (MEA, amplifier and hardware types) and the lists
// of available types loaded from a folder of them.
#include "layout/KXLayout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "detail/Assert.h"
#include "detail/Platform.h"
#include "layout/detail/FolderText.h"
#include "layout/detail/LayoutText.h"

using zeva::detail::IntText;

// ---------------------------------------------------------------------------------------
// Layout definition files

char* fgetline(FILE* pFile, char* buffer, int size) {
  // Returns a pointer to the terminating zero, so the result minus buffer is the length of the
  // line. An empty line, the end of the file and a null pFile all give an empty string; callers
  // tell them apart with feof and ferror.
  ZEVA_ASSERT(buffer != nullptr);
  ZEVA_ASSERT(size > 0);
  int n = 0;
  // The bound is tested before the next character is taken, so nothing is lost from a long line:
  // the following call returns the rest. With size 256, a line of exactly 255 characters leaves
  // its newline unread, and the next call yields an empty line.
  while (pFile && n < size - 1) {
    int c = std::fgetc(pFile);
    if (c == EOF || c == '\n') break;
    buffer[n++] = static_cast<char>(c);
  }
  buffer[n] = '\0';
  return buffer + n;
}

namespace {

// Lets the early returns in the ReadLayout methods close the file without code of their own.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// Tied to the %255s widths in the sscanf formats below: 255 characters plus the terminating zero.
// Change them together.
const std::size_t kLineSize = 256;

// Reads header lines (trimmed) up to "Layout:" or the end of the file, handing each to take.
template <typename Take>
void ReadHeader(FILE* f, Take take) {
  char line[kLineSize];
  // The end of the file shows only after a read has hit it, so take can receive a last empty line;
  // it matches no key. On "Layout:" the stream is left at the column titles, where ReadRecords
  // goes on.
  while (!std::feof(f) && !std::ferror(f)) {
    fgetline(f, line, static_cast<int>(kLineSize));
    std::string text = zeva::detail::Trimmed(std::string(line));
    if (text == "Layout:") return;
    take(text);
  }
}

// The value of a header line that begins with key, or false.
bool KeyValue(const std::string& line, const char* key, std::string& value) {
  const std::size_t n = std::strlen(key);
  // The keys include the blank after the colon, so a bare "Name:" does not match. "Name: X" with
  // the key "Name: " gives "X"; a line shorter than the key simply compares unequal.
  if (line.compare(0, n, key) != 0) return false;
  value = line.substr(n);
  return true;
}

// The header keys every kind of layout file shares: "Version: ", "Name: " and
// "AvailOffsets: ". True when the line held one of them.
bool CommonHeaderKey(const std::string& line, int& version, std::string& name, std::vector<int>& offsets) {
  std::string value;
  if (KeyValue(line, "Version: ", value)) {
    // Text that is no number gives 0, which the callers reject together with a missing version.
    version = std::atoi(value.c_str());
  } else if (KeyValue(line, "Name: ", value)) {
    name = value;
  } else if (KeyValue(line, "AvailOffsets: ", value)) {
    // Offsets are appended, so a second such line adds to the list, while a repeated version or
    // name replaces the earlier one.
    for (const std::string& p : zeva::detail::SplitAt(value, ' ', true)) offsets.push_back(std::atoi(p.c_str()));
  } else {
    return false;
  }
  return true;
}

// Opens a layout file and checks its first line.
FileHandle OpenLayoutFile(const char* path, const char* firstLine) {
  if (!path) return FileHandle();
  // Binary: the lines are read the same on every system (no CRLF translation, no stop at a
  // Ctrl-Z byte).
  FileHandle f(zeva::platform::openFile(path, "rb"));
  if (!f) return f;
  char line[kLineSize];
  fgetline(f.get(), line, static_cast<int>(kLineSize));
  // A wrong first line closes the file, so callers have a single test for every kind of failure.
  // On success the stream stands at the second line, ready for ReadHeader.
  if (zeva::detail::Trimmed(std::string(line)) != firstLine) f.reset();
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
  // The header ended without "Layout:", which counts as a type with no records and not as a
  // failure.
  if (std::feof(f)) return 0;
  fgetline(f, line, static_cast<int>(kLineSize));  // column titles
  int count = 0;
  // Only accepted lines count towards the limit; rejected ones are passed over.
  while (count < kMaxRecords && !std::feof(f) && !std::ferror(f)) {
    fgetline(f, line, static_cast<int>(kLineSize));
    if (convert(line)) ++count;
  }
  return count;
}

// The whole field has to match: "E" is an electrode, but "EA" is undefined. Such a record is still
// kept.
MeaSubType KindFromLetter(const char* letter) {
  if (std::strcmp(letter, "E") == 0) return MeaSubTypeElectrode;
  if (std::strcmp(letter, "A") == 0) return MeaSubTypeAnalog;
  if (std::strcmp(letter, "D") == 0) return MeaSubTypeDigital;
  return MeaSubTypeUndefined;
}

// The callers cast the id to unsigned short after this test; without it 65536 would wrap to 0 and
// pass for another channel.
bool ValidHWID(int hwid) { return hwid >= 0 && hwid <= 65535; }

}  // namespace

CKXLayout::CType::~CType() = default;

int CKXLayout::CMea::ReadLayout(const char* path) {
  FileHandle f = OpenLayoutFile(path, "ZEV MEA Layout");
  if (!f) return -1;
  int version = 0;
  ReadHeader(f.get(), [&](const std::string& line) { CommonHeaderKey(line, version, m_name, m_offsets); });
  // An unknown version such as 3 passes here, but then every record line is refused and the result
  // is 0, not -1.
  if (version <= 0 || m_name.empty()) return -1;
  return ReadRecords(f.get(), [&](const char* line) {
    // Every %s field is at least as large as a whole line.
    char name[kLineSize], name2[kLineSize], letters[kLineSize];
    int hwid = 0, v[10] = {0};
    int n;
    if (version == 1) {
      // Thirteen fields: the id, one name, the letters and ten numbers. Version 2 has a second
      // name before the letters, hence fourteen.
      n = std::sscanf(line, "%d %255s %255s %d %d %d %d %d %d %d %d %d %d", &hwid, name, letters, &v[0], &v[1], &v[2],
                      &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
      if (n != 13) return false;
      // Version 1 has a single name, which serves as both.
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
    // The letters may stand in any order and number: "AR" and "RA" both give 1 + 4 = 5.
    if (std::strchr(letters, 'A')) flags |= 1;
    if (std::strchr(letters, 'S')) flags |= 2;
    if (std::strchr(letters, 'R')) flags |= 4;
    if (std::strchr(letters, 'B')) flags |= 8;
    CChannelLayout record;
    // The file has no gain or limit columns, so these values are fixed.
    record.SetHardwareChannel(static_cast<unsigned short>(hwid), "", MeaSubTypeElectrode, 1, 0, 50000000);
    // Without an 'A' the record keeps only its hardware channel, and the names, flags and numbers
    // of the line are dropped. The line still counts as accepted.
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
    // The format is the same for every version above 0. Text after the fifth field is ignored.
    if (std::sscanf(line, "%d %255s %d %d %d", &hwid, kind, &gain, &lower, &upper) != 5) return false;
    if (!ValidHWID(hwid)) return false;
    CChannelLayout record;
    // The name comes from the header, which is why the header has to be complete before the
    // records are read.
    record.SetHardwareChannel(static_cast<unsigned short>(hwid), m_name.c_str(), KindFromLetter(kind), gain, lower,
                              upper);
    m_Channels.push_back(record);
    return true;
  });
}

int CKXLayout::CHardware::ReadLayout(const char* path) {
  // An object reads once. The flag is set before the file is opened, so a failed attempt also uses
  // up the object, and a second call cannot append channels to the first set.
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
      for (const std::string& piece : zeva::detail::SplitAt(zeva::detail::Trimmed(value), ' ', false)) {
        const std::vector<std::string> parts = zeva::detail::SplitAt(piece, ':', true);
        if (parts.size() != 2) continue;  // not a pair (an empty piece between two blanks, say)
        // "1:2 3:4" maps 1 to 2 and 3 to 4. When a key is repeated, the last pair wins.
        m_LayoutConfig[zeva::detail::WholeInt(parts[0])] = zeva::detail::WholeInt(parts[1]);
      }
    }
  });
  if (version <= 0 || m_name.empty()) return -1;
  return ReadRecords(f.get(), [&](const char* line) {
    char kind[kLineSize], name[kLineSize];
    int hwid = 0, gain = 0, lower = 0, upper = 0, mapHWID = 0, mapTotal = 0;
    // Version 1 lines have six fields; version 2 adds the two mapping numbers, so eight are
    // required.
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

// The base starts empty on purpose: copying the vector itself would leave two lists owning, and
// deleting, the same objects.
CKXLayout::CAvailTypes::CAvailTypes(const CAvailTypes& other) : std::vector<CType*>() { *this = other; }

CKXLayout::CAvailTypes& CKXLayout::CAvailTypes::operator=(const CAvailTypes& other) {
  if (this == &other) return *this;
  std::vector<CType*> copies;
  copies.reserve(other.size());
  for (const CType* t : other) {
    // The casts find the concrete class so that the copy keeps its derived members. The order
    // stays the same, and the old types are deleted only after all copies exist.
    if (auto m = dynamic_cast<const CMea*>(t)) copies.push_back(new CMea(*m));
    else if (auto a = dynamic_cast<const CAmplifier*>(t)) copies.push_back(new CAmplifier(*a));
    else if (auto h = dynamic_cast<const CHardware*>(t)) copies.push_back(new CHardware(*h));
  }
  DeleteAll();
  // Hands over the pointers, and with them the ownership of the copies.
  std::vector<CType*>::operator=(std::move(copies));
  return *this;
}

void CKXLayout::CAvailTypes::DeleteAll() {
  for (CType* t : *this) delete t;
  clear();
}

// The bounds check for the index-based getters below, which turn the null pointer into a neutral
// result.
const CKXLayout::CType* CKXLayout::CAvailTypes::TypeAt(int index) const {
  return index >= 0 && index < static_cast<int>(size()) ? (*this)[static_cast<std::size_t>(index)] : nullptr;
}

// Adds to the list without clearing it, so loading the same folder twice enters its types twice.
template <typename T>
void CKXLayout::CAvailTypes::LoadFolder(const std::string& folder) {
  zeva::detail::ForEachEntry(folder, [this](const std::string& file, const std::string& path) {
    if (!zeva::detail::EndsWith(file, ".txt")) return;
    std::unique_ptr<T> type(new T);
    // A file with a valid header but no records (result 0) is kept; only -1 drops it. After
    // release the list owns the type.
    if (type->ReadLayout(path.c_str()) >= 0) push_back(type.release());
  });
}

void CKXLayout::CAvailMeas::LoadAvail(const std::string& folder) { LoadFolder<CMea>(folder); }
void CKXLayout::CAvailAmpl::LoadAvail(const std::string& folder) { LoadFolder<CAmplifier>(folder); }
void CKXLayout::CAvailHard::LoadAvail(const std::string& folder) { LoadFolder<CHardware>(folder); }

void CKXLayout::CAvailTypes::GetAvailTypes(std::vector<std::string>& names) {
  names.clear();
  for (const CType* t : *this) names.push_back(t->m_name);
}

int CKXLayout::CAvailTypes::GetAvailTypeIndex(const char* name) const {
  // Names are compared exactly; among types of equal name the first is found.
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
  // Cleared before the lookup, so a bad index leaves an empty list and not the caller's old
  // contents.
  offsets.clear();
  if (const CType* t = TypeAt(index))
    for (int o : t->m_offsets) offsets.push_back(IntText(o));
}

int CKXLayout::CAvailTypes::GetAvailOffsetAsInt(int index, int offsetIndex) const {
  const CType* t = TypeAt(index);
  // The 0 for a bad index looks like a real offset of 0; GetNumberOfAvailOffsets gives the valid
  // range. The string variant returns an empty string instead.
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
  // Here -1 stands for a bad type index as well as for an offset the type does not list.
  if (!t) return -1;
  for (std::size_t i = 0; i < t->m_offsets.size(); ++i)
    if (t->m_offsets[i] == offset) return static_cast<int>(i);
  return -1;
}

int CKXLayout::CAvailTypes::GetStdMeaLayout(int index) const {
  // The cast gives null both for a bad index and for a type that is not hardware, so both end in
  // -1.
  const CHardware* h = dynamic_cast<const CHardware*>(TypeAt(index));
  return h ? h->m_StdMeaLayouts : -1;
}

std::map<int, int> CKXLayout::CAvailTypes::GetHwLayoutConfig(int index) const {
  const CHardware* h = dynamic_cast<const CHardware*>(TypeAt(index));
  return h ? h->m_LayoutConfig : std::map<int, int>();
}
