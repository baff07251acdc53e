#include "stream/ZEVAChannel.h"

#include <cstring>
#include <memory>

#include "detail/FileIO.h"

namespace {
// Result buffers of the name getters, shared by all channels.
char g_szName[258];
char g_szDecoratedName[258];
char g_szComment[516];

// Copies a fixed text field into a result buffer, never reading past the field.
const char* copyField(char* out, std::size_t outSize, const char* field, std::size_t fieldSize) {
  std::size_t n = strnlen(field, fieldSize);
  if (n >= outSize) n = outSize - 1;
  std::memcpy(out, field, n);
  out[n] = '\0';
  return out;
}

// The plain name becomes the decorated name (headers that store no decorated name).
void nameToDecorated(ChannelHeader& h) {
  std::memset(h.szDecoratedName, 0, sizeof h.szDecoratedName);
  std::memcpy(h.szDecoratedName, h.szName, strnlen(h.szName, sizeof h.szName));
}
}  // namespace

CZEVAChannel::CZEVAChannel() : m_ppReferences(nullptr), m_pChannelHdr(nullptr), m_nReferenceSlots(0) {}

CZEVAChannel::~CZEVAChannel() {
  ReleaseReferences();
  delete m_pChannelHdr;
}

void CZEVAChannel::ReleaseReferences() {
  for (std::size_t i = 0; i < m_nReferenceSlots; ++i) delete m_ppReferences[i];
  delete[] m_ppReferences;
  m_ppReferences = nullptr;
  m_nReferenceSlots = 0;
}

int CZEVAChannel::GetHeaderVersion() {
  return m_pChannelHdr ? static_cast<int>(static_cast<std::int16_t>(m_pChannelHdr->wVersion)) : 0;
}
long CZEVAChannel::GetID() { return m_pChannelHdr ? static_cast<long>(m_pChannelHdr->dwChannelID) : -1; }
long CZEVAChannel::GetHWID() { return m_pChannelHdr ? static_cast<long>(m_pChannelHdr->dwHWID) : -1; }
long CZEVAChannel::GetGroupID() { return m_pChannelHdr ? static_cast<long>(m_pChannelHdr->wGroupID) : -1; }
long CZEVAChannel::GetReferenceCount() {
  return m_pChannelHdr ? static_cast<long>(m_pChannelHdr->dwReferenceCount) : 0;
}

long CZEVAChannel::GetRefBufferID(long i) {
  if (i < 0 || i >= GetReferenceCount() || static_cast<std::size_t>(i) >= m_nReferenceSlots || !m_ppReferences[i])
    return -1;
  return static_cast<long>(m_ppReferences[i]->wBufferID);
}

long CZEVAChannel::GetRefChannelID(long i) {
  if (i < 0 || i >= GetReferenceCount() || static_cast<std::size_t>(i) >= m_nReferenceSlots || !m_ppReferences[i])
    return -1;
  return static_cast<long>(m_ppReferences[i]->dwChannelID);
}

const char* CZEVAChannel::GetName() {
  if (!m_pChannelHdr) {
    g_szName[0] = '\0';
    return g_szName;
  }
  return copyField(g_szName, sizeof g_szName, m_pChannelHdr->szDecoratedName, sizeof m_pChannelHdr->szDecoratedName);
}

const char* CZEVAChannel::GetDecoratedName() {
  if (!m_pChannelHdr) {
    g_szDecoratedName[0] = '\0';
    return g_szDecoratedName;
  }
  return copyField(g_szDecoratedName, sizeof g_szDecoratedName, m_pChannelHdr->szDecoratedName,
                   sizeof m_pChannelHdr->szDecoratedName);
}

const char* CZEVAChannel::GetComment() {
  if (!m_pChannelHdr) {
    g_szComment[0] = '\0';
    return g_szComment;
  }
  return copyField(g_szComment, sizeof g_szComment, m_pChannelHdr->szComment, sizeof m_pChannelHdr->szComment);
}

// The geometry getters give 0 on a channel without a header (a caller error).
long CZEVAChannel::GetGain() const { return m_pChannelHdr ? m_pChannelHdr->lGain : -1; }
long CZEVAChannel::GetPosX() const { return m_pChannelHdr ? m_pChannelHdr->lPosX : 0; }
long CZEVAChannel::GetPosY() const { return m_pChannelHdr ? m_pChannelHdr->lPosY : 0; }
long CZEVAChannel::GetPosZ() const { return m_pChannelHdr ? m_pChannelHdr->lPosZ : 0; }
long CZEVAChannel::GetExtendX() const { return m_pChannelHdr ? m_pChannelHdr->lExtendX : 0; }
long CZEVAChannel::GetExtendY() const { return m_pChannelHdr ? m_pChannelHdr->lExtendY : 0; }
long CZEVAChannel::GetDiameter() const { return m_pChannelHdr ? m_pChannelHdr->lDiameter : 0; }
long CZEVAChannel::GetDisplayX() const { return m_pChannelHdr ? m_pChannelHdr->lDisplayX : 0; }
long CZEVAChannel::GetDisplayY() const { return m_pChannelHdr ? m_pChannelHdr->lDisplayY : 0; }
long CZEVAChannel::GetDisplayExtendX() const { return m_pChannelHdr ? m_pChannelHdr->lDisplayExtendX : 0; }
long CZEVAChannel::GetDisplayExtendY() const { return m_pChannelHdr ? m_pChannelHdr->lDisplayExtendY : 0; }
long CZEVAChannel::GetLowF() const { return m_pChannelHdr ? m_pChannelHdr->lLowF : 0; }
long CZEVAChannel::GetHighF() const { return m_pChannelHdr ? m_pChannelHdr->lHighF : 0; }

int CZEVAChannel::ReadHdr(FILE* f, unsigned short V) {
  using namespace zeva::detail;
  if (!f) return 2;
  if (!m_pChannelHdr) m_pChannelHdr = new ChannelHeader;
  std::memset(m_pChannelHdr, 0, sizeof(ChannelHeader));
  char* rec = reinterpret_cast<char*>(m_pChannelHdr);

  if (V <= 5) {
    // Headers of these files end after the reference count.
    if (!readExact(f, rec, 788)) {
      delete m_pChannelHdr;
      m_pChannelHdr = nullptr;
      return 2;
    }
    m_pChannelHdr->wGroupID = 0;
    nameToDecorated(*m_pChannelHdr);
    m_pChannelHdr->lGain = -1;
  } else {
    if (!readExact(f, rec, 792)) {
      delete m_pChannelHdr;
      m_pChannelHdr = nullptr;
      return 2;
    }
    std::uint16_t version = m_pChannelHdr->wVersion;
    if (version == 0) {
      nameToDecorated(*m_pChannelHdr);
      m_pChannelHdr->lGain = -1;
    } else {
      // Version 1 adds the rest of the decorated name and the gain, version 2 the geometry.
      // A short extension leaves what is missing zero.
      std::size_t more = version == 1 ? 260 : 312;
      (void)readExact(f, rec + 792, more);
    }
  }

  ReleaseReferences();
  std::uint64_t count = m_pChannelHdr->dwReferenceCount;
  if (count != 0) {
    // The count comes from the file: it must fit in what the file still holds.
    if (count > bytesLeft(f) / sizeof(ChannelReference)) return 2;
    // The table exists before its size is recorded: an allocation that fails leaves none.
    m_ppReferences = new ChannelReference*[static_cast<std::size_t>(count)]();
    m_nReferenceSlots = static_cast<std::size_t>(count);
    for (std::size_t i = 0; i < m_nReferenceSlots; ++i) {
      ChannelReference* r = new ChannelReference;
      if (!readExact(f, r, sizeof *r)) {
        delete r;
        return 2;
      }
      m_ppReferences[i] = r;
    }
  }
  return 0;
}

int CZEVAChannel::GetHdrSize() {
  return static_cast<int>(sizeof(ChannelHeader) +
                          sizeof(ChannelReference) * static_cast<std::size_t>(GetReferenceCount()));
}

long CZEVAChannel::WriteHdr(FILE* f) {
  using namespace zeva::detail;
  if (!m_pChannelHdr) return 0;
  // The whole record is written, so its version must say so: an older version would make a
  // reader take fewer bytes than were written.
  ChannelHeader out = *m_pChannelHdr;
  if (out.wVersion < 2) out.wVersion = 2;
  writeExact(f, &out, sizeof out);
  ChannelReference empty{};
  long n = GetReferenceCount();
  for (long i = 0; i < n; ++i) {
    const ChannelReference* r =
        static_cast<std::size_t>(i) < m_nReferenceSlots && m_ppReferences[i] ? m_ppReferences[i] : &empty;
    writeExact(f, r, sizeof *r);
  }
  return 0;
}

CZEVAChannel* CZEVAChannel::Clone() {
  // Held until complete, so that an allocation that fails leaks nothing.
  std::unique_ptr<CZEVAChannel> c(new CZEVAChannel());
  if (!m_pChannelHdr) return c.release();
  c->m_pChannelHdr = new ChannelHeader(*m_pChannelHdr);
  c->m_pChannelHdr->wVersion = 2;  // the full record that WriteHdr writes
  if (m_nReferenceSlots) {
    c->m_ppReferences = new ChannelReference*[m_nReferenceSlots]();
    c->m_nReferenceSlots = m_nReferenceSlots;
    for (std::size_t i = 0; i < m_nReferenceSlots; ++i)
      if (m_ppReferences[i]) c->m_ppReferences[i] = new ChannelReference(*m_ppReferences[i]);
  }
  return c.release();
}

void CZEVAChannel::SetChID(long id) {
  if (m_pChannelHdr) m_pChannelHdr->dwChannelID = static_cast<std::uint32_t>(id);
}
