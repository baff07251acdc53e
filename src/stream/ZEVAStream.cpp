#include "stream/ZEVAStream.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "detail/Assert.h"
#include "detail/ChunkId.h"
#include "detail/ChunkWalker.h"
#include "detail/FileIO.h"
#include "detail/FrameTable.h"
#include "detail/StreamInfo.h"
#include "detail/StreamKinds.h"
#include "stream/ZEVAChannel.h"
#include "stream/ZEVAChunk.h"
#include "stream/FrameReader.h"
#include "stream/ZEVAEvtSpike.h"
#include "stream/ZEVAStreamFile.h"
#include "stream/detail/StreamFileParts.h"

using namespace zeva;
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

// Reads the 8-byte id of a header chunk; false on a short read.
bool readID(FILE* f, char id[8]) { return readExact(f, id, 8); }

// Header chunk ids, matched without regard to case like data chunk ids.
bool isID(const char id[8], const char* expected) { return ChunkId::fromText(expected).matches(id); }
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
int CZEVAStream::GetUnitSign() {
  return m_pStrmFmt ? static_cast<int>(static_cast<signed char>(m_pStrmFmt->cUnitSign)) : 0;
}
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
  const zeva::StreamKind* kind = zeva::streamKind(GetDataType());
  return kind && kind->raw;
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
  if (!readID(f, id) || !isID(id, idSTRMHDR)) return 2;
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
  if (isID(id, idSTRMFMT)) m_pStrmHdr->dwChannelCount = 0;
  if (!seekTo(f, here)) return 2;

  ReleaseChannels();
  std::uint64_t count = m_pStrmHdr->dwChannelCount;
  if (count != 0) {
    // The count comes from the file: every channel header takes at least 788 bytes.
    if (count > bytesLeft(f) / kMinChannelHdrBytes) return 2;
    // The table exists before its size is recorded: an allocation that fails leaves none.
    m_ppChannels = new CZEVAChannel*[static_cast<std::size_t>(count)]();
    m_nChannelSlots = static_cast<std::size_t>(count);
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

  if (!readID(f, id) || !isID(id, idSTRMFMT)) return 2;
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
  std::memset(m_szKind, 0, sizeof m_szKind);
  const char* kindWord = nullptr;
  const char* prefix = nullptr;
  if (zeva::detail::oldFileIDs(type, kindWord, prefix)) {
    std::strncpy(m_szKind, kindWord, sizeof m_szKind - 1);
    if (prefix) std::snprintf(bufferID, sizeof m_pStrmHdr->szBufferID, "%s%04x", prefix, n & 0xFFFFu);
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
  // Held until complete, so that an allocation that fails leaks nothing.
  std::unique_ptr<CZEVAStream> s(new CZEVAStream(pNewFile));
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
    s->m_ppChannels = new CZEVAChannel*[m_nChannelSlots]();
    s->m_nChannelSlots = m_nChannelSlots;
    for (std::size_t i = 0; i < m_nChannelSlots; ++i)
      s->m_ppChannels[i] = m_ppChannels[i] ? m_ppChannels[i]->Clone() : nullptr;
  }
  if (m_pStrmFmt) {
    s->m_pStrmFmt = new STRMFMT(*m_pStrmFmt);
    s->m_pStrmFmt->sVersion = 1;
  }
  return s.release();
}

// ---- chunk navigation ----

namespace {

// The next chunk of stream s from file position pos on, skipping the chunks of other streams
// by their size fields; the stdio position of f is left alone.
CZEVAChunk* readStreamChunkAt(CZEVAStream& s, FILE* f, std::uint64_t pos) {
  if (!f || !s.m_pStreamFile) return nullptr;
  const ChunkId want = ChunkId::fromText(s.m_szChunkID);
  CZEVAStreamFile& file = *s.m_pStreamFile;
  ChunkWalker walker(f, pos, f == file.m_pFile ? &file.m_qwFileSize : nullptr);
  DataChunkHeader hdr;
  if (!walker.readID(hdr.id)) return nullptr;
  while (!want.matches(hdr.id)) {
    if (!walker.skipBody() || !walker.readID(hdr.id)) return nullptr;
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

namespace {

constexpr std::size_t npos = FrameTable::npos;

// Makes chunk i of the table the stream's current chunk (the record stays when it is already
// that chunk).
void setCurrent(CZEVAStream& s, FrameTable& table, std::size_t i) {
  if (s.m_pCurrentChunk && s.m_pCurrentChunk->m_qwOffset == table[i].payloadPos) return;
  delete s.m_pCurrentChunk;
  s.m_pCurrentChunk = nullptr;  // not left behind when the chunk below fails to allocate
  s.m_pCurrentChunk = table.makeChunk(i);
}

void dropCurrent(CZEVAStream& s) {
  delete s.m_pCurrentChunk;
  s.m_pCurrentChunk = nullptr;
}

// MoveToChunk on the table: the first chunk whose "to" lies after `when`, searched from the
// current chunk on, or from the first chunk when there is no current chunk or `when` lies
// before it. A current chunk that is not one of the stream's own gives way to the stream's
// chunk at or after its place. Returns the chunk's index, npos (and no current chunk) when
// there is none.
std::size_t moveTo(CZEVAStream& s, FrameTable& table, std::uint64_t when) {
  std::size_t start = 0;
  if (s.m_pCurrentChunk) {
    const std::uint64_t at = s.m_pCurrentChunk->m_qwOffset;
    const std::size_t cur = table.chunkAt(at);
    if (cur != npos && when >= table[cur].from) {
      start = cur;
    } else if (cur == npos && when >= s.m_pCurrentChunk->GetTimeStampFrom()->GetTimeStamp()) {
      while (table.has(start) && table[start].payloadPos < at) ++start;
    }
  }
  const std::size_t i = table.has(start) ? table.firstEndingAfter(start, when) : npos;
  if (i == npos) {
    // A stream without chunks keeps no current chunk either.
    dropCurrent(s);
    return npos;
  }
  setCurrent(s, table, i);
  return i;
}

}  // namespace

std::shared_ptr<FrameTable> CZEVAStream::frameTable() {
  if (!m_pFrameTable || !m_pFrameTable->describes(*this)) m_pFrameTable = std::make_shared<FrameTable>(*this);
  return m_pFrameTable;
}

bool CZEVAStream::MoveToChunk(CZEVATimeStamp* t) {
  ZEVA_ASSERT(t != nullptr);
  std::shared_ptr<FrameTable> table = frameTable();
  return moveTo(*this, *table, t->GetTimeStamp()) != npos;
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
  const bool raw = type && (!std::strcmp(type, "analog") || !std::strcmp(type, "chat") || !std::strcmp(type, "filter"));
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
// Every reader below reads through the stream's chunk table (detail/FrameTable.h) and copies
// with its one copy loop; zeva::FrameReader reads the same way. Frames are located inside a
// chunk by their time: frame j of a chunk lies at its from time plus j sample periods, the
// period taken in whole microseconds as the raw event steps (FrameReader::periodNs). A time t
// inside a chunk falls into frame (t - from) / period. Whole chunks, and the tail of a chunk
// when a range runs past its end, are taken by the frames their payload holds, so a chunk
// whose time span and frame count disagree never reads past its payload. Counts never exceed
// 4,294,967,295 values: a range that would hold more gives 0.

namespace {

constexpr std::uint64_t kMaxValues = 4294967295ull;

// frames x channels, or kMaxValues + 1 when that exceeds the 32-bit count limit.
std::uint64_t valuesOf(std::uint64_t frames, std::uint64_t channels) {
  if (channels != 0 && frames > kMaxValues / channels) return kMaxValues + 1;
  return frames * channels;
}

std::uint64_t roomOf(ZEVALong64 lCount) { return lCount > 0 ? static_cast<std::uint64_t>(lCount) : 0; }

std::uint64_t rateOf(CZEVAStream& s) { return static_cast<std::uint64_t>(s.GetMilliSamplesPerSecond()); }

// GetRawData's walk: copies the frames of stream s between two time stamps, all channels
// (slot null) or one, at most `room` values (frames for one channel), moving the stream's
// current chunk along: it stays on the chunk where the walk stopped. `values` is the number
// stored; the result is false when a whole chunk that fitted into the room left could not be
// read completely.
bool copyRange(CZEVAStream& s, FrameTable& table, std::uint64_t from, std::uint64_t to, const int* slot,
               std::uint64_t room, short* out, std::uint64_t& values) {
  values = 0;
  const std::size_t i = moveTo(s, table, from);
  if (i == npos) return true;
  if (room == 0) return true;  // nothing to store: the current chunk stays where `from` lies
  const FrameTable::Span sp = table.span(i, from, to);
  if (sp.count == 0) {
    setCurrent(s, table, sp.end);
    return true;
  }
  std::vector<std::int16_t> block;
  const FrameTable::Copy c = table.copy(sp.first, sp.count, slot, slot ? 1 : 0, room, out, block);
  values = c.values;
  if (c.status == ReadStatus::Error) {
    setCurrent(s, table, c.chunk);
    // The ends of the range and a chunk that did not fit go through the room left; a whole
    // chunk read straight into the buffer fails the whole call.
    const bool head = sp.head && c.chunk == sp.start, tail = sp.tail && c.chunk == sp.end;
    const std::uint64_t width = slot ? 1 : static_cast<std::uint64_t>(s.GetChannelCount());
    return head || tail || valuesOf(table[c.chunk].frames, width) > room - c.values;
  }
  // A full buffer stops the walk at the chunk that filled it.
  setCurrent(s, table, c.values == room ? c.chunk : sp.end);
  return true;
}

// Copies `count` frames of stream s from frame `first` on (counted over the stream's
// chunks), all channels or one, at most `room` values; the current chunk moves to the chunk
// where the copy stopped. The values stored.
std::uint64_t copyFrames(CZEVAStream& s, FrameTable& table, std::uint64_t first, std::uint64_t count, const int* slot,
                         std::uint64_t room, short* out) {
  std::vector<std::int16_t> block;
  const FrameTable::Copy c = table.copy(first, count, slot, slot ? 1 : 0, room, out, block);
  if (c.chunk != npos) setCurrent(s, table, c.chunk);
  return c.values;
}

// New time stamps of the start and end of sweep lSweep, for a raw stream of a triggered
// recording whose sweeps are known; false (and none) otherwise.
bool sweepRange(CZEVAStream& s, long lSweep, CZEVATimeStamp*& start, CZEVATimeStamp*& end) {
  start = end = nullptr;
  if (!s.HasRawData() || s.HasContinuousData() || !s.m_pStreamFile || s.GetChannelCount() <= 0) return false;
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
ZEVALong64 copySweepFrames(CZEVAStream& s, FrameTable& table, long lSweep, ZEVALong64 lStartSample, ZEVALong64 lSamples,
                           const int* slot, std::uint64_t room, short* out) {
  ZEVA_ASSERT(lStartSample >= 0 && lSamples >= 0);
  CZEVATimeStamp *start, *end;
  if (!sweepRange(s, lSweep, start, end)) return 0;
  const std::uint64_t t = start->GetTimeStamp();
  delete start;
  delete end;
  const std::size_t i = moveTo(s, table, t);
  if (i == npos) return 0;
  const FrameChunk& c = table[i];
  std::uint64_t first = c.from < t ? FrameReader::framesIn(rateOf(s), t - c.from) : 0;
  first = first > UINT64_MAX - c.firstFrame ? UINT64_MAX : first + c.firstFrame;
  const std::uint64_t skip = static_cast<std::uint64_t>(lStartSample);
  first = first > UINT64_MAX - skip ? UINT64_MAX : first + skip;
  return static_cast<ZEVALong64>(copyFrames(s, table, first, static_cast<std::uint64_t>(lSamples), slot, room, out));
}

}  // namespace

ZEVALong64 CZEVAStream::GetRawDataBufferSize(CZEVATimeStamp* pFrom, CZEVATimeStamp* pTo) {
  ZEVA_ASSERT(pFrom != nullptr && pTo != nullptr);
  if (!HasRawData()) return 0;
  const std::uint64_t from = pFrom->GetTimeStamp(), to = pTo->GetTimeStamp();
  if (from > to) return 0;
  const std::uint64_t frames = FrameReader::framesIn(rateOf(*this), to - from);
  const std::uint64_t n = valuesOf(frames, static_cast<std::uint64_t>(GetChannelCount()));
  return n > kMaxValues ? 0 : static_cast<ZEVALong64>(n);
}

ZEVALong64 CZEVAStream::GetRawData(short* pBuf, ZEVALong64 lCount, CZEVATimeStamp* pFrom, CZEVATimeStamp* pTo) {
  ZEVA_ASSERT(pFrom != nullptr && pTo != nullptr);
  ZEVA_ASSERT(pBuf != nullptr || lCount <= 0);
  const long channels = GetChannelCount();
  if (!HasRawData() || !m_pStreamFile || channels <= 0) return 0;
  const std::uint64_t from = pFrom->GetTimeStamp(), to = pTo->GetTimeStamp();
  if (from > to) return 0;
  const std::uint64_t frames = FrameReader::framesIn(rateOf(*this), to - from);
  if (valuesOf(frames, static_cast<std::uint64_t>(channels)) > kMaxValues) return 0;
  std::shared_ptr<FrameTable> table = frameTable();
  std::uint64_t values = 0;
  if (!copyRange(*this, *table, from, to, nullptr, roomOf(lCount), pBuf, values)) return 0;
  return static_cast<ZEVALong64>(values);
}

ZEVALong64 CZEVAStream::GetRawDataBufferSizeOfChannel() {
  const long channels = GetChannelCount();
  if (!HasRawData() || !HasContinuousData() || channels <= 0) return 0;
  // The frames the stream's chunks hold (headers only), so that a buffer of this size always
  // takes the whole channel: a count from the recording's duration falls short at rates such
  // as 2.5 kHz, and whenever the stop time lies before the end of the data.
  std::shared_ptr<FrameTable> table = frameTable();
  table->walkAll();
  const std::uint64_t frames = table->framesWalked();
  return frames > kMaxValues ? 0 : static_cast<ZEVALong64>(frames);
}

ZEVALong64 CZEVAStream::GetRawDataOfChannel(short* pOut, long iChannel) {
  return GetRawDataOfChannel(pOut, LONG_MAX, iChannel);
}

ZEVALong64 CZEVAStream::GetRawDataOfChannel(short* pOut, ZEVALong64 lCapacity, long iChannel) {
  const long channels = GetChannelCount();
  if (!HasRawData() || !HasContinuousData() || !m_pStreamFile || channels <= 0) return 0;
  ZEVA_ASSERT(iChannel >= 0 && iChannel < channels);
  ZEVA_ASSERT(pOut != nullptr || lCapacity <= 0);
  std::shared_ptr<FrameTable> table = frameTable();
  dropCurrent(*this);
  if (!table->has(0)) return 0;
  const int slot = static_cast<int>(iChannel);
  return static_cast<ZEVALong64>(copyFrames(*this, *table, 0, UINT64_MAX, &slot, roomOf(lCapacity), pOut));
}

ZEVALong64 CZEVAStream::GetRawDataOfChannelStartCount(short* pOut, long iChannel, ZEVALong64 lStart,
                                                      ZEVALong64 lCount) {
  const long channels = GetChannelCount();
  if (!HasRawData() || !HasContinuousData() || !m_pStreamFile || channels <= 0) return 0;
  ZEVA_ASSERT(iChannel >= 0 && iChannel < channels);
  ZEVA_ASSERT(lStart >= 0);
  ZEVA_ASSERT(pOut != nullptr || lCount <= 0);
  std::shared_ptr<FrameTable> table = frameTable();
  dropCurrent(*this);
  if (!table->has(0)) return 0;
  const int slot = static_cast<int>(iChannel);
  return static_cast<ZEVALong64>(
      copyFrames(*this, *table, static_cast<std::uint64_t>(lStart), roomOf(lCount), &slot, roomOf(lCount), pOut));
}

ZEVALong64 CZEVAStream::GetSweepRawDataBufferSize(long lSweep) {
  CZEVATimeStamp *start, *end;
  if (!sweepRange(*this, lSweep, start, end)) return 0;
  const ZEVALong64 n = GetRawDataBufferSize(start, end);
  delete start;
  delete end;
  return n;
}

ZEVALong64 CZEVAStream::GetSweepRawData(short* pBuf, ZEVALong64 lCount, long lSweep) {
  CZEVATimeStamp *start, *end;
  if (!sweepRange(*this, lSweep, start, end)) return 0;
  const ZEVALong64 n = GetRawData(pBuf, lCount, start, end);
  delete start;
  delete end;
  return n;
}

ZEVALong64 CZEVAStream::GetSweepRawData(short* pBuf, ZEVALong64 lCount, long lSweep, ZEVALong64 lStartSample,
                                        ZEVALong64 lSamples) {
  ZEVA_ASSERT(pBuf != nullptr || lCount <= 0);
  std::shared_ptr<FrameTable> table = frameTable();
  return copySweepFrames(*this, *table, lSweep, lStartSample, lSamples, nullptr, roomOf(lCount), pBuf);
}

ZEVALong64 CZEVAStream::GetSweepRawDataOfChannel(short* pOut, ZEVALong64 lCount, long lSweep, long iChannel) {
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
  const std::uint64_t from = start->GetTimeStamp(), to = end->GetTimeStamp();
  delete start;
  delete end;
  std::shared_ptr<FrameTable> table = frameTable();
  const int slot = static_cast<int>(iChannel);
  std::uint64_t values = 0;
  const bool ok = copyRange(*this, *table, from, to, &slot, room, pOut, values);
  return ok ? static_cast<ZEVALong64>(values) : 0;
}

ZEVALong64 CZEVAStream::GetSweepRawDataOfChannel(short* pOut, ZEVALong64 lCount, long lSweep, long iChannel,
                                                 ZEVALong64 lStartSample, ZEVALong64 lSamples) {
  ZEVA_ASSERT(pOut != nullptr || lCount <= 0);
  const long channels = GetChannelCount();
  if (!HasRawData() || HasContinuousData() || channels <= 0) return 0;
  ZEVA_ASSERT(iChannel >= 0 && iChannel < channels);
  std::shared_ptr<FrameTable> table = frameTable();
  const int slot = static_cast<int>(iChannel);
  return copySweepFrames(*this, *table, lSweep, lStartSample, lSamples, &slot, roomOf(lCount), pOut);
}
