/*
 * Prints the electrodes of a layout as JSON by plain string concatenation. probeDocument(file)
 * picks the layout and the electrode stream and passes them to probeDocument(layout, stream),
 * which gathers the electrode records once in `contacts`. Each per-contact array is then printed
 * from that one vector through list(), so entry k describes the same electrode in all of them. A
 * new per-contact array must go the same way to stay aligned.
 */
#include "layout/ProbeDocument.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "layout/KXLayout.h"
#include "stream/ZEVAChannel.h"
#include "stream/ZEVAStream.h"
#include "stream/ZEVAStreamFile.h"

namespace zeva {

namespace {

// The format version the document follows.
// The key under which a probe document names its format family, as the probe format fixes it.
constexpr char kFamilyKey[] = "specification";
constexpr const char* kProbeFormatVersion = "0.2.21";

// A name field as a JSON string: valid UTF-8 is kept, any other byte is read as Latin-1;
// quotes, backslashes and control characters are escaped.
std::string jsonString(const char* field, std::size_t size) {
  // A name that fills its field has no terminator; the bound keeps the scan inside the field.
  const std::size_t n = strnlen(field, size);
  const auto* s = reinterpret_cast<const unsigned char*>(field);
  bool utf8 = true;
  for (std::size_t i = 0; i < n && utf8;) {
    const unsigned char c = s[i];
    // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so two bytes. A lone continuation
    // byte such as 0xB5 matches no case and gives 0.
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the name also counts as not UTF-8, which keeps the reads of
    // s[i + k] below n.
    if (len == 0 || i + len > n) utf8 = false;
    for (std::size_t k = 1; utf8 && k < len; ++k) utf8 = (s[i + k] & 0xC0) == 0x80;
    i += len ? len : 1;
  }
  // The choice holds for the whole field: one byte that breaks the pattern makes every high byte
  // Latin-1.
  std::string out = "\"";
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = s[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      // Backslash, u, four digits and the terminator take seven characters.
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else if (c >= 0x80 && !utf8) {
      // Latin-1 codes equal Unicode code points, so two bytes suffice: 0xB5 becomes 0xC2 0xB5.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A length in micrometres: whole, or with the one decimal that half an odd extent needs.
std::string length(long long twice) {
  // The argument is twice the length, so integers do the work: 25 gives "12" and then ".5".
  std::string out = std::to_string(twice / 2);
  // Division truncates toward zero, so -1 / 2 is 0 and loses its sign; "-0" puts it back for
  // "-0.5", while -3 already gives "-1" and ".5".
  if (twice % 2 != 0) out = (twice < 0 && twice / 2 == 0 ? "-0" : out) + ".5";
  return out;
}

// A JSON array of one text per item, `perLine` items to a line, so that the document reads
// well as text.
template <class T, class F>
std::string list(const std::vector<T>& items, std::size_t perLine, F&& item) {
  if (items.empty()) return "[]";
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator goes before an item, so none trails the last. With 10 to a line, item 10 opens
    // the second line. perLine must not be 0.
    out += i == 0 ? "\n        " : i % perLine == 0 ? ",\n        " : ", ";
    out += item(items[i]);
  }
  return out + "\n      ]";
}

// The hardware id serves as the index into m_ChannelList, so it is checked against both the count
// and the list size before the access.
bool isElectrode(const CKXLayout& layout, long hwid) {
  return hwid >= 0 && hwid < std::min<long>(layout.GetCount(), static_cast<long>(layout.m_ChannelList.size())) &&
         layout.m_ChannelList[static_cast<std::size_t>(hwid)].m_SubType == MeaSubTypeElectrode;
}

}  // namespace

std::string probeDocument(const CKXLayout& layout, CZEVAStream* stream) {
  // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
  // size.
  const std::size_t count =
      static_cast<std::size_t>(std::max(0, std::min(layout.GetCount(), static_cast<int>(layout.m_ChannelList.size()))));
  // These point into the layout's own list, so the list must not change while the document is
  // built.
  std::vector<const CKXLayout::CChannelLayout*> contacts;
  for (std::size_t h = 0; h < count; ++h)
    if (layout.m_ChannelList[h].m_SubType == MeaSubTypeElectrode) contacts.push_back(&layout.m_ChannelList[h]);

  // Device channel index: the stream's slot of each hardware id (the first slot where two
  // channels claim one).
  std::map<long, long> slotOf;
  if (stream) {
    // GetChannel is called with a short, so the cap keeps the cast index in range.
    const long n = std::min<long>(stream->GetChannelCount(), 32767);
    // emplace leaves an existing key alone, which is what lets the first slot win.
    for (long i = 0; i < n; ++i)
      if (CZEVAChannel* c = stream->GetChannel(static_cast<short>(i))) slotOf.emplace(c->GetHWID(), i);
  }
  std::set<std::string> names;
  for (const auto* r : contacts) names.insert(std::string(r->m_szName, strnlen(r->m_szName, sizeof r->m_szName)));
  // The set drops duplicates, so the sizes match only when all names differ. A single repeat
  // switches all contacts to decorated names, never a mixture.
  const bool plainNames = names.size() == contacts.size();

  long long minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (std::size_t i = 0; i < contacts.size(); ++i) {
    const auto& r = *contacts[i];
    // A negative extent counts as 0. Halves are whole numbers here: an extent of 25 reaches 12 to
    // each side. The long long type also keeps the sums below from overflowing int.
    const long long halfX = std::max(0, r.m_iExtendX) / 2, halfY = std::max(0, r.m_iExtendY) / 2;
    // The first contact sets all four bounds, so the starting zeros do not stretch the box to the
    // origin. Without contacts the bounds stay 0.
    if (i == 0 || r.m_iPosX - halfX < minX) minX = r.m_iPosX - halfX;
    if (i == 0 || r.m_iPosY - halfY < minY) minY = r.m_iPosY - halfY;
    if (i == 0 || r.m_iPosX + halfX > maxX) maxX = r.m_iPosX + halfX;
    if (i == 0 || r.m_iPosY + halfY > maxY) maxY = r.m_iPosY + halfY;
  }

  // The first electrode's array name stands for the whole probe; contacts[0] may be read only when
  // there is one.
  std::string meaName =
      contacts.empty() ? std::string("\"\"") : jsonString(contacts[0]->m_szMeaName, sizeof contacts[0]->m_szMeaName);
  std::string doc = "{\n  \"";
  doc += kFamilyKey;
  doc += "\": \"probeinterface\",\n  \"version\": \"";
  doc += kProbeFormatVersion;
  doc += "\",\n  \"probes\": [\n    {\n      \"ndim\": 2,\n      \"si_units\": \"um\",\n";
  doc += "      \"annotations\": {\"name\": " + meaName + ", \"manufacturer\": \"\"},\n";
  using Record = const CKXLayout::CChannelLayout*;
  doc += "      \"contact_ids\": " +
         list(contacts, 10,
              [plainNames](Record r) {
                return plainNames ? jsonString(r->m_szName, sizeof r->m_szName)
                                  : jsonString(r->m_szDecoratedName, sizeof r->m_szDecoratedName);
              }) +
         ",\n";
  doc += "      \"contact_positions\": " +
         list(contacts, 6,
              [](Record r) { return "[" + std::to_string(r->m_iPosX) + ", " + std::to_string(r->m_iPosY) + "]"; }) +
         ",\n";
  doc += "      \"device_channel_indices\": " +
         list(contacts, 10,
              [&slotOf](Record r) {
                // With a null stream the map is empty, so each contact gets -1.
                const auto it = slotOf.find(r->m_iHWID);
                return std::to_string(it == slotOf.end() ? -1L : it->second);
              }) +
         ",\n";
  doc += "      \"contact_shapes\": " +
         list(contacts, 10,
              [](Record r) { return std::string(r->m_iExtendX == r->m_iExtendY ? "\"circle\"" : "\"rect\""); }) +
         ",\n";
  doc += "      \"contact_shape_params\": " +
         list(contacts, 4,
              [](Record r) {
                // The extent is the diameter, which is twice the radius, as length() expects: 30
                // prints 15 and 25 prints 12.5.
                if (r->m_iExtendX == r->m_iExtendY) return "{\"radius\": " + length(r->m_iExtendX) + "}";
                return "{\"width\": " + std::to_string(r->m_iExtendX) +
                       ", \"height\": " + std::to_string(r->m_iExtendY) + "}";
              }) +
         ",\n";
  doc += "      \"contact_plane_axes\": " + list(contacts, 4, [](Record) { return std::string("[[1, 0], [0, 1]]"); }) +
         ",\n";
  // The corners run round the box from (minX, minY) through (maxX, minY); the first is not
  // repeated at the end.
  doc += "      \"probe_planar_contour\": [[" + std::to_string(minX) + ", " + std::to_string(minY) + "], [" +
         std::to_string(maxX) + ", " + std::to_string(minY) + "], [" + std::to_string(maxX) + ", " +
         std::to_string(maxY) + "], [" + std::to_string(minX) + ", " + std::to_string(maxY) + "]],\n";
  doc += "      \"shank_ids\": " + list(contacts, 10, [](Record) { return std::string("\"\""); }) + ",\n";
  doc += "      \"contact_annotations\": {\n        \"hardware_id\": " +
         list(contacts, 10, [](Record r) { return std::to_string(r->m_iHWID); }) +
         ",\n        \"mea_number\": " + list(contacts, 10, [](Record r) { return std::to_string(r->m_iMeaNumber); }) +
         "\n      }\n";
  doc += "    }\n  ]\n}\n";
  return doc;
}

long electrodeStreamOf(CZEVAStreamFile& file) {
  const CKXLayout* layout = file.GetLayout();
  if (!layout) return -1;
  // Streams are tried in index order and the first electrode channel ends the search, so a stream
  // may carry other channels too.
  for (long i = 0; i < file.GetStreamCount(); ++i) {
    CZEVAStream* s = file.GetStream(i);
    if (!s || !s->HasRawData()) continue;
    const long n = std::min<long>(s->GetChannelCount(), 32767);
    for (long c = 0; c < n; ++c) {
      CZEVAChannel* ch = s->GetChannel(static_cast<short>(c));
      if (ch && isElectrode(*layout, ch->GetHWID())) return i;
    }
  }
  return -1;
}

std::string probeDocument(CZEVAStreamFile& file) {
  // A file without a layout still gets a document, printed from this default-constructed one.
  static const CKXLayout empty;
  const CKXLayout* layout = file.GetLayout();
  const long s = electrodeStreamOf(file);
  return probeDocument(layout ? *layout : empty, s >= 0 ? file.GetStream(s) : nullptr);
}

}  // namespace zeva
