#include "stream/ZEVAStream.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "detail/Assert.h"
#include "detail/ChunkWalker.h"
#include "detail/FileIO.h"
#include "detail/StreamInfo.h"
#include "stream/ZEVAChannel.h"
#include "stream/ZEVAChunk.h"
#include "stream/ZEVAEvtSpike.h"
#include "stream/ZEVAStreamFile.h"

using namespace zeva::detail;

namespace {
// Longest STRMFMT chunk the reader accepts and the writer writes.
constexpr unsigned long long kMaxStrmFmtSize = 10000;
// Smallest channel header a file stores; bounds the channel count read from a file.
constexpr std::uint64_t kMinChannelHdrBytes = 788;

// A fixed text field as a string, never reading past the field.
std::string fieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// Terminates a text field inside its own bytes, so that pointers into the record handed out
// by the getters never run past the field.
template <std::size_t N>
void terminate(char (&field)[N]) {
  field[N - 1] = '\0';
}

bool readID(FILE* f, char id[8]) {
  if (!readExact(f, id, 8)) return false;
  upperID(id);
  return true;
}
}  // namespace

CZEVAStream::CZEVAStream(CZEVAStreamFile* pFile)
    : m_pCurrentChunk(nullptr),
      m_qwStrmHdrSize(0),
      m_qwStrmFmtSize(0),
      m_pStrmFmtPrivate(nullptr),
      m_pStrmHdr(nullptr),
      m_ppChannels(nullptr),
      m_szChunkID{},
      m_szKind{},
      m_pStrmFmt(nullptr),
      m_pStreamFile(pFile),
      m_nPendingChunk(0),
      m_nChannelSlots(0) {}

CZEVAStream::~CZEVAStream() {
  DestroyChunks();
  ReleaseChannels();
  delete m_pStrmHdr;
  delete m_pStrmFmt;
  delete[] m_pStrmFmtPrivate;
  delete m_pCurrentChunk;
}

void CZEVAStream::ReleaseChannels() {
  for (std::size_t i = 0; i < m_nChannelSlots; ++i) delete m_ppChannels[i];
  delete[] m_ppChannels;
  m_ppChannels = nullptr;
  m_nChannelSlots = 0;
}

// ---- header getters ----

long CZEVAStream::GetChannelCount() { return m_pStrmHdr ? static_cast<long>(m_pStrmHdr->dwChannelCount) : 0; }
long CZEVAStream::GetHeaderVersion() { return m_pStrmHdr ? static_cast<long>(m_pStrmHdr->wVersion) : -1; }
const char* CZEVAStream::GetDataType() { return m_pStrmHdr ? m_pStrmHdr->szDataType : nullptr; }
const char* CZEVAStream::GetName() { return m_pStrmHdr ? m_pStrmHdr->szName : nullptr; }
const char* CZEVAStream::GetComment() { return m_pStrmHdr ? m_pStrmHdr->szComment : nullptr; }
int CZEVAStream::GetID() { return m_pStrmHdr ? static_cast<int>(m_pStrmHdr->sStreamNumber) : 0; }
long CZEVAStream::GetMilliSamplesPerSecond() {
  return m_pStrmHdr ? static_cast<long>(m_pStrmHdr->dwMilliSamplesPerSecond) : 0;
}
long CZEVAStream::GetSampleRate() { return GetMilliSamplesPerSecond() / 1000; }
const char* CZEVAStream::GetBufferID() { return m_pStrmHdr ? m_pStrmHdr->szBufferID : nullptr; }

// ---- format getters ----

int CZEVAStream::GetFormatVersion() { return m_pStrmFmt ? m_pStrmFmt->sVersion : 0; }
int CZEVAStream::GetUnitSign() { return m_pStrmFmt ? static_cast<int>(static_cast<signed char>(m_pStrmFmt->cUnitSign)) : 0; }
int CZEVAStream::GetADBits() { return m_pStrmFmt ? m_pStrmFmt->sADBits : 0; }
int CZEVAStream::GetADZero() { return m_pStrmFmt ? m_pStrmFmt->wADZero : 0; }
double CZEVAStream::GetUnitsPerAD() { return m_pStrmFmt ? m_pStrmFmt->dUnitsPerAD : 0.0; }
int CZEVAStream::GetBytesPerChannel() { return m_pStrmFmt ? m_pStrmFmt->sBytesPerChannel : 0; }
int CZEVAStream::GetDefaultSamplesPerSegment() { return m_pStrmFmt ? m_pStrmFmt->sDefaultSamplesPerSegment : 0; }
int CZEVAStream::GetDefaultSegmentCount() { return m_pStrmFmt ? m_pStrmFmt->sDefaultSegmentCount : 0; }

long CZEVAStream::GetStreamFormatPrivate(char** ppData) {
  ZEVA_ASSERT(ppData != nullptr);
  *ppData = m_pStrmFmtPrivate;
  return m_qwStrmFmtSize > 32 ? static_cast<long>(m_qwStrmFmtSize - 32) : 0;
}

ZEVHDR* CZEVAStream::GetZEVHDR() { return m_pStreamFile ? m_pStreamFile->GetZEVHDR() : nullptr; }

// ---- channels ----

CZEVAChannel* CZEVAStream::GetChannel(short i) {
  if (!m_ppChannels || i < 0 || i >= GetChannelCount() || static_cast<std::size_t>(i) >= m_nChannelSlots)
    return nullptr;
  return m_ppChannels[i];
}

CZEVAChannel* CZEVAStream::GetChannelHWID(short hwid) {
  for (std::size_t i = 0; i < m_nChannelSlots; ++i)
    if (m_ppChannels[i] && m_ppChannels[i]->GetHWID() == static_cast<long>(hwid)) return m_ppChannels[i];
  return nullptr;
}

const char* CZEVAStream::GetChannelName(short i) {
  CZEVAChannel* c = GetChannel(i);
  return c ? c->GetName() : "";
}

void CZEVAStream::GetMaxChannelPos(int& maxX, int& maxY) const {
  maxX = 0;
  maxY = 0;
  for (std::size_t i = 0; i < m_nChannelSlots; ++i) {
    const CZEVAChannel* c = m_ppChannels[i];
    if (!c) continue;
    if (c->GetPosX() > maxX) maxX = static_cast<int>(c->GetPosX());
    if (c->GetPosY() > maxY) maxY = static_cast<int>(c->GetPosY());
  }
}

// Position in percent of the largest position; 0 when the largest position is 0.
int CZEVAStream::GetRelativeChannelPosX(short i) const {
  if (!m_pStrmHdr || i < 0 || static_cast<std::uint32_t>(i) >= m_pStrmHdr->dwChannelCount ||
      static_cast<std::size_t>(i) >= m_nChannelSlots || !m_ppChannels[i])
    return -1;
  int maxX, maxY;
  GetMaxChannelPos(maxX, maxY);
  if (maxX == 0) return 0;
  return static_cast<int>(static_cast<long long>(m_ppChannels[i]->GetPosX()) * 100 / maxX);
}

int CZEVAStream::GetRelativeChannelPosY(short i) const {
  if (!m_pStrmHdr || i < 0 || static_cast<std::uint32_t>(i) >= m_pStrmHdr->dwChannelCount ||
      static_cast<std::size_t>(i) >= m_nChannelSlots || !m_ppChannels[i])
    return -1;
  int maxX, maxY;
  GetMaxChannelPos(maxX, maxY);
  if (maxY == 0) return 0;
  return static_cast<int>(static_cast<long long>(m_ppChannels[i]->GetPosY()) * 100 / maxY);
}

// ---- stream kind ----

bool CZEVAStream::HasRawData() {
  const char* t = GetDataType();
  if (!t) return false;
  return !std::strcmp(t, "analog") || !std::strcmp(t, "chat") || !std::strcmp(t, "filter") ||
         !std::strcmp(t, "digital");
}

bool CZEVAStream::HasContinuousData() { return m_pStreamFile && m_pStreamFile->GetRecordingMode() == 0; }

void* CZEVAStream::GetInfo() { return zeva::detail::CreateStreamInfo(this); }

// ---- header input and output ----

int CZEVAStream::ReadHdr(FILE* f) {
  if (!f) return 2;
  ZEVHDR* fileHdr = GetZEVHDR();
  // Without an owning header the stream is read in the newest layout.
  unsigned short V = fileHdr ? static_cast<unsigned short>(fileHdr->sVersion) : 11;

  char id[8];
  if (!readID(f, id) || std::memcmp(id, idSTRMHDR, 8) != 0) return 2;
  if (!readLE(f, m_qwStrmHdrSize)) return 2;

  if (!m_pStrmHdr) m_pStrmHdr = new STRMHDR;
  std::memset(m_pStrmHdr, 0, sizeof(STRMHDR));
  if (!readExact(f, m_pStrmHdr, V <= 4 ? 792 : sizeof(STRMHDR))) {
    delete m_pStrmHdr;
    m_pStrmHdr = nullptr;
    return 2;
  }
  terminate(m_pStrmHdr->szDataType);
  terminate(m_pStrmHdr->szName);
  terminate(m_pStrmHdr->szComment);
  terminate(m_pStrmHdr->szBufferID);
  if (V == 0) m_pStrmHdr->wVersion = 0;

  // A STRMFMT id right after the record: the stream stores no channel headers.
  std::uint64_t here = tellPos(f);
  if (!readID(f, id)) return 2;
  if (std::memcmp(id, idSTRMFMT, 8) == 0) m_pStrmHdr->dwChannelCount = 0;
  if (!seekTo(f, here)) return 2;

  ReleaseChannels();
  std::uint64_t count = m_pStrmHdr->dwChannelCount;
  if (count != 0) {
    // The count comes from the file: every channel header takes at least 788 bytes.
    if (count > bytesLeft(f) / kMinChannelHdrBytes) return 2;
    m_nChannelSlots = static_cast<std::size_t>(count);
    m_ppChannels = new CZEVAChannel*[m_nChannelSlots]();
  }
  const char* type = m_pStrmHdr->szDataType;
  const bool digital = std::strncmp(type, "digital", 7) == 0;
  const bool keepIDs = std::strncmp(type, "spikes", 6) == 0 || std::strncmp(type, "average", 7) == 0;
  std::uint64_t k = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    CZEVAChannel* c = new CZEVAChannel();
    m_ppChannels[k] = c;
    if (c->ReadHdr(f, V) != 0) {
      delete c;
      m_ppChannels[k] = nullptr;
      break;
    }
    // Old files number the channels of most streams by their slot; files of versions 7
    // and 8 give the single channel of a digital stream id 0. A further channel of such a
    // stream keeps the id it stores.
    if ((V == 7 || V == 8) && digital) {
      if (k == 0) c->SetChID(0);
    } else if (V <= 6 && !keepIDs) {
      c->SetChID(static_cast<long>(k));
    }
    ++k;
  }

  if (!readID(f, id) || std::memcmp(id, idSTRMFMT, 8) != 0) return 2;
  unsigned long long S = 0;
  if (!readLE(f, S) || S >= kMaxStrmFmtSize) return 2;
  m_qwStrmFmtSize = S;

  if (!m_pStrmFmt) m_pStrmFmt = new STRMFMT;
  std::memset(m_pStrmFmt, 0, sizeof(STRMFMT));
  char* fmt = reinterpret_cast<char*>(m_pStrmFmt);
  unsigned long long consumed = 24;
  bool ok = readExact(f, fmt, 24);
  if (ok) {
    if (m_pStrmFmt->sVersion == 0) {
      // The old 24-byte record has no second units-per-step value.
      m_pStrmFmt->dUnitsPerAD2 = m_pStrmFmt->dUnitsPerAD;
    } else {
      ok = readExact(f, fmt + 24, 8);
      consumed = 32;
    }
  }
  if (!ok) {
    delete m_pStrmFmt;
    m_pStrmFmt = nullptr;
    return 2;
  }
  m_pStrmFmt->sVersion = 1;

  delete[] m_pStrmFmtPrivate;
  m_pStrmFmtPrivate = nullptr;
  unsigned long long privateLen = S > consumed ? S - consumed : 0;
  if (privateLen > 0) {
    m_pStrmFmtPrivate = new char[static_cast<std::size_t>(privateLen)];
    if (!readExact(f, m_pStrmFmtPrivate, static_cast<std::size_t>(privateLen))) {
      delete[] m_pStrmFmtPrivate;
      m_pStrmFmtPrivate = nullptr;
      delete m_pStrmFmt;
      m_pStrmFmt = nullptr;
      return 2;
    }
  }
  m_qwStrmFmtSize = 32 + privateLen;

  // An id of more than 8 characters cannot serve as an 8-byte chunk id.
  if (V >= 5 && strnlen(m_pStrmHdr->szBufferID, sizeof m_pStrmHdr->szBufferID) > 8) return 5;
  DeriveIDs(V);
  if (strnlen(m_pStrmHdr->szBufferID, sizeof m_pStrmHdr->szBufferID) > 8) return 5;
  return 0;
}

void CZEVAStream::DeriveIDs(unsigned short V) {
  if (V >= 5) {
    // The data chunks carry the buffer id.
    std::memset(m_szChunkID, 0, sizeof m_szChunkID);
    std::memcpy(m_szChunkID, m_pStrmHdr->szBufferID, strnlen(m_pStrmHdr->szBufferID, 8));
    return;
  }

  // Old files store no buffer id: it is made from the stream name and the data type, and the
  // chunk id from the stream number and a kind word.
  const std::string name = fieldText(m_pStrmHdr->szName, sizeof m_pStrmHdr->szName);
  char* bufferID = m_pStrmHdr->szBufferID;
  std::memset(bufferID, 0, sizeof m_pStrmHdr->szBufferID);
  unsigned int n = 1;
  if (name.compare(0, 18, "Electrode Raw Data") == 0) {
    std::snprintf(bufferID, sizeof m_pStrmHdr->szBufferID, "%s%04x", "elec", n);
  } else if (name.compare(0, 15, "Analog Raw Data") == 0) {
    std::snprintf(bufferID, sizeof m_pStrmHdr->szBufferID, "%s%04x", "anlg", n);
  } else if (name.compare(0, 16, "Digital Raw Data") == 0) {
    std::snprintf(bufferID, sizeof m_pStrmHdr->szBufferID, "%s%04x", "digi", n);
  } else {
    std::size_t blank = name.rfind(' ');
    std::string number = blank == std::string::npos ? name : name.substr(blank + 1);
    n = static_cast<unsigned short>(std::strtol(number.c_str(), nullptr, 10));
  }

  std::string type = fieldText(m_pStrmHdr->szDataType, 8);
  for (char& ch : type) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  struct Kind {
    const char* type;
    const char* kind;
    const char* prefix;
  };
  static const Kind kinds[] = {
      {"analog", "raw", nullptr}, {"digital", "raw", nullptr}, {"params", "par", "para"},
      {"trigger", "trg", "trig"}, {"spikes", "spk", "spks"},   {"average", "evp", "mean"},
      {"chat", "cht", "chtl"},    {"filter", "flt", "filt"},
  };
  std::memset(m_szKind, 0, sizeof m_szKind);
  for (const Kind& k : kinds) {
    if (type.compare(0, std::strlen(k.type), k.type) != 0) continue;
    std::strncpy(m_szKind, k.kind, sizeof m_szKind - 1);
    if (k.prefix) std::snprintf(bufferID, sizeof m_pStrmHdr->szBufferID, "%s%04x", k.prefix, n & 0xFFFFu);
    break;
  }
  std::snprintf(m_szChunkID, sizeof m_szChunkID, "%05x%s",
                static_cast<unsigned int>(static_cast<std::uint16_t>(m_pStrmHdr->sStreamNumber)), m_szKind);
}

long CZEVAStream::WriteHdr(FILE* f) {
  if (!f || !m_pStrmHdr) return 0;
  unsigned long long size = sizeof(STRMHDR);
  for (std::size_t i = 0; i < m_nChannelSlots; ++i)
    if (m_ppChannels[i]) size += static_cast<unsigned long long>(m_ppChannels[i]->GetHdrSize());
  writeExact(f, idSTRMHDR, 8);
  writeLE(f, size);
  writeExact(f, m_pStrmHdr, sizeof(STRMHDR));
  for (std::size_t i = 0; i < m_nChannelSlots; ++i)
    if (m_ppChannels[i]) m_ppChannels[i]->WriteHdr(f);

  if (m_qwStrmFmtSize < 32 || m_qwStrmFmtSize >= kMaxStrmFmtSize) return 0;
  STRMFMT fmt{};
  if (m_pStrmFmt) fmt = *m_pStrmFmt;
  writeExact(f, idSTRMFMT, 8);
  writeLE(f, m_qwStrmFmtSize);
  writeExact(f, &fmt, sizeof fmt);
  if (m_pStrmFmtPrivate) writeExact(f, m_pStrmFmtPrivate, static_cast<std::size_t>(m_qwStrmFmtSize - 32));
  return 0;
}

CZEVAStream* CZEVAStream::Clone(CZEVAStreamFile* pNewFile) {
  CZEVAStream* s = new CZEVAStream(pNewFile);
  s->m_qwStrmHdrSize = m_qwStrmHdrSize;
  s->m_qwStrmFmtSize = m_qwStrmFmtSize;
  if (m_pStrmFmtPrivate && m_qwStrmFmtSize > 32) {
    std::size_t len = static_cast<std::size_t>(m_qwStrmFmtSize - 32);
    s->m_pStrmFmtPrivate = new char[len];
    std::memcpy(s->m_pStrmFmtPrivate, m_pStrmFmtPrivate, len);
  }
  if (m_pStrmHdr) s->m_pStrmHdr = new STRMHDR(*m_pStrmHdr);
  std::memcpy(s->m_szChunkID, m_szChunkID, sizeof m_szChunkID);
  std::memcpy(s->m_szKind, m_szKind, sizeof m_szKind);
  if (m_nChannelSlots) {
    s->m_nChannelSlots = m_nChannelSlots;
    s->m_ppChannels = new CZEVAChannel*[m_nChannelSlots]();
    for (std::size_t i = 0; i < m_nChannelSlots; ++i)
      s->m_ppChannels[i] = m_ppChannels[i] ? m_ppChannels[i]->Clone() : nullptr;
  }
  if (m_pStrmFmt) {
    s->m_pStrmFmt = new STRMFMT(*m_pStrmFmt);
    s->m_pStrmFmt->sVersion = 1;
  }
  return s;
}

// ---- chunk navigation ----

CZEVAChunk* CZEVAStream::ReadChunkFrom(FILE* f) {
  if (!f || !m_pStreamFile) return nullptr;
  // Chunk ids are matched without regard to case; a shorter id stands for itself padded
  // with blanks, as ids are stored.
  char want[8];
  std::size_t len = strnlen(m_szChunkID, 8);
  std::memset(want, ' ', 8);
  std::memcpy(want, m_szChunkID, len);
  upperID(want);

  ChunkWalker walker(f);
  DataChunkHeader hdr;
  char id[8];
  if (!walker.readID(hdr.id)) return nullptr;
  std::memcpy(id, hdr.id, 8);
  upperID(id);
  while (std::memcmp(id, want, 8) != 0) {
    if (!walker.skipBody() || !walker.readID(hdr.id)) return nullptr;
    std::memcpy(id, hdr.id, 8);
    upperID(id);
  }
  if (!walker.readDataRest(hdr)) return nullptr;
  CZEVAChunk* c = makeDataChunk(*m_pStreamFile, f, hdr);
  c->m_pStream = this;
  return c;
}

CZEVAChunk* CZEVAStream::GetFirstChunk() {
  DestroyChunks();
  if (!m_pStreamFile || !m_pStrmHdr) return nullptr;
  FILE* f = m_pStreamFile->GetFilePointer();
  if (!f || !seekTo(f, m_pStreamFile->GetFirstChunkPosition())) return nullptr;
  return ReadChunkFrom(f);
}

CZEVAChunk* CZEVAStream::GetNextChunk(CZEVAChunk* pPrev) {
  ZEVA_ASSERT(pPrev != nullptr);
  if (!m_pStreamFile || !m_pStrmHdr) return nullptr;
  FILE* f = m_pStreamFile->GetFilePointer();
  if (!f || !seekTo(f, pPrev->m_qwOffset + pPrev->m_qwSize)) return nullptr;
  CZEVAChunk* c = ReadChunkFrom(f);
  if (c) delete pPrev;
  return c;
}

CZEVAChunk* CZEVAStream::GetChunkNextTo(CZEVATimeStamp* t) {
  ZEVA_ASSERT(t != nullptr);
  const unsigned long long when = t->GetTimeStamp();
  CZEVAChunk* c = nullptr;
  CMIndex1* index = m_pStreamFile ? m_pStreamFile->GetIndex() : nullptr;
  if (index && !index->m_Items.empty()) {
    // Start at the last entry not later than t (the first entry when all are later).
    const std::vector<CMIndex1Item>& items = index->m_Items;
    std::size_t k = 0;
    while (k < items.size() && items[k].m_qwTime <= when) ++k;
    const CMIndex1Item& entry = items[k == 0 ? 0 : k - 1];
    if (!m_pStrmHdr) return nullptr;
    FILE* f = m_pStreamFile->GetFilePointer();
    if (!f) return nullptr;
    c = seekTo(f, entry.m_qwPosition) ? ReadChunkFrom(f) : GetFirstChunk();
  } else {
    c = GetFirstChunk();
  }
  while (c && c->GetTimeStampTo()->GetTimeStamp() <= when) {
    CZEVAChunk* next = GetNextChunk(c);
    if (!next) {
      delete c;
      return nullptr;
    }
    c = next;
  }
  return c;
}

bool CZEVAStream::MoveToChunk(CZEVATimeStamp* t) {
  ZEVA_ASSERT(t != nullptr);
  const unsigned long long when = t->GetTimeStamp();
  if (!m_pCurrentChunk) {
    m_pCurrentChunk = GetFirstChunk();
    if (!m_pCurrentChunk) return false;
  }
  if (when < m_pCurrentChunk->GetTimeStampFrom()->GetTimeStamp()) {
    delete m_pCurrentChunk;
    m_pCurrentChunk = GetFirstChunk();
    if (!m_pCurrentChunk) return false;
  }
  while (when >= m_pCurrentChunk->GetTimeStampTo()->GetTimeStamp()) {
    CZEVAChunk* next = GetNextChunk(m_pCurrentChunk);
    if (!next) {
      delete m_pCurrentChunk;
      m_pCurrentChunk = nullptr;
      return false;
    }
    m_pCurrentChunk = next;
  }
  return true;
}

void CZEVAStream::DestroyChunks() {
  for (std::size_t i = m_nPendingChunk; i < m_PendingChunks.size(); ++i) delete m_PendingChunks[i];
  m_PendingChunks.clear();
  m_nPendingChunk = 0;
}

// ---- events ----

CZEVAEvent* CZEVAStream::GetFirstEvent() {
  CZEVAChunk* chunk = GetFirstChunk();
  while (chunk) {
    CZEVAEvent* e = chunk->GetFirstEvent();
    if (e) return e;  // the event owns the chunk
    CZEVAChunk* next = GetNextChunk(chunk);
    if (!next) {
      delete chunk;
      return nullptr;
    }
    chunk = next;
  }
  return nullptr;
}

// Events advance themselves; the stream never hands out a following event.
CZEVAEvent* CZEVAStream::GetNextEvent(CZEVAEvent*) { return nullptr; }

CZEVAEvent* CZEVAStream::GetEventNextTo(CZEVATimeStamp* t) {
  ZEVA_ASSERT(t != nullptr);
  CZEVAChunk* chunk = GetChunkNextTo(t);
  if (!chunk) return nullptr;
  CZEVAEvent* e = chunk->GetFirstEvent();
  const char* type = GetDataType();
  const bool raw = type && (!std::strcmp(type, "analog") || !std::strcmp(type, "chat") ||
                            !std::strcmp(type, "filter"));
  while (!e) {
    CZEVAChunk* next = GetNextChunk(chunk);
    if (!next) break;
    chunk = next;
    e = chunk->GetFirstEvent();
    // A raw stream whose chunk and the next hold no frame is not searched further.
    if (!e && raw) break;
  }
  if (!e) {
    delete chunk;
    return nullptr;
  }
  const unsigned long long wanted = t->GetTimeStamp();
  while (e->Get_TimeStamp()->GetTimeStamp() < wanted) {
    if (!e->Next()) break;
  }
  return e;
}

void CZEVAStream::EventCountFromTo(CZEVATimeStamp* pFrom, CZEVATimeStamp* pTo, long* pCounts) {
  ZEVA_ASSERT(pFrom != nullptr && pTo != nullptr && pCounts != nullptr);
  CZEVAEvent* e = GetEventNextTo(pFrom);
  if (!e) return;
  const char* type = GetDataType();
  CZEVAEvtSpike* spike = (type && !std::strcmp(type, "spikes")) ? dynamic_cast<CZEVAEvtSpike*>(e) : nullptr;
  const long channels = GetChannelCount();
  const unsigned long long to = pTo->GetTimeStamp();
  do {
    if (e->Get_TimeStamp()->GetTimeStamp() >= to) break;
    if (spike) {
      // The caller's array has one entry per channel of the stream; a channel field outside
      // that range comes from a damaged record and is not counted.
      const short ch = spike->GetChannel();
      if (ch >= 0 && ch < channels) ++pCounts[ch];
    } else {
      ++pCounts[0];
    }
  } while (e->Next());
  delete e;
}

// ---- raw data (not built yet: every reader gives 0 and copies nothing) ----

long CZEVAStream::GetRawData(short*, long, CZEVATimeStamp*, CZEVATimeStamp*) { return 0; }
long CZEVAStream::GetRawDataOfChannel(short*, long) { return 0; }
long CZEVAStream::GetRawDataOfChannelStartCount(short*, long, long, long) { return 0; }
long CZEVAStream::GetRawDataBufferSize(CZEVATimeStamp*, CZEVATimeStamp*) { return 0; }
long CZEVAStream::GetRawDataBufferSizeOfChannel() { return 0; }
long CZEVAStream::GetSweepRawDataBufferSize(long) { return 0; }
long CZEVAStream::GetSweepRawData(short*, long, long) { return 0; }
long CZEVAStream::GetSweepRawData(short*, long, long, long, long) { return 0; }
long CZEVAStream::GetSweepRawDataOfChannel(short*, long, long, long) { return 0; }
long CZEVAStream::GetSweepRawDataOfChannel(short*, long, long, long, long, long) { return 0; }
