#include "stream/ZEVAStream.h"

#include <cctype>
#include <cerrno>
#include <climits>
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
#include "stream/detail/StreamFileParts.h"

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

namespace {

// The next chunk of stream s from file position pos on, skipping the chunks of other streams
// by their size fields; the stdio position of f is left alone.
CZEVAChunk* readStreamChunkAt(CZEVAStream& s, FILE* f, std::uint64_t pos) {
  if (!f || !s.m_pStreamFile) return nullptr;
  // Chunk ids are matched without regard to case; a shorter id stands for itself padded
  // with blanks, as ids are stored.
  char want[8];
  std::size_t len = strnlen(s.m_szChunkID, 8);
  std::memset(want, ' ', 8);
  std::memcpy(want, s.m_szChunkID, len);
  upperID(want);

  CZEVAStreamFile& file = *s.m_pStreamFile;
  ChunkWalker walker(f, pos, f == file.m_pFile ? &file.m_qwFileSize : nullptr);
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
  noteDataChunk(file, hdr.from);
  CZEVAChunk* c = makeDataChunk(file, f, hdr, walker.pos());
  c->m_pStream = &s;
  return c;
}

}  // namespace

CZEVAChunk* CZEVAStream::ReadChunkFrom(FILE* f) {
  if (!f || !m_pStreamFile) return nullptr;
  const std::uint64_t here = tellPos(f);
  if (here == UINT64_MAX) return nullptr;
  CZEVAChunk* c = readStreamChunkAt(*this, f, here);
  // The file position is left at the start of the payload.
  if (c) seekTo(f, c->m_qwOffset);
  return c;
}

CZEVAChunk* CZEVAStream::GetFirstChunk() {
  DestroyChunks();
  if (!m_pStreamFile || !m_pStrmHdr) return nullptr;
  FILE* f = m_pStreamFile->GetFilePointer();
  if (!f) return nullptr;
  return readStreamChunkAt(*this, f, m_pStreamFile->GetFirstChunkPosition());
}

CZEVAChunk* CZEVAStream::GetNextChunk(CZEVAChunk* pPrev) {
  ZEVA_ASSERT(pPrev != nullptr);
  if (!m_pStreamFile || !m_pStrmHdr) return nullptr;
  FILE* f = m_pStreamFile->GetFilePointer();
  const std::uint64_t next = pPrev->m_qwOffset + pPrev->m_qwSize;
  if (!f || next < pPrev->m_qwOffset || next > static_cast<std::uint64_t>(INT64_MAX)) return nullptr;
  CZEVAChunk* c = readStreamChunkAt(*this, f, next);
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
    c = entry.m_qwPosition <= static_cast<std::uint64_t>(INT64_MAX) ? readStreamChunkAt(*this, f, entry.m_qwPosition)
                                                                    : GetFirstChunk();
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

// ---- raw data ----
//
// Frames are located inside a chunk by their time: frame j of a chunk lies at its from time
// plus j sample periods, the period taken in whole microseconds as the raw event steps
// (40 us at 25 kHz, 333 us at 3 kHz). A time t inside a chunk falls into frame
// (t - from) / period. Whole chunks, and the tail of a chunk when a range runs past its end,
// are taken by the frames their payload holds, so a chunk whose time span and frame count
// disagree never reads past its payload. Counts never exceed 4,294,967,295 values: a range
// that would hold more gives 0.

namespace {

constexpr std::uint64_t kMaxValues = 4294967295ull;

// Whole frames in dt nanoseconds at msps millisamples per second.
std::uint64_t framesIn(std::uint64_t msps, std::uint64_t dt) {
  if (msps == 0) return 0;
  const std::uint64_t period = (1000000000ull / msps) * 1000;
  if (period != 0) return dt / period;
  // Rates above 1 MHz have no whole-microsecond period: count by the rate itself.
  unsigned __int128 f = static_cast<unsigned __int128>(msps / 1000) * dt / 1000000000u;
  return f > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(f);
}

// frames × channels, or kMaxValues + 1 when that exceeds the 32-bit count limit.
std::uint64_t valuesOf(std::uint64_t frames, std::uint64_t channels) {
  if (channels != 0 && frames > kMaxValues / channels) return kMaxValues + 1;
  return frames * channels;
}

// Where copied frames go: all channels frame-interleaved (room counted in values, so a
// capacity may end inside a frame) or one channel only (room counted in frames).
class RawSink {
 public:
  RawSink(short* out, std::uint64_t room, std::uint64_t channels, long channel)
      : m_out(out), m_room(room), m_channels(channels), m_channel(channel) {}

  std::uint64_t done() const { return m_done; }
  bool full() const { return m_room == 0; }
  // Whether `frames` frames fit completely into the room left.
  bool fits(std::uint64_t frames) const {
    return m_channel < 0 ? valuesOf(frames, m_channels) <= m_room : frames <= m_room;
  }

  // Copies frames [first, first + count) of the chunk's payload, at most as many values as
  // there is room for; count must lie within the whole frames of the payload. On a short
  // read nothing of this call counts as stored and the result is false.
  bool take(FILE* f, const CZEVAChunk* c, std::uint64_t first, std::uint64_t count) {
    if (count == 0 || m_room == 0) return true;
    const std::uint64_t frameBytes = 2 * m_channels;
    std::uint64_t pos = c->m_qwOffset + first * frameBytes;
    if (m_channel < 0) {
      // Straight into the caller's buffer: the payload is little-endian like the host.
      std::uint64_t n = count * m_channels;
      if (n > m_room) n = m_room;
      if (!readAt(f, pos, m_out + m_done, static_cast<std::size_t>(n * 2))) return false;
      m_done += n;
      m_room -= n;
      return true;
    }
    std::uint64_t frames = count < m_room ? count : m_room;
    const std::uint64_t perBlock = m_channels >= kBlockValues ? 1 : kBlockValues / m_channels;
    // The block grows to what a call needs, at most kBlockValues values: short reads do not
    // pay for clearing a whole block.
    const std::uint64_t need = (frames < perBlock ? frames : perBlock) * m_channels;
    if (m_block.size() < need) m_block.resize(static_cast<std::size_t>(need));
    const std::size_t stride = static_cast<std::size_t>(m_channels);
    std::uint64_t stored = 0;
    while (stored < frames) {
      const std::uint64_t k = frames - stored < perBlock ? frames - stored : perBlock;
      if (!readAt(f, pos, m_block.data(), static_cast<std::size_t>(k * frameBytes))) return false;
      pos += k * frameBytes;
      short* dst = m_out + m_done + stored;
      const short* src = m_block.data() + m_channel;
      for (std::uint64_t i = 0; i < k; ++i, src += stride) dst[i] = *src;
      stored += k;
    }
    m_done += frames;
    m_room -= frames;
    return true;
  }

 private:
  static constexpr std::uint64_t kBlockValues = 32768;  // de-interleaving block
  short* m_out;
  std::uint64_t m_room;
  std::uint64_t m_done = 0;
  std::uint64_t m_channels;
  long m_channel;
  std::vector<short> m_block;
};

std::uint64_t framesOf(const CZEVAChunk* c, std::uint64_t channels) { return c->m_qwSize / (2 * channels); }

std::uint64_t roomOf(long lCount) { return lCount > 0 ? static_cast<std::uint64_t>(lCount) : 0; }

// GetRawData's walk: copies the frames of stream s between two time stamps into the sink,
// moving the stream's current chunk along. False when a whole chunk that fitted into the
// room left could not be read completely.
bool copyRange(CZEVAStream& s, CZEVATimeStamp* pFrom, CZEVATimeStamp* pTo, RawSink& sink) {
  const std::uint64_t from = pFrom->GetTimeStamp(), to = pTo->GetTimeStamp();
  if (!s.MoveToChunk(pFrom)) return true;
  FILE* f = s.m_pStreamFile->GetFilePointer();
  const std::uint64_t msps = static_cast<std::uint64_t>(s.GetMilliSamplesPerSecond());
  const std::uint64_t channels = static_cast<std::uint64_t>(s.GetChannelCount());
  CZEVAChunk* c = s.m_pCurrentChunk;
  std::uint64_t cf = c->GetTimeStampFrom()->GetTimeStamp(), ct = c->GetTimeStampTo()->GetTimeStamp();
  auto moveOn = [&]() {
    CZEVAChunk* next = s.GetNextChunk(c);
    if (!next) return false;
    s.m_pCurrentChunk = c = next;
    cf = c->GetTimeStampFrom()->GetTimeStamp();
    ct = c->GetTimeStampTo()->GetTimeStamp();
    return true;
  };

  // The range starts inside the current chunk: its frames from the one that holds `from`,
  // up to `to` or to the end of the payload.
  if (cf < from) {
    const std::uint64_t avail = framesOf(c, channels);
    std::uint64_t first = framesIn(msps, from - cf);
    if (first > avail) first = avail;
    std::uint64_t last = avail;
    if (to < ct) {
      const std::uint64_t n = framesIn(msps, to - from);
      if (n < avail - first) last = first + n;
    }
    if (!sink.take(f, c, first, last - first)) return true;
    // A range that ends inside this chunk leaves it current, so that the next range goes on
    // from here.
    if (to < ct || sink.full() || !moveOn()) return true;
  }
  // Whole chunks.
  while (to >= ct) {
    const std::uint64_t avail = framesOf(c, channels);
    const bool whole = sink.fits(avail);
    if (!sink.take(f, c, 0, avail)) return !whole;
    if (sink.full() || !moveOn()) return true;
  }
  // The range ends inside the current chunk: its first frames up to `to`.
  if (to > cf) {
    const std::uint64_t n = framesIn(msps, to - cf);
    const std::uint64_t avail = framesOf(c, channels);
    sink.take(f, c, 0, n < avail ? n : avail);
  }
  return true;
}

// Copies `count` frames of stream s, starting `first` frames after the first frame of its
// current chunk, chunk after chunk (gaps between chunks do not count). Stops early when the
// stream ends or a read comes up short.
void copyFrames(CZEVAStream& s, std::uint64_t first, std::uint64_t count, RawSink& sink) {
  FILE* f = s.m_pStreamFile->GetFilePointer();
  const std::uint64_t channels = static_cast<std::uint64_t>(s.GetChannelCount());
  CZEVAChunk* c = s.m_pCurrentChunk;
  auto moveOn = [&]() {
    CZEVAChunk* next = s.GetNextChunk(c);
    if (!next) return false;
    s.m_pCurrentChunk = c = next;
    return true;
  };
  std::uint64_t avail = framesOf(c, channels);
  while (first >= avail) {  // the chunk that holds frame `first`
    first -= avail;
    if (!moveOn()) return;
    avail = framesOf(c, channels);
  }
  while (count > 0) {
    const std::uint64_t n = avail - first < count ? avail - first : count;
    if (!sink.take(f, c, first, n)) return;
    count -= n;
    if (count == 0 || sink.full() || !moveOn()) return;
    first = 0;
    avail = framesOf(c, channels);
  }
}

// New time stamps of the start and end of sweep lSweep, for a raw stream of a triggered
// recording whose sweeps are known; false (and none) otherwise.
bool sweepRange(CZEVAStream& s, long lSweep, CZEVATimeStamp*& start, CZEVATimeStamp*& end) {
  start = end = nullptr;
  if (!s.HasRawData() || s.HasContinuousData() || !s.m_pStreamFile || s.GetChannelCount() <= 0)
    return false;
  start = s.m_pStreamFile->GetSweepStartTimeAt(lSweep);
  end = s.m_pStreamFile->GetSweepEndTimeAt(lSweep);
  if (start && end) return true;
  delete start;
  delete end;
  start = end = nullptr;
  return false;
}

// Copies lSamples frames of sweep lSweep from its frame lStartSample on. Samples are counted
// in frames from the sweep's start, chunk after chunk, rather than converted to times, so
// that every rate gives exactly the frames asked for; past the end of the sweep the frames of
// the following chunks continue without fill, as in GetRawData.
long copySweepFrames(CZEVAStream& s, long lSweep, long lStartSample, long lSamples, RawSink& sink) {
  ZEVA_ASSERT(lStartSample >= 0 && lSamples >= 0);
  CZEVATimeStamp *start, *end;
  if (!sweepRange(s, lSweep, start, end)) return 0;
  const std::uint64_t t = start->GetTimeStamp();
  const bool found = s.MoveToChunk(start);
  delete start;
  delete end;
  if (!found) return 0;
  const std::uint64_t cf = s.m_pCurrentChunk->GetTimeStampFrom()->GetTimeStamp();
  const std::uint64_t first =
      cf < t ? framesIn(static_cast<std::uint64_t>(s.GetMilliSamplesPerSecond()), t - cf) : 0;
  copyFrames(s, first + static_cast<std::uint64_t>(lStartSample), static_cast<std::uint64_t>(lSamples), sink);
  return static_cast<long>(sink.done());
}

}  // namespace

long CZEVAStream::GetRawDataBufferSize(CZEVATimeStamp* pFrom, CZEVATimeStamp* pTo) {
  ZEVA_ASSERT(pFrom != nullptr && pTo != nullptr);
  if (!HasRawData()) return 0;
  const std::uint64_t from = pFrom->GetTimeStamp(), to = pTo->GetTimeStamp();
  if (from > to) return 0;
  const std::uint64_t frames = framesIn(static_cast<std::uint64_t>(GetMilliSamplesPerSecond()), to - from);
  const std::uint64_t n = valuesOf(frames, static_cast<std::uint64_t>(GetChannelCount()));
  return n > kMaxValues ? 0 : static_cast<long>(n);
}

long CZEVAStream::GetRawData(short* pBuf, long lCount, CZEVATimeStamp* pFrom, CZEVATimeStamp* pTo) {
  ZEVA_ASSERT(pFrom != nullptr && pTo != nullptr);
  ZEVA_ASSERT(pBuf != nullptr || lCount <= 0);
  const long channels = GetChannelCount();
  if (!HasRawData() || !m_pStreamFile || channels <= 0) return 0;
  const std::uint64_t from = pFrom->GetTimeStamp(), to = pTo->GetTimeStamp();
  if (from > to) return 0;
  const std::uint64_t frames = framesIn(static_cast<std::uint64_t>(GetMilliSamplesPerSecond()), to - from);
  if (valuesOf(frames, static_cast<std::uint64_t>(channels)) > kMaxValues) return 0;
  RawSink sink(pBuf, roomOf(lCount), static_cast<std::uint64_t>(channels), -1);
  if (!copyRange(*this, pFrom, pTo, sink)) return 0;
  return static_cast<long>(sink.done());
}

long CZEVAStream::GetRawDataBufferSizeOfChannel() {
  const long channels = GetChannelCount();
  if (!HasRawData() || !HasContinuousData() || channels <= 0) return 0;
  // The frames the stream's chunks hold (headers only), so that a buffer of this size always
  // takes the whole channel: a count from the recording's duration falls short at rates such
  // as 2.5 kHz, and whenever the stop time lies before the end of the data.
  std::uint64_t frames = 0;
  CZEVAChunk* c = GetFirstChunk();
  while (c) {
    frames += framesOf(c, static_cast<std::uint64_t>(channels));
    CZEVAChunk* next = GetNextChunk(c);
    if (!next) break;
    c = next;
  }
  delete c;
  return frames > kMaxValues ? 0 : static_cast<long>(frames);
}

long CZEVAStream::GetRawDataOfChannel(short* pOut, long iChannel) {
  return GetRawDataOfChannel(pOut, LONG_MAX, iChannel);
}

long CZEVAStream::GetRawDataOfChannel(short* pOut, long lCapacity, long iChannel) {
  const long channels = GetChannelCount();
  if (!HasRawData() || !HasContinuousData() || !m_pStreamFile || channels <= 0) return 0;
  ZEVA_ASSERT(iChannel >= 0 && iChannel < channels);
  ZEVA_ASSERT(pOut != nullptr || lCapacity <= 0);
  delete m_pCurrentChunk;
  m_pCurrentChunk = GetFirstChunk();
  if (!m_pCurrentChunk) return 0;
  RawSink sink(pOut, roomOf(lCapacity), static_cast<std::uint64_t>(channels), iChannel);
  copyFrames(*this, 0, UINT64_MAX, sink);
  return static_cast<long>(sink.done());
}

long CZEVAStream::GetRawDataOfChannelStartCount(short* pOut, long iChannel, long lStart, long lCount) {
  const long channels = GetChannelCount();
  if (!HasRawData() || !HasContinuousData() || !m_pStreamFile || channels <= 0) return 0;
  ZEVA_ASSERT(iChannel >= 0 && iChannel < channels);
  ZEVA_ASSERT(lStart >= 0);
  ZEVA_ASSERT(pOut != nullptr || lCount <= 0);
  delete m_pCurrentChunk;
  m_pCurrentChunk = GetFirstChunk();
  if (!m_pCurrentChunk) return 0;
  RawSink sink(pOut, roomOf(lCount), static_cast<std::uint64_t>(channels), iChannel);
  copyFrames(*this, static_cast<std::uint64_t>(lStart), roomOf(lCount), sink);
  return static_cast<long>(sink.done());
}

long CZEVAStream::GetSweepRawDataBufferSize(long lSweep) {
  CZEVATimeStamp *start, *end;
  if (!sweepRange(*this, lSweep, start, end)) return 0;
  const long n = GetRawDataBufferSize(start, end);
  delete start;
  delete end;
  return n;
}

long CZEVAStream::GetSweepRawData(short* pBuf, long lCount, long lSweep) {
  CZEVATimeStamp *start, *end;
  if (!sweepRange(*this, lSweep, start, end)) return 0;
  const long n = GetRawData(pBuf, lCount, start, end);
  delete start;
  delete end;
  return n;
}

long CZEVAStream::GetSweepRawData(short* pBuf, long lCount, long lSweep, long lStartSample, long lSamples) {
  ZEVA_ASSERT(pBuf != nullptr || lCount <= 0);
  RawSink sink(pBuf, roomOf(lCount), static_cast<std::uint64_t>(GetChannelCount()), -1);
  return copySweepFrames(*this, lSweep, lStartSample, lSamples, sink);
}

long CZEVAStream::GetSweepRawDataOfChannel(short* pOut, long lCount, long lSweep, long iChannel) {
  ZEVA_ASSERT(pOut != nullptr || lCount <= 0);
  CZEVATimeStamp *start, *end;
  if (!sweepRange(*this, lSweep, start, end)) return 0;
  const long channels = GetChannelCount();
  ZEVA_ASSERT(iChannel >= 0 && iChannel < channels);
  // At most the frames of the sweep's buffer size, as when the sweep is read whole and one
  // channel is picked out of it.
  std::uint64_t room = roomOf(lCount);
  const std::uint64_t sweepFrames =
      static_cast<std::uint64_t>(GetRawDataBufferSize(start, end)) / static_cast<std::uint64_t>(channels);
  if (sweepFrames < room) room = sweepFrames;
  RawSink sink(pOut, room, static_cast<std::uint64_t>(channels), iChannel);
  const bool ok = copyRange(*this, start, end, sink);
  delete start;
  delete end;
  return ok ? static_cast<long>(sink.done()) : 0;
}

long CZEVAStream::GetSweepRawDataOfChannel(short* pOut, long lCount, long lSweep, long iChannel,
                                           long lStartSample, long lSamples) {
  ZEVA_ASSERT(pOut != nullptr || lCount <= 0);
  const long channels = GetChannelCount();
  if (!HasRawData() || HasContinuousData() || channels <= 0) return 0;
  ZEVA_ASSERT(iChannel >= 0 && iChannel < channels);
  RawSink sink(pOut, roomOf(lCount), static_cast<std::uint64_t>(channels), iChannel);
  return copySweepFrames(*this, lSweep, lStartSample, lSamples, sink);
}
