#include "stream/ZEVAStreamFile.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "detail/Assert.h"
#include "detail/ChunkWalker.h"
#include "detail/FileIO.h"
#include "layout/KXLayout.h"
#include "layout/MMeaQ5StimulatorProperty.h"
#include "stream/ZEVAStream.h"

using namespace zeva::detail;

long lSoftwareVersionMajor = 0;
long lSoftwareVersionMinor = 0;
char CZEVAStreamFile::m_merge_error_string[256] = {};

namespace {
// Header bytes stored after the version field, by header version; -1: not a known version.
long storedHeaderBytes(int version) {
  switch (version) {
    case 0: return 806;
    case 1: case 2: return 870;
    case 3: case 4: return 886;
    case 5: return 910;
    case 6: case 7: return 1230;
    case 8: case 9: return 2206;
    case 10: return 2318;
    case 11: return 2326;
    default: return -1;
  }
}

// Smallest stream header a file can store (STRMHDR and STRMFMT chunks without channels);
// bounds the stream count read from a file.
constexpr std::uint64_t kMinStreamHdrBytes = 16 + 792 + 16 + 24;

// Segment time and sample rate of files whose header does not store them.
constexpr std::uint32_t kDefaultSegmentTime = 128000000;
constexpr std::uint32_t kDefaultMillisamples = 25000000;
constexpr std::uint32_t kSlowMillisamples = 2500000;
// Chunks longer than this mark a recording whose sweeps lie inside single chunks.
constexpr std::uint64_t kLongChunkNs = 128000000;
// Number of chunks the repairs of old files look at.
constexpr int kRepairChunks = 46;

template <std::size_t N>
void terminate(char (&field)[N]) {
  field[N - 1] = '\0';
}

// Truncates a stored float toward zero; values that do not fit give 0.
long floatToLong(float v) {
  if (!std::isfinite(v) || std::fabs(v) >= 9.0e18f) return 0;
  return static_cast<long>(v);
}

bool idIs(const char id[8], const char* expected) { return std::memcmp(id, expected, 8) == 0; }

_SYSTEMTIME splitStart(const ZEVHDR* hdr) {
  _SYSTEMTIME st;
  std::memset(&st, 0, sizeof st);
  if (!hdr) return st;
  std::uint64_t ticks = hdr->qwStartTime / 100;
  _FILETIME ft;
  ft.dwLowDateTime = static_cast<std::uint32_t>(ticks);
  ft.dwHighDateTime = static_cast<std::uint32_t>(ticks >> 32);
  FileTimeToSystemTime(&ft, &st);
  return st;
}

bool typeIs(const char* t, const char* name) { return t && std::strcmp(t, name) == 0; }
}  // namespace

CZEVAStreamFile::CZEVAStreamFile()
    : m_pFile(nullptr),
      m_szFileName{},
      m_pHdr(nullptr),
      m_ppStreams(nullptr),
      m_nStreamSlots(0),
      m_qwHdrListSize(0),
      m_qwFirstChunkPosition(0),
      m_qwIndexPosition(0),
      m_lStartTriggerStreamID(-2),
      m_lStopTriggerStreamID(-2),
      m_qwFirstChunkTime(0),
      m_bAllStreamsRaw(0),
      m_bLongChunks(0),
      m_bSweepIndexOnly(0),
      m_pTempDir(nullptr),
      m_pLayout(new CKXLayout()),
      m_pStimulatorProperty(new CMMeaQ5StimulatorProperty()),
      m_nPendingChunk(0),
      m_pCallback(nullptr),
      m_pLastMessage(nullptr),
      m_nLastPercent(0),
      m_LastCallbackClock(0),
      m_qwIndexPositionField(0) {}

CZEVAStreamFile::~CZEVAStreamFile() {
  delete m_pLayout;
  m_pLayout = nullptr;
  delete m_pStimulatorProperty;
  m_pStimulatorProperty = nullptr;
  Destroy();
  delete[] m_pLastMessage;
}

// ---- life cycle ----

void CZEVAStreamFile::ReleaseContents() {
  DestroyChunks();
  for (std::size_t i = 0; i < m_nStreamSlots; ++i) delete m_ppStreams[i];
  delete[] m_ppStreams;
  m_ppStreams = nullptr;
  m_nStreamSlots = 0;
  delete m_pHdr;
  m_pHdr = nullptr;
  m_Index.Destroy();
}

void CZEVAStreamFile::Destroy() {
  if (m_pFile) std::fclose(m_pFile);
  m_pFile = nullptr;
  ReleaseContents();
  delete[] m_pTempDir;
  m_pTempDir = nullptr;
  m_szFileName[0] = '\0';
}

int CZEVAStreamFile::CloseFile() {
  Destroy();
  m_bSweepIndexOnly = 0;
  m_qwHdrListSize = 0;
  m_qwFirstChunkPosition = 0;
  m_lStartTriggerStreamID = -2;
  m_lStopTriggerStreamID = -2;
  return 0;
}

int CZEVAStreamFile::OpenFile(const char* path) {
  m_qwFirstChunkTime = 0;
  // Start from the state of a new object (a folder set on a closed object stays set).
  if (m_pFile)
    Destroy();
  else
    ReleaseContents();
  m_lStartTriggerStreamID = -2;
  m_lStopTriggerStreamID = -2;
  m_bAllStreamsRaw = 0;
  m_bLongChunks = 0;
  m_bSweepIndexOnly = 0;
  m_qwIndexPosition = 0;
  m_TimeStampStartPressed = CZEVATimeStamp();
  m_TimeStampStart = CZEVATimeStamp();
  m_TimeStampStop = CZEVATimeStamp();

  if (!path) return 1;
  m_pFile = std::fopen(path, "rb");
  if (!m_pFile) return 1;
  std::strncpy(m_szFileName, path, sizeof m_szFileName - 1);
  m_szFileName[sizeof m_szFileName - 1] = '\0';

  char magic[8];
  if (!readExact(m_pFile, magic, 8) || !idIs(magic, idZEVSTRM)) {
    std::fclose(m_pFile);
    m_pFile = nullptr;
    return 2;
  }
  if (ReadHdr() == 0) {
    std::fclose(m_pFile);
    m_pFile = nullptr;
    return 3;
  }

  const unsigned long long start = m_pHdr->qwStartTime;
  m_TimeStampStartPressed.SetTimeStamp(m_pHdr->qwTimeStampStartPressed);
  m_TimeStampStartPressed.SetStart(start);
  m_TimeStampStart.SetTimeStamp(start);
  m_TimeStampStart.SetStart(start);
  m_TimeStampStop.SetTimeStamp(m_pHdr->qwStopTime);
  m_TimeStampStop.SetStart(start);

  lSoftwareVersionMajor = GetSoftwareVersionMajor();
  lSoftwareVersionMinor = GetSoftwareVersionMinor();

  // Application versions up to 1.33 stored no reliable recording mode and sweep length.
  const unsigned long v = static_cast<unsigned long>(GetSoftwareVersionMajor());
  if (v / 65536 == 1 && v % 65536 <= 33) {
    m_pHdr->lRecordingMode = static_cast<std::int32_t>(ReconstructRecordingMode());
    m_pHdr->fSweepLength = static_cast<float>(ReconstructSweepLength());
  }

  // Trigger streams and recording mode.
  if (m_lStartTriggerStreamID == -2) {
    if (m_pHdr->lRecordingMode > 0) {
      // Version-0 files name no trigger stream: a single "trigger" stream is taken as it.
      m_bAllStreamsRaw = 1;
      long triggers = 0, last = 0;
      for (long j = 0; j < GetStreamCount(); ++j) {
        CZEVAStream* s = GetStream(j);
        const char* t = s ? s->GetDataType() : nullptr;
        if (typeIs(t, "trigger")) {
          last = j;
          ++triggers;
        }
        if (!typeIs(t, "trigger") && !typeIs(t, "analog") && !typeIs(t, "digital") && !typeIs(t, "chat") &&
            !typeIs(t, "filter"))
          m_bAllStreamsRaw = 0;
      }
      if (triggers == 1) m_lStartTriggerStreamID = last;
      if (m_bAllStreamsRaw && m_bLongChunks) m_bSweepIndexOnly = 1;
    } else {
      m_lStartTriggerStreamID = -1;
    }
    CZEVAStream* first = GetStream(0);
    if (first && first->GetDefaultSamplesPerSegment() <= 1499) m_pHdr->dwMillisamplesPerSecond = kSlowMillisamples;
  } else if (m_lStartTriggerStreamID == -1) {
    m_pHdr->lRecordingMode = 0;
  } else {
    m_pHdr->lRecordingMode = m_lStopTriggerStreamID >= 0 ? 2 : 1;
  }
  if (m_lStartTriggerStreamID < 0) m_pHdr->lRecordingMode = 0;
  return 0;
}

int CZEVAStreamFile::ReadHdr() {
  if (!m_pFile) return 0;
  if (!seekTo(m_pFile, 16)) return 0;
  char id[8];
  unsigned long long size = 0;
  if (!readExact(m_pFile, id, 8) || !idIs(id, idLISThdr) || !readLE(m_pFile, m_qwHdrListSize)) return 0;
  if (!readExact(m_pFile, id, 8) || !idIs(id, idZEVHDR) || !readLE(m_pFile, size)) return 0;

  if (!m_pHdr) m_pHdr = new ZEVHDR;
  std::memset(m_pHdr, 0, sizeof(ZEVHDR));
  char* rec = reinterpret_cast<char*>(m_pHdr);
  auto release = [this]() {
    delete m_pHdr;
    m_pHdr = nullptr;
    return 0;
  };
  if (!readExact(m_pFile, rec, 2)) return release();
  const int version = m_pHdr->sVersion;
  const long stored = storedHeaderBytes(version);
  if (stored < 0) return release();
  if (version == 0) {
    // Version-0 files were made with one 60-electrode MEA and 3 analog and 1 digital input.
    m_pHdr->lSourceType = MeaSourceSingle60;
    m_pHdr->sElectrodeChannels = 60;
    m_pHdr->sElectrodeChannelOffset1 = 0;
    m_pHdr->sAnalogChannels = 3;
    m_pHdr->sAnalogChannelOffset1 = 60;
    m_pHdr->sDigitalChannels = 1;
    m_pHdr->sDigitalChannelOffset = 63;
    m_pHdr->sTotalChannels = 64;
  }
  if (!readExact(m_pFile, rec + 2, static_cast<std::size_t>(stored))) return release();
  if (version == 0) {
    m_pHdr->fPreTriggerTime = -1.0f;
    m_pHdr->fSweepLength = -1.0f;
    m_pHdr->dwSegmentTime = kDefaultSegmentTime;
    m_pHdr->dwMillisamplesPerSecond = kDefaultMillisamples;
  }
  if (version == 1) m_pHdr->dwSegmentTime = kDefaultSegmentTime;
  if (version <= 2) m_pHdr->qwStartTime = m_pHdr->qwTimeStampStartPressed;
  terminate(m_pHdr->szComment);
  terminate(m_pHdr->szStartTriggerBufferID);
  terminate(m_pHdr->szStopTriggerBufferID);
  terminate(m_pHdr->szDataSourceName);
  terminate(m_pHdr->szSerialNumber);
  for (ZEVIMAGE& image : m_pHdr->Images) terminate(image.szFilePathName);

  if (version <= 7) {
    // These files have no second array.
    m_pHdr->sElectrodeChannelOffset2 = static_cast<std::int16_t>(m_pHdr->sElectrodeChannels + m_pHdr->sAnalogChannels);
    m_pHdr->sAnalogChannelOffset2 = static_cast<std::int16_t>(m_pHdr->sElectrodeChannels + m_pHdr->sAnalogChannels +
                                                               m_pHdr->sElectrodeChannels2);
    m_pHdr->lVoltageRange = -1;
  }

  // Layout: stored in the file, or one of the built-in layouts.
  if (m_pHdr->lSourceType == MeaSourceConfigured) {
    if (!m_pLayout->ReadLayout(m_pFile)) return 0;
  } else {
    auto count = [](int n) { return static_cast<unsigned int>(n < 0 ? 0 : n); };
    int type = m_pHdr->lSourceType;
    MeaSourceType source = type >= MeaSourceGeneric && type <= MeaSourceConfigured ? static_cast<MeaSourceType>(type)
                                                                                   : MeaSourceGeneric;
    m_pLayout->InitLayoutIfNeeded(source, count(m_pHdr->sTotalChannels),
                                  count(m_pHdr->sElectrodeChannels + m_pHdr->sElectrodeChannels2),
                                  count(m_pHdr->sAnalogChannels + m_pHdr->sAnalogChannels2),
                                  count(m_pHdr->sDigitalChannels), false);
  }
  if (m_pHdr->bStimulator != 0 && !m_pStimulatorProperty->ReadProperty(m_pFile)) return 0;

  // Streams.
  const std::uint64_t streams = m_pHdr->dwStreamCount;
  if (streams != 0) {
    if (streams > bytesLeft(m_pFile) / kMinStreamHdrBytes) return 0;
    m_nStreamSlots = static_cast<std::size_t>(streams);
    m_ppStreams = new CZEVAStream*[m_nStreamSlots]();
    for (std::size_t i = 0; i < m_nStreamSlots; ++i) {
      CZEVAStream* s = new CZEVAStream(this);
      m_ppStreams[i] = s;
      if (s->ReadHdr(m_pFile) != 0) {
        delete s;
        m_ppStreams[i] = nullptr;
        return 0;
      }
    }
  }

  m_qwIndexPosition = 0;
  if (version == 0) {
    if (!readExact(m_pFile, id, 8) || !idIs(id, "LISTstrm") || !readLE(m_pFile, size)) return 0;
    m_qwFirstChunkPosition = tellPos(m_pFile);
  } else {
    if (version <= 4) {
      // These files name the start-trigger stream by its stream number.
      for (std::size_t i = 0; i < m_nStreamSlots; ++i) {
        CZEVAStream* s = m_ppStreams[i];
        if (s && static_cast<std::uint16_t>(s->GetID()) == m_pHdr->wStartTriggerStreamNumber && s->GetBufferID()) {
          std::memset(m_pHdr->szStartTriggerBufferID, 0, sizeof m_pHdr->szStartTriggerBufferID);
          std::memcpy(m_pHdr->szStartTriggerBufferID, s->GetBufferID(), strnlen(s->GetBufferID(), 8));
        }
      }
    }
    switch (m_pHdr->lRecordingMode) {
      case 0:
        m_lStartTriggerStreamID = -1;
        m_lStopTriggerStreamID = -1;
        break;
      case 1:
        m_lStartTriggerStreamID = GetStreamIndexForStreamID(m_pHdr->szStartTriggerBufferID);
        m_lStopTriggerStreamID = -1;
        break;
      case 2:
        m_lStartTriggerStreamID = GetStreamIndexForStreamID(m_pHdr->szStartTriggerBufferID);
        m_lStopTriggerStreamID = GetStreamIndexForStreamID(m_pHdr->szStopTriggerBufferID);
        break;
      default:
        return release();
    }
    m_qwFirstChunkPosition = tellPos(m_pFile);
    if (version >= 3) {
      unsigned long long position = 0;
      if (!readExact(m_pFile, id, 8)) return 0;
      if (!idIs(id, idINDEX1POS) || !readLE(m_pFile, size) || size != 8 || !readLE(m_pFile, position)) {
        m_pHdr->lWithIndex = 0;
        return 0;
      }
      m_qwIndexPosition = position;
      m_qwFirstChunkPosition = tellPos(m_pFile);
      if (m_pHdr->lWithIndex != 0 && seekTo(m_pFile, m_qwIndexPosition)) {
        // A damaged or stale index is dropped; it can be built again from the data.
        if (!m_Index.ReadHeaders(m_pFile) || !m_Index.ReadItems(m_pFile) || !m_Index.CheckIndex(m_pFile)) {
          m_pHdr->lWithIndex = 0;
          m_Index.Destroy();
        }
      }
    }
  }

  if (m_pHdr->qwStartTime == 0) m_pHdr->qwStartTime = ReconstructStartTime();
  return 1;
}

// ---- header getters ----

long CZEVAStreamFile::GetSoftwareVersionMajor() { return m_pHdr ? static_cast<long>(m_pHdr->dwSoftwareVersionMajor) : 0; }
long CZEVAStreamFile::GetSoftwareVersionMinor() { return m_pHdr ? static_cast<long>(m_pHdr->dwSoftwareVersionMinor) : 0; }
int CZEVAStreamFile::GetHeaderVersion() { return m_pHdr ? m_pHdr->sVersion : 0; }
long CZEVAStreamFile::GetRecordingMode() { return m_pHdr ? m_pHdr->lRecordingMode : 0; }
short CZEVAStreamFile::GetSourceType() { return m_pHdr ? static_cast<short>(m_pHdr->lSourceType) : 0; }
long CZEVAStreamFile::GetMillisamplesPerSecond() {
  return m_pHdr ? static_cast<long>(m_pHdr->dwMillisamplesPerSecond) : 0;
}
const char* CZEVAStreamFile::GetComment() { return m_pHdr ? m_pHdr->szComment : nullptr; }
long CZEVAStreamFile::GetStreamCount() { return m_pHdr ? static_cast<long>(m_pHdr->dwStreamCount) : 0; }
int CZEVAStreamFile::GetWithIndex() { return m_pHdr ? m_pHdr->lWithIndex : 0; }
long CZEVAStreamFile::GetSegmentTime() { return m_pHdr ? static_cast<long>(m_pHdr->dwSegmentTime) : 0; }

long CZEVAStreamFile::GetSweepLength() {
  if (!m_pHdr) return 0;
  return m_pHdr->lRecordingMode != 0 ? floatToLong(m_pHdr->fSweepLength) : -1;
}
long CZEVAStreamFile::GetPreTriggerTime() { return m_pHdr ? floatToLong(m_pHdr->fPreTriggerTime) : 0; }
long CZEVAStreamFile::GetPostTriggerTime() { return m_pHdr ? floatToLong(m_pHdr->fSweepLength) : 0; }

short CZEVAStreamFile::GetElectrodeChannels() { return m_pHdr ? m_pHdr->sElectrodeChannels : 0; }
short CZEVAStreamFile::GetAnalogChannels() { return m_pHdr ? m_pHdr->sAnalogChannels : 0; }
short CZEVAStreamFile::GetDigitalChannels() { return m_pHdr ? m_pHdr->sDigitalChannels : 0; }
short CZEVAStreamFile::GetTotalChannels() { return m_pHdr ? m_pHdr->sTotalChannels : 0; }
short CZEVAStreamFile::GetElectrodeChannels2() { return m_pHdr ? m_pHdr->sElectrodeChannels2 : 0; }
short CZEVAStreamFile::GetAnalogChannels2() { return m_pHdr ? m_pHdr->sAnalogChannels2 : 0; }
short CZEVAStreamFile::GetElectrodeChannelOffset1() { return m_pHdr ? m_pHdr->sElectrodeChannelOffset1 : 0; }
short CZEVAStreamFile::GetElectrodeChannelOffset2() { return m_pHdr ? m_pHdr->sElectrodeChannelOffset2 : 0; }
short CZEVAStreamFile::GetAnalogChannelOffset1() { return m_pHdr ? m_pHdr->sAnalogChannelOffset1 : 0; }
short CZEVAStreamFile::GetAnalogChannelOffset2() { return m_pHdr ? m_pHdr->sAnalogChannelOffset2 : 0; }
unsigned int CZEVAStreamFile::GetDriverVersionMajor() { return m_pHdr ? m_pHdr->dwDriverVersionMajor : 0; }
unsigned int CZEVAStreamFile::GetDriverVersionMinor() { return m_pHdr ? m_pHdr->dwDriverVersionMinor : 0; }
long CZEVAStreamFile::GetVoltageRange() { return m_pHdr ? m_pHdr->lVoltageRange : 0; }
unsigned int CZEVAStreamFile::Tavrix_DataSourceType() { return m_pHdr ? m_pHdr->dwDataSourceType : 0; }
const char* CZEVAStreamFile::GetDataSourceName() { return m_pHdr ? m_pHdr->szDataSourceName : nullptr; }
const char* CZEVAStreamFile::GetSerialNumber() { return m_pHdr ? m_pHdr->szSerialNumber : nullptr; }
unsigned int CZEVAStreamFile::GetBusType() { return m_pHdr ? m_pHdr->dwBusType : 0; }
unsigned int CZEVAStreamFile::GetVendorId() { return m_pHdr ? m_pHdr->dwVendorId : 0; }
unsigned int CZEVAStreamFile::GetProductId() { return m_pHdr ? m_pHdr->dwProductId : 0; }

void CZEVAStreamFile::GetImageData(long imageIndex, long* pl1, long* pl2, long* pl3, long* pl4, long* pl5, long* pl6,
                                   double* pd1, double* pd2, double* pd3, double* pd4) {
  if (!m_pHdr || imageIndex < 0 || imageIndex >= wNumberOfImages) return;
  const ZEVIMAGE& im = m_pHdr->Images[imageIndex];
  long* l[6] = {pl1, pl2, pl3, pl4, pl5, pl6};
  double* d[4] = {pd1, pd2, pd3, pd4};
  for (int i = 0; i < 6; ++i)
    if (l[i]) *l[i] = im.lValue[i];
  for (int i = 0; i < 4; ++i)
    if (d[i]) *d[i] = im.dValue[i];
}

const char* CZEVAStreamFile::GetImageFilePathName(long imageIndex) {
  if (!m_pHdr || imageIndex < 0 || imageIndex >= wNumberOfImages) return nullptr;
  return m_pHdr->Images[imageIndex].szFilePathName;
}

// ---- time getters ----

short CZEVAStreamFile::GetYear() { return m_pHdr ? static_cast<short>(splitStart(m_pHdr).wYear) : 0; }
short CZEVAStreamFile::GetMonth() { return m_pHdr ? static_cast<short>(splitStart(m_pHdr).wMonth) : 0; }
short CZEVAStreamFile::GetDay() { return m_pHdr ? static_cast<short>(splitStart(m_pHdr).wDay) : 0; }
short CZEVAStreamFile::GetHour() { return m_pHdr ? static_cast<short>(splitStart(m_pHdr).wHour) : 0; }
short CZEVAStreamFile::GetMinute() { return m_pHdr ? static_cast<short>(splitStart(m_pHdr).wMinute) : 0; }
short CZEVAStreamFile::GetSecond() { return m_pHdr ? static_cast<short>(splitStart(m_pHdr).wSecond) : 0; }
short CZEVAStreamFile::GetMillisecond() { return m_pHdr ? static_cast<short>(splitStart(m_pHdr).wMilliseconds) : 0; }
short CZEVAStreamFile::GetMicrosecond() {
  return m_pHdr ? static_cast<short>((m_pHdr->qwStartTime % 1000000ULL) / 1000ULL) : 0;
}
short CZEVAStreamFile::GetNanosecond() { return m_pHdr ? static_cast<short>(m_pHdr->qwStartTime % 1000ULL) : 0; }

CZEVATimeStamp* CZEVAStreamFile::GetTimeStampStartPressed() { return &m_TimeStampStartPressed; }
CZEVATimeStamp* CZEVAStreamFile::GetStartTime() { return &m_TimeStampStart; }
CZEVATimeStamp* CZEVAStreamFile::GetStopTime() { return &m_TimeStampStop; }

// ---- streams ----

CZEVAStream* CZEVAStreamFile::GetStream(long i) {
  if (!m_ppStreams || i < 0 || i >= GetStreamCount() || static_cast<std::size_t>(i) >= m_nStreamSlots) return nullptr;
  return m_ppStreams[i];
}

long CZEVAStreamFile::GetStreamIndexForStreamID(const char* id) {
  // An empty id names no stream, not the first stream that has no buffer id.
  if (!id || !id[0] || !m_ppStreams) return -1;
  for (std::size_t i = 0; i < m_nStreamSlots; ++i) {
    CZEVAStream* s = m_ppStreams[i];
    if (!s || !s->GetBufferID()) return -1;
    if (std::strncmp(s->GetBufferID(), id, 8) == 0) return static_cast<long>(i);
  }
  return -1;
}

long CZEVAStreamFile::GetStartTriggerStreamID() { return m_lStartTriggerStreamID; }
long CZEVAStreamFile::GetStopTriggerStreamID() { return m_lStopTriggerStreamID; }
long CZEVAStreamFile::SetStartTriggerStreamID(long id) {
  m_lStartTriggerStreamID = id;
  return 0;
}
long CZEVAStreamFile::SetStopTriggerStreamID(long id) {
  m_lStopTriggerStreamID = id;
  return 0;
}

FILE* CZEVAStreamFile::GetFilePointer() { return m_pFile; }
unsigned long long CZEVAStreamFile::GetFirstChunkPosition() { return m_qwFirstChunkPosition; }

// ---- repairs of old files ----

namespace {
struct ChunkSpan {
  unsigned long long from;
  unsigned long long to;
};

// The first chunks (at most 46) of the first stream that has any.
std::vector<ChunkSpan> firstChunkSpans(CZEVAStreamFile& file) {
  std::vector<ChunkSpan> spans;
  for (long i = 0; i < file.GetStreamCount(); ++i) {
    CZEVAStream* s = file.GetStream(i);
    if (!s) continue;
    CZEVAChunk* c = s->GetFirstChunk();
    if (!c) continue;
    while (c && spans.size() < static_cast<std::size_t>(kRepairChunks)) {
      spans.push_back({c->GetTimeStampFrom()->GetTimeStamp(), c->GetTimeStampTo()->GetTimeStamp()});
      if (spans.size() == static_cast<std::size_t>(kRepairChunks)) break;
      CZEVAChunk* next = s->GetNextChunk(c);
      if (!next) break;
      c = next;
    }
    delete c;
    break;
  }
  return spans;
}
}  // namespace

long CZEVAStreamFile::ReconstructRecordingMode() {
  std::vector<ChunkSpan> spans = firstChunkSpans(*this);
  for (std::size_t i = 1; i < spans.size(); ++i)
    if (spans[i].from != spans[i - 1].to) return 1;
  return 0;
}

long CZEVAStreamFile::ReconstructSweepLength() {
  std::vector<ChunkSpan> spans = firstChunkSpans(*this);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (i > 0 && spans[i].from != spans[i - 1].to)
      return static_cast<long>((spans[i - 1].to - spans[0].from) / 1000000ULL);
    if (spans[i].to > spans[i].from && spans[i].to - spans[i].from > kLongChunkNs) m_bLongChunks = 1;
  }
  return 0;
}

unsigned long long CZEVAStreamFile::ReconstructStartTime() {
  unsigned long long earliest = 0;
  bool found = false;
  for (long i = 0; i < GetStreamCount(); i += 2) {
    CZEVAStream* s = GetStream(i);
    if (!s) continue;
    CZEVAChunk* c = s->GetFirstChunk();
    if (!c) continue;
    unsigned long long from = c->GetTimeStampFrom()->GetTimeStamp();
    if (!found || from < earliest) earliest = from;
    found = true;
    delete c;
  }
  return earliest;
}

// ---- file-level chunk cursor ----

CZEVAChunk* CZEVAStreamFile::ReadChunkFrom(FILE* f) {
  if (!f || !m_pHdr) return nullptr;
  ChunkWalker walker(f);
  DataChunkHeader hdr;
  if (!walker.readID(hdr.id) || !walker.readDataRest(hdr)) return nullptr;
  CZEVAChunk* c = makeDataChunk(*this, f, hdr);
  DestroyChunks();
  return c;
}

CZEVAChunk* CZEVAStreamFile::GetFirstChunk() {
  DestroyChunks();
  if (!m_pFile || !seekTo(m_pFile, GetFirstChunkPosition())) return nullptr;
  return ReadChunkFrom(m_pFile);
}

CZEVAChunk* CZEVAStreamFile::GetNextChunk(CZEVAChunk* pPrev) {
  ZEVA_ASSERT(pPrev != nullptr);
  if (!m_pFile) return nullptr;
  const unsigned long long p = pPrev->m_qwOffset + pPrev->m_qwSize;
  if (!seekTo(m_pFile, p)) return nullptr;
  // The index chunks follow the data area.
  if (m_qwIndexPosition != 0 && p >= m_qwIndexPosition) return nullptr;
  CZEVAChunk* c = ReadChunkFrom(m_pFile);
  if (c) delete pPrev;
  return c;
}

void CZEVAStreamFile::DestroyChunks() {
  for (std::size_t i = m_nPendingChunk; i < m_PendingChunks.size(); ++i) delete m_PendingChunks[i];
  m_PendingChunks.clear();
  m_nPendingChunk = 0;
}

// ---- index folder ----

void CZEVAStreamFile::SetTempDir(char* dir) {
  delete[] m_pTempDir;
  m_pTempDir = nullptr;
  if (!dir) return;
  std::size_t n = std::strlen(dir);
  m_pTempDir = new char[n + 1];
  std::memcpy(m_pTempDir, dir, n + 1);
}

// ---- operations built elsewhere ----

// Not built yet: no sweeps.
long CZEVAStreamFile::GetSweepCount() { return 0; }
// Not built yet.
CZEVATimeStamp* CZEVAStreamFile::GetSweepStartTimeAt(long) { return nullptr; }
// Not built yet.
CZEVATimeStamp* CZEVAStreamFile::GetSweepEndTimeAt(long) { return nullptr; }
// Not built yet.
unsigned long long CZEVAStreamFile::GetSweepRawStartTimeAt(long) { return 0; }
// Not built yet: builds nothing.
int CZEVAStreamFile::GenerateIndex(CMIndex1&) { return 0; }
// Not built yet: no index file is read.
int CZEVAStreamFile::ReadIndexFile(CMIndex1&) { return 0; }
// Not built yet: every merge fails.
int CZEVAStreamFile::CopyMerge(CZEVAStreamFile**, int, char*, int (*)(const char*, int)) { return 1; }
// Not built yet.
int CZEVAStreamFile::Sort(CZEVAStreamFile**, int) { return 0; }
// Not built yet: no files can be merged.
long CZEVAStreamFile::CheckIdentFormat(CZEVAStreamFile*, CZEVAStreamFile*) { return 0; }
// Not built yet: no files can be merged.
long CZEVAStreamFile::CheckIdentFormat(CZEVAStreamFile**, int) { return 0; }
// Not built yet: copies nothing.
void CZEVAStreamFile::GetLastMergeError(char*, long) {}
// Not built yet.
long CZEVAStreamFile::AppendFirstFile(CZEVAStreamFile*) { return 1; }
// Not built yet.
long CZEVAStreamFile::Append(CZEVAStreamFile*) { return 1; }
// Not built yet.
long CZEVAStreamFile::CloseMerge() { return 1; }
// Not built yet: writes nothing.
int CZEVAStreamFile::WriteHdr(FILE*) { return 0; }
// Not built yet: no report is passed on.
int CZEVAStreamFile::HandleCallback(const char*, int) { return 0; }
