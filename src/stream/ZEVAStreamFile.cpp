#include "stream/ZEVAStreamFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "detail/Assert.h"
#include "detail/ChunkWalker.h"
#include "detail/FileIO.h"
#include "layout/KXLayout.h"
#include "layout/MMeaQ5StimulatorProperty.h"
#include "stream/ZEVAChannel.h"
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
      m_qwFileSize(0),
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
  m_qwFileSize = 0;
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

namespace {

// The chunk whose header starts at file position pos; the stdio position of f is left alone.
CZEVAChunk* readFileChunkAt(CZEVAStreamFile& file, FILE* f, std::uint64_t pos) {
  ChunkWalker walker(f, pos, f == file.m_pFile ? &file.m_qwFileSize : nullptr);
  DataChunkHeader hdr;
  if (!walker.readID(hdr.id) || !walker.readDataRest(hdr)) return nullptr;
  CZEVAChunk* c = makeDataChunk(file, f, hdr, walker.pos());
  file.DestroyChunks();
  return c;
}

}  // namespace

CZEVAChunk* CZEVAStreamFile::ReadChunkFrom(FILE* f) {
  if (!f || !m_pHdr) return nullptr;
  const std::uint64_t here = tellPos(f);
  if (here == UINT64_MAX) return nullptr;
  CZEVAChunk* c = readFileChunkAt(*this, f, here);
  // The file position is left at the start of the payload.
  if (c) seekTo(f, c->m_qwOffset);
  return c;
}

CZEVAChunk* CZEVAStreamFile::GetFirstChunk() {
  DestroyChunks();
  if (!m_pFile || !m_pHdr || GetFirstChunkPosition() > static_cast<std::uint64_t>(INT64_MAX)) return nullptr;
  return readFileChunkAt(*this, m_pFile, GetFirstChunkPosition());
}

CZEVAChunk* CZEVAStreamFile::GetNextChunk(CZEVAChunk* pPrev) {
  ZEVA_ASSERT(pPrev != nullptr);
  if (!m_pFile || !m_pHdr) return nullptr;
  const unsigned long long p = pPrev->m_qwOffset + pPrev->m_qwSize;
  if (p < pPrev->m_qwOffset || p > static_cast<std::uint64_t>(INT64_MAX)) return nullptr;
  // The index chunks follow the data area.
  if (m_qwIndexPosition != 0 && p >= m_qwIndexPosition) return nullptr;
  CZEVAChunk* c = readFileChunkAt(*this, m_pFile, p);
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

// ---- index generation and sweeps ----

namespace {

// Spacing of index entries in the file, in bytes of payload position.
constexpr std::uint64_t kIndexSpacing = 250000;
constexpr std::size_t kSweepReserve = 500;

// A chunk id upper-cased into one number, for comparing ids without regard to case.
std::uint64_t idKey(const char* id) {
  char up[8];
  std::memcpy(up, id, 8);
  upperID(up);
  std::uint64_t k = 0;
  std::memcpy(&k, up, 8);
  return k;
}

// The n-th chunks of all streams that have an n-th chunk: the chunks that the n-th step of
// a walk holding one chunk per stream reads. Index entries are placed from them.
struct Step {
  std::uint64_t minPos = UINT64_MAX;  // payload position of the earliest-placed one
  std::uint64_t minTime = 0;          // its from time
  std::uint64_t maxPos = 0;           // payload position of the latest-placed one
};

// Entries from the steps: the first at the earliest chunk; then, once a step reads a chunk
// more than kIndexSpacing bytes beyond the payload of the last entry's chunk, the step after
// it gives the next entry, at its earliest-placed chunk, so that reading forward from an
// entry reaches every stream's data from that time on.
void addEntries(CMIndex1& index, const std::vector<Step>& steps) {
  if (steps.empty()) return;
  std::uint64_t p = steps[0].minPos;
  index.Add(steps[0].minTime, p - 32);
  int phase = 0;
  for (std::size_t j = 1; j < steps.size(); ++j) {
    if (phase == 1) {
      p = steps[j].minPos;
      if (steps[j].minTime != 0) index.Add(steps[j].minTime, p - 32);
      phase = 0;
    } else if (steps[j].maxPos > p + kIndexSpacing) {
      phase = 1;
    }
  }
}

// The separate index file: the index folder, "zevidx" and the start-pressed time stamp in
// decimal. Parts of one recording share it; CheckIndex tells them apart.
std::string indexFilePath(const CZEVAStreamFile& file) {
  return std::string(file.m_pTempDir) + "zevidx" + std::to_string(file.m_TimeStampStartPressed.GetTimeStamp());
}

// Number of sweeps in the index (0 without sweep lists).
long sweepCountOf(const CMIndex1& index) {
  if (!index.m_pSweepStarts || !index.m_pSweepEnds) return 0;
  return static_cast<long>(std::min(index.m_pSweepStarts->size(), index.m_pSweepEnds->size()));
}

}  // namespace

int CZEVAStreamFile::GenerateIndex(CMIndex1& index) {
  // One pass over the chunk headers of the data area (payloads are skipped by their size),
  // giving the results of a walk that holds one chunk per stream and advances all streams
  // a chunk at a time. Sweeps are the runs of chunks of the reference stream (the highest-
  // index stream that has a chunk) in which each chunk starts where the previous one ended.
  FILE* f = m_pFile;
  const std::uint64_t fileBytes = (m_pCallback && f) ? fileSize(f) : 0;
  const long streamCount = static_cast<long>(std::min<std::size_t>(
      static_cast<std::size_t>(std::max<long>(GetStreamCount(), 0)), m_ppStreams ? m_nStreamSlots : 0));
  std::vector<std::uint64_t> keys(static_cast<std::size_t>(streamCount), 0);
  std::vector<bool> present(static_cast<std::size_t>(streamCount), false);
  for (long k = 0; k < streamCount; ++k) {
    if (CZEVAStream* s = m_ppStreams[k]) {
      keys[static_cast<std::size_t>(k)] = idKey(s->m_szChunkID);
      present[static_cast<std::size_t>(k)] = true;
    }
  }
  std::vector<std::uint64_t> chunksOf(static_cast<std::size_t>(streamCount), 0);
  std::vector<Step> steps;
  auto starts = std::make_unique<CMIndex1::SweepList>();
  auto ends = std::make_unique<CMIndex1::SweepList>();
  starts->reserve(kSweepReserve);
  ends->reserve(kSweepReserve);
  long ref = -1;           // reference stream so far
  std::uint64_t e = 0;     // to time of the reference stream's previous chunk

  if (f && streamCount > 0 && m_qwFirstChunkPosition <= static_cast<std::uint64_t>(INT64_MAX)) {
    ChunkWalker walker(f, m_qwFirstChunkPosition, &m_qwFileSize);
    for (;;) {
      const std::uint64_t pos = walker.pos();
      if (m_qwIndexPosition != 0 && pos >= m_qwIndexPosition) break;
      DataChunkHeader hdr;
      if (!walker.readID(hdr.id)) break;
      const std::uint64_t key = idKey(hdr.id);
      bool ours = false;
      for (std::size_t k = 0; k < keys.size() && !ours; ++k) ours = present[k] && keys[k] == key;
      if (!ours) {
        if (!walker.skipBody()) break;
        continue;
      }
      if (!walker.readDataRest(hdr)) break;
      const std::uint64_t payload = pos + 32;
      if (m_qwFirstChunkTime == 0) delete makeDataChunk(*this, f, hdr, payload);  // start-time repair
      for (long k = 0; k < streamCount; ++k) {
        if (!present[static_cast<std::size_t>(k)] || keys[static_cast<std::size_t>(k)] != key) continue;
        const std::uint64_t n = chunksOf[static_cast<std::size_t>(k)]++;
        if (n == steps.size()) steps.emplace_back();
        Step& st = steps[static_cast<std::size_t>(n)];
        if (payload < st.minPos) {
          st.minPos = payload;
          st.minTime = hdr.from;
        }
        if (payload > st.maxPos) st.maxPos = payload;
        if (n == 0 && k > ref) {  // a later stream has data: it becomes the reference
          ref = k;
          starts->assign(1, hdr.from);
          ends->clear();
          e = hdr.from;
        }
        if (k != ref) continue;
        if (hdr.from > e) {  // a gap in the reference stream ends a sweep
          ends->push_back(e);
          starts->push_back(hdr.from);
        }
        e = hdr.to;
        if (m_pCallback) {
          const std::uint64_t pct = fileBytes / 100 ? (payload / 100 * 100) / (fileBytes / 100) : 100;
          if (HandleCallback("Generating index", static_cast<int>(std::min<std::uint64_t>(pct, 100))) != 0) {
            addEntries(index, steps);
            return 0;
          }
        }
      }
      walker.moveTo(payload + (hdr.size - 16));
    }
  }
  if (m_pCallback && HandleCallback("Generating index", 100) != 0) {
    addEntries(index, steps);
    return 0;
  }
  if (ref < 0) {  // no data chunk: empty sweep lists, no entry, no index file
    ends->clear();
    starts->clear();
    index.m_pSweepStarts = std::move(starts);
    index.m_pSweepEnds = std::move(ends);
    return 1;
  }
  ends->push_back(e);
  addEntries(index, steps);
  index.m_pSweepStarts = std::move(starts);
  index.m_pSweepEnds = std::move(ends);

  if (m_bSweepIndexOnly) {
    index.m_Items.clear();
  } else if (m_pTempDir) {
    // An index file that cannot be created is passed over: the index is built again the
    // next time it is needed.
    if (FILE* out = std::fopen(indexFilePath(*this).c_str(), "wb")) {
      index.WriteHeaders(out, m_szFileName, static_cast<unsigned int>(GetStreamCount()));
      index.WriteItems(out);
      std::fclose(out);
    }
  }
  return 1;
}

int CZEVAStreamFile::ReadIndexFile(CMIndex1& index) {
  if (!m_pTempDir) return 0;
  FILE* in = std::fopen(indexFilePath(*this).c_str(), "rb");
  if (!in) return 0;
  // An index file without entries cannot be checked against the data (and is never
  // written): it is not taken.
  const bool ok = index.ReadHeaders(in) && index.ReadItems(in) && index.HasIndexes() &&
                  m_pFile && index.CheckIndex(m_pFile);
  std::fclose(in);
  if (!ok) index.Destroy();
  return ok ? 1 : 0;
}

long CZEVAStreamFile::GetSweepCount() {
  if (!m_Index.HasIndexes() && !ReadIndexFile(m_Index)) {
    m_Index.Destroy();
    GenerateIndex(m_Index);
  }
  const long n = sweepCountOf(m_Index);
  if (n > 0) {
    const unsigned long long end = (*m_Index.m_pSweepEnds)[static_cast<std::size_t>(n - 1)];
    if (m_TimeStampStop.GetTimeStamp() != end) m_TimeStampStop.SetTimeStamp(end);
  } else {
    m_TimeStampStop.SetTimeStamp(m_TimeStampStart.GetTimeStamp());
  }
  return n;
}

CZEVATimeStamp* CZEVAStreamFile::GetSweepStartTimeAt(long lSweep) {
  const long sweepCount = sweepCountOf(m_Index);
  if (sweepCount == 0) return nullptr;
  ZEVA_ASSERT(lSweep >= 0 && lSweep < sweepCount);
  CZEVATimeStamp* t = new CZEVATimeStamp();
  t->SetTimeStamp((*m_Index.m_pSweepStarts)[static_cast<std::size_t>(lSweep)]);
  t->SetStart(m_TimeStampStart.GetTimeStamp());
  return t;
}

CZEVATimeStamp* CZEVAStreamFile::GetSweepEndTimeAt(long lSweep) {
  const long sweepCount = sweepCountOf(m_Index);
  if (sweepCount == 0) return nullptr;
  ZEVA_ASSERT(lSweep >= 0 && lSweep < sweepCount);
  CZEVATimeStamp* t = new CZEVATimeStamp();
  t->SetTimeStamp((*m_Index.m_pSweepEnds)[static_cast<std::size_t>(lSweep)]);
  t->SetStart(m_TimeStampStart.GetTimeStamp());
  return t;
}

unsigned long long CZEVAStreamFile::GetSweepRawStartTimeAt(long lSweep) {
  const long sweepCount = sweepCountOf(m_Index);
  if (sweepCount == 0) return 0;
  ZEVA_ASSERT(lSweep >= 0 && lSweep < sweepCount);
  return (*m_Index.m_pSweepStarts)[static_cast<std::size_t>(lSweep)];
}

// ---- merging ----

namespace {
// The merged file is always written with the newest header version.
constexpr std::int16_t kMergedHeaderVersion = 11;
// A report whose text and percentage have not changed is passed on at most this often.
constexpr std::clock_t kCallbackRepeatTicks = 200000;
constexpr std::size_t kLastMessageSize = 512;

void setMergeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void setMergeError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(CZEVAStreamFile::m_merge_error_string, sizeof CZEVAStreamFile::m_merge_error_string, format, args);
  va_end(args);
}

void clearMergeError() { CZEVAStreamFile::m_merge_error_string[0] = '\0'; }

long mergeFailure(const char* message) {
  setMergeError("%s", message);
  return 0;
}

// Everything written so far reached the file.
bool flushed(FILE* f) { return f && std::fflush(f) == 0 && !std::ferror(f); }

const char kWriteError[] = "Error writing output file.";

// A text for a message, "" for none.
const char* text(const char* s) { return s ? s : ""; }

// A chunk id as printable text for a message.
std::string printableID(const char id[8]) {
  std::string out;
  for (int i = 0; i < 8; ++i) {
    unsigned char ch = static_cast<unsigned char>(id[i]);
    out += (ch >= 0x20 && ch < 0x7f) ? static_cast<char>(ch) : '?';
  }
  return out;
}

// The 8-byte id a stream's chunks carry, as the stream's chunk reader compares it: the chunk
// id padded with blanks, upper case.
void paddedChunkID(const CZEVAStream& s, char out[8]) {
  std::memset(out, ' ', 8);
  std::memcpy(out, s.m_szChunkID, strnlen(s.m_szChunkID, 8));
  upperID(out);
}

// Index of the stream of `file` whose chunks carry `id`, matched as the stream's own chunk
// reader matches it; -1 for none.
long streamOfChunkID(CZEVAStreamFile& file, const char id[8]) {
  char want[8];
  std::memcpy(want, id, 8);
  upperID(want);
  for (long i = 0; i < file.GetStreamCount(); ++i) {
    CZEVAStream* s = file.GetStream(i);
    if (!s) continue;
    char have[8];
    paddedChunkID(*s, have);
    if (std::memcmp(have, want, 8) == 0) return i;
  }
  return -1;
}

// Files of header version 4 or lower name their chunks by stream number and kind, not by
// buffer id. Their chunks are written under the buffer id of their stream, which therefore
// has to exist and tell the streams apart, as must the old chunk ids.
bool oldChunkIDsConvertible(CZEVAStreamFile& file) {
  if (file.GetHeaderVersion() > 4) return true;
  const long n = file.GetStreamCount();
  for (long i = 0; i < n; ++i) {
    CZEVAStream* a = file.GetStream(i);
    if (!a || !a->GetBufferID() || a->GetBufferID()[0] == '\0') return false;
    char idA[8];
    paddedChunkID(*a, idA);
    for (long j = 0; j < i; ++j) {
      CZEVAStream* b = file.GetStream(j);
      char idB[8];
      paddedChunkID(*b, idB);
      if (std::strncmp(a->GetBufferID(), b->GetBufferID(), 8) == 0 || std::memcmp(idA, idB, 8) == 0) return false;
    }
  }
  return true;
}

// Reads the raw bytes of the stimulator block of an opened file: it follows the header
// record and, with a configured layout, the layout chunk, and has no size field, so its end
// is found by reading it.
bool readStimulatorBlock(CZEVAStreamFile& file, std::vector<unsigned char>& out) {
  out.clear();
  FILE* f = file.GetFilePointer();
  const long stored = storedHeaderBytes(file.GetHeaderVersion());
  if (!f || stored < 0) return false;
  // "ZEVSTRM ", "LISThdr " and "ZEVHDR  " with their sizes, then the version and the record.
  if (!seekTo(f, 3 * 16 + 2 + static_cast<std::uint64_t>(stored))) return false;
  if (file.GetSourceType() == MeaSourceConfigured) {
    CKXLayout layout;
    if (!layout.ReadLayout(f)) return false;
  }
  const std::uint64_t start = tellPos(f);
  CMMeaQ5StimulatorProperty property;
  if (start == UINT64_MAX || !property.ReadProperty(f)) return false;
  const std::uint64_t end = tellPos(f);
  if (end == UINT64_MAX || end <= start || !seekTo(f, start)) return false;
  return readBlock(f, end - start, out);
}
}  // namespace

int CZEVAStreamFile::CopyMerge(CZEVAStreamFile** files, int count, char* path, int (*callback)(const char*, int)) {
  m_pCallback = callback;
  clearMergeError();
  if (count <= 0) return 0;
  ZEVA_ASSERT(files != nullptr);
  ZEVA_ASSERT(path != nullptr);
  for (int i = 0; i < count; ++i) {
    ZEVA_ASSERT(files[i] != nullptr && files[i] != this);
    if (!files[i]->m_pHdr || !files[i]->m_pFile) {
      setMergeError("Input file is not open.");
      return 1;
    }
    // Old files move their start time to their first chunk when it is read; let that happen
    // before the start times order and shift the files.
    delete files[i]->GetFirstChunk();
  }

  Sort(files, count);
  if (CheckIdentFormat(files, count) == 0) return 1;
  for (int i = 0; i < count; ++i) {
    if (!oldChunkIDsConvertible(*files[i])) {
      setMergeError("Streams without distinct buffer ids in file: %s", files[i]->m_szFileName);
      return 1;
    }
  }

  // What a previous merge left in this object goes; the index folder stays.
  if (m_pFile) std::fclose(m_pFile);
  m_pFile = nullptr;
  ReleaseContents();
  std::strncpy(m_szFileName, path, sizeof m_szFileName - 1);
  m_szFileName[sizeof m_szFileName - 1] = '\0';
  m_pFile = std::fopen(path, "w+b");
  m_qwFileSize = 0;
  if (!m_pFile) {
    setMergeError("Error opening output file.");
    return 1;
  }

  long stopped = AppendFirstFile(files[0]);
  for (int i = 1; i < count && stopped == 0; ++i) stopped = Append(files[i]);
  if (stopped == 0) stopped = CloseMerge();

  const bool closed = std::fclose(m_pFile) == 0;
  m_pFile = nullptr;
  if (stopped != 0) {
    // A stage that failed has named the reason; otherwise the callback asked to stop.
    if (m_merge_error_string[0] == '\0') setMergeError("Merging canceled.");
    return 1;
  }
  if (!closed) {
    setMergeError(kWriteError);
    return 1;
  }
  return 0;
}

int CZEVAStreamFile::Sort(CZEVAStreamFile** files, int count) {
  clearMergeError();
  if (!files || count < 2) return 0;
  auto start = [](CZEVAStreamFile* f) -> unsigned long long { return f && f->m_pHdr ? f->m_pHdr->qwStartTime : 0; };
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = 0; i + 1 < count; ++i) {
      if (start(files[i]) > start(files[i + 1])) {
        std::swap(files[i], files[i + 1]);
        swapped = true;
      }
    }
  }
  return 0;
}

long CZEVAStreamFile::CheckIdentFormat(CZEVAStreamFile* a, CZEVAStreamFile* b) {
  clearMergeError();
  ZEVA_ASSERT(a != nullptr && b != nullptr);
  if (a->GetSoftwareVersionMajor() != b->GetSoftwareVersionMajor() ||
      a->GetSoftwareVersionMinor() != b->GetSoftwareVersionMinor())
    return mergeFailure("Files were recorded with different Tavrix versions.");
  if (a->GetSourceType() != b->GetSourceType()) return mergeFailure("Different source types.");
  if (a->GetRecordingMode() != b->GetRecordingMode()) return mergeFailure("Different recording modes.");
  if (a->GetMillisamplesPerSecond() != b->GetMillisamplesPerSecond()) return mergeFailure("Different sample rate.");
  if (a->GetStreamCount() != b->GetStreamCount()) return mergeFailure("Different stream count in files.");
  for (long i = 0; i < a->GetStreamCount(); ++i) {
    CZEVAStream* sa = a->GetStream(i);
    CZEVAStream* sb = b->GetStream(i);
    if (!sa || !sb) {
      if (sa != sb) return mergeFailure("Different stream types in files.");
      continue;
    }
    if (std::strcmp(text(sa->GetBufferID()), text(sb->GetBufferID())) != 0)
      return mergeFailure("Different stream types in files.");
    if (sa->GetChannelCount() != sb->GetChannelCount()) return mergeFailure("Different channel count in one stream.");
    if (sa->GetMilliSamplesPerSecond() != sb->GetMilliSamplesPerSecond())
      return mergeFailure("Different sample rate in one stream.");
    const long channels = std::min<long>(sa->GetChannelCount(), SHRT_MAX + 1L);
    for (long j = 0; j < channels; ++j) {
      CZEVAChannel* ca = sa->GetChannel(static_cast<short>(j));
      CZEVAChannel* cb = sb->GetChannel(static_cast<short>(j));
      const long hwA = ca ? ca->GetHWID() : -1;
      const long hwB = cb ? cb->GetHWID() : -1;
      if (hwA != hwB || (!ca) != (!cb)) return mergeFailure("Different recorded channels in one stream.");
    }
  }
  return a->GetTimeStampStartPressed()->GetTimeStamp() == b->GetTimeStampStartPressed()->GetTimeStamp() ? 3 : 1;
}

long CZEVAStreamFile::CheckIdentFormat(CZEVAStreamFile** files, int count) {
  clearMergeError();
  long result = 3;
  for (int i = 0; i + 1 < count; ++i) {
    const long pair = CheckIdentFormat(files[i], files[i + 1]);
    if (pair == 0) return 0;
    result &= pair;
  }
  return result;
}

void CZEVAStreamFile::GetLastMergeError(char* buffer, long len) {
  if (len <= 0) return;
  ZEVA_ASSERT(buffer != nullptr);
  // At most len characters, NUL-filled up to len, unterminated when the message fills it.
  std::strncpy(buffer, m_merge_error_string, static_cast<std::size_t>(len));
}

long CZEVAStreamFile::AppendFirstFile(CZEVAStreamFile* file) {
  if (!m_pFile) {
    setMergeError("No output file is open.");
    return 1;
  }
  ZEVA_ASSERT(file != nullptr);
  if (!file->m_pHdr) {
    setMergeError("Input file is not open.");
    return 1;
  }
  ReleaseContents();

  m_pHdr = new ZEVHDR(*file->m_pHdr);
  m_pHdr->sVersion = kMergedHeaderVersion;
  m_pHdr->qwDataChunkCount = 0;
  m_qwHdrListSize = file->m_qwHdrListSize;
  *m_pLayout = *file->m_pLayout;
  *m_pStimulatorProperty = *file->m_pStimulatorProperty;
  m_lStartTriggerStreamID = file->m_lStartTriggerStreamID;
  m_lStopTriggerStreamID = file->m_lStopTriggerStreamID;
  m_bAllStreamsRaw = 0;
  m_bLongChunks = 0;
  m_bSweepIndexOnly = 0;
  m_qwFirstChunkTime = 0;
  m_qwIndexPosition = 0;

  // The header announces the stimulator block after the layout; the merged file carries the
  // first file's block unchanged so that it stays readable.
  m_StimulatorBlock.clear();
  if (m_pHdr->bStimulator != 0 && !readStimulatorBlock(*file, m_StimulatorBlock)) {
    setMergeError("Error reading the stimulator block of file: %s", file->m_szFileName);
    return 1;
  }

  const long streams = file->GetStreamCount();
  if (streams > 0) {
    m_nStreamSlots = static_cast<std::size_t>(streams);
    m_ppStreams = new CZEVAStream*[m_nStreamSlots]();
    for (long i = 0; i < streams; ++i) {
      CZEVAStream* s = file->GetStream(i);
      if (!s) {
        setMergeError("Missing stream header in file: %s", file->m_szFileName);
        return 1;
      }
      CZEVAStream* clone = s->Clone(this);
      // The merged file names every data chunk by its stream's buffer id.
      std::memset(clone->m_szChunkID, 0, sizeof clone->m_szChunkID);
      if (clone->GetBufferID())
        std::memcpy(clone->m_szChunkID, clone->GetBufferID(), strnlen(clone->GetBufferID(), 8));
      m_ppStreams[i] = clone;
    }
  }

  if (WriteHdr(m_pFile) != 0 || !flushed(m_pFile)) {
    setMergeError(kWriteError);
    return 1;
  }
  m_qwFirstChunkPosition = tellPos(m_pFile);

  const unsigned long long start = m_pHdr->qwStartTime;
  m_TimeStampStartPressed.SetTimeStamp(m_pHdr->qwTimeStampStartPressed);
  m_TimeStampStartPressed.SetStart(start);
  m_TimeStampStart.SetTimeStamp(start);
  m_TimeStampStart.SetStart(start);
  m_pHdr->qwStopTime = start;
  m_TimeStampStop.SetTimeStamp(start);
  m_TimeStampStop.SetStart(start);

  return Append(file);
}

long CZEVAStreamFile::Append(CZEVAStreamFile* file) {
  if (!m_pFile || !m_pHdr) {
    setMergeError("No output file is open.");
    return 1;
  }
  ZEVA_ASSERT(file != nullptr);
  if (!file->m_pHdr) {
    setMergeError("Input file is not open.");
    return 1;
  }

  // The walk starts first: reading the first chunk of an old file can move its start time.
  CZEVAChunk* c = file->GetFirstChunk();

  // Continuous recordings are joined without a gap: the file is shifted to start where the
  // merged data stops (modulo 2^64, so a later file moves back in time).
  unsigned long long shift = 0;
  if (GetRecordingMode() == 0) shift = GetStopTime()->GetTimeStamp() - file->GetStartTime()->GetTimeStamp();
  m_pHdr->qwStopTime = file->GetStopTime()->GetTimeStamp() + shift;
  m_TimeStampStop.SetTimeStamp(m_pHdr->qwStopTime);
  m_TimeStampStop.SetStart(m_TimeStampStart.GetTimeStamp());

  char message[kLastMessageSize];
  std::snprintf(message, sizeof message, "Merging file: %s", file->m_szFileName);
  const unsigned long long total = file->m_pHdr->qwDataChunkCount;
  unsigned long long written = 0;
  const bool oldIDs = file->GetHeaderVersion() <= 4;

  auto fail = [&c](CZEVAChunk* copy) {
    delete copy;
    delete c;
    return 1L;
  };
  while (c) {
    if (c->m_qwSize >= ASSERT_MAX_CHUNK_SIZE) {
      setMergeError("Data chunk too large to merge (%llu bytes, at most %lu) in file: %s", c->m_qwSize,
                    ASSERT_MAX_CHUNK_SIZE - 1, file->m_szFileName);
      return fail(nullptr);
    }
    CZEVAChunk* k = c->Clone();
    if (!k) {
      setMergeError("Error reading a data chunk of file: %s", file->m_szFileName);
      return fail(nullptr);
    }
    long index = oldIDs ? -1 : GetStreamIndexForStreamID(k->m_szID);
    if (index < 0) index = streamOfChunkID(*file, k->m_szID);
    CZEVAStream* stream = GetStream(index);
    if (!stream) {
      setMergeError("Data chunk \"%s\" of no stream in file: %s", printableID(k->m_szID).c_str(), file->m_szFileName);
      return fail(k);
    }
    if (oldIDs) {
      std::memset(k->m_szID, ' ', sizeof k->m_szID);
      std::memcpy(k->m_szID, stream->m_szChunkID, strnlen(stream->m_szChunkID, 8));
    }
    k->m_pStream = stream;
    if (k->WriteChunk(m_pFile, shift) != 0) {
      setMergeError(kWriteError);
      return fail(k);
    }
    ++m_pHdr->qwDataChunkCount;
    if (m_pCallback) {
      ++written;
      // Without a chunk count in the input header there is no measure of progress.
      const int percent = total == 0 ? 0 : static_cast<int>(std::min<unsigned long long>(100, written * 100 / total));
      if (HandleCallback(message, percent) != 0) return fail(k);
    }
    delete k;
    CZEVAChunk* next = file->GetNextChunk(c);
    if (!next) break;
    c = next;
  }
  delete c;
  if (!flushed(m_pFile)) {
    setMergeError(kWriteError);
    return 1;
  }
  return 0;
}

long CZEVAStreamFile::CloseMerge() {
  if (!m_pFile || !m_pHdr) {
    setMergeError("No output file is open.");
    return 1;
  }
  m_pHdr->lWithIndex = 1;
  if (!flushed(m_pFile)) {
    setMergeError(kWriteError);
    return 1;
  }
  const unsigned long long end = tellPos(m_pFile);
  if (end == UINT64_MAX) {
    setMergeError(kWriteError);
    return 1;
  }

  // The index is built by reading the merged data back through this object's streams.
  m_Index.Destroy();
  if (GenerateIndex(m_Index) == 0) return 1;

  // The index chunks follow the data; then the header is written again with the final stop
  // time, chunk count and with-index field (sizes are unchanged, nothing moves), and the
  // index position is filled in.
  const bool ok = seekTo(m_pFile, end) && m_Index.WriteHeaders(m_pFile, m_szFileName, static_cast<unsigned int>(GetStreamCount())) &&
                  m_Index.WriteItems(m_pFile) && seekTo(m_pFile, 0) && WriteHdr(m_pFile) == 0 &&
                  seekTo(m_pFile, m_qwIndexPositionField) && writeLE(m_pFile, end) && flushed(m_pFile);
  if (!ok) {
    setMergeError(kWriteError);
    return 1;
  }
  m_qwIndexPosition = end;
  return 0;
}

int CZEVAStreamFile::WriteHdr(FILE* f) {
  if (!f || !m_pHdr) return 1;
  const unsigned char noSize[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  bool ok = writeExact(f, idZEVSTRM, 8) && writeExact(f, noSize, sizeof noSize) && writeExact(f, idLISThdr, 8) &&
            writeLE(f, m_qwHdrListSize) && writeExact(f, idZEVHDR, 8) &&
            writeLE(f, static_cast<std::uint64_t>(sizeof(ZEVHDR))) && writeExact(f, m_pHdr, sizeof(ZEVHDR));
  if (ok && m_pHdr->lSourceType == MeaSourceConfigured) m_pLayout->WriteLayout(f);
  if (ok && m_pHdr->bStimulator != 0) ok = writeExact(f, m_StimulatorBlock.data(), m_StimulatorBlock.size());
  for (std::size_t i = 0; ok && i < m_nStreamSlots; ++i)
    if (m_ppStreams[i]) m_ppStreams[i]->WriteHdr(f);
  ok = ok && writeExact(f, idINDEX1POS, 8) && writeLE(f, static_cast<std::uint64_t>(8));
  m_qwIndexPositionField = tellPos(f);
  ok = ok && writeLE(f, static_cast<std::uint64_t>(0));
  return ok && !std::ferror(f) ? 0 : 1;
}

int CZEVAStreamFile::HandleCallback(const char* message, int percent) {
  if (!m_pCallback) return 0;
  if (!m_pLastMessage) {
    m_pLastMessage = new char[kLastMessageSize];
    m_pLastMessage[0] = '\0';
  }
  const char* msg = text(message);
  const std::clock_t now = std::clock();
  if (std::strncmp(msg, m_pLastMessage, kLastMessageSize - 1) == 0 && percent == m_nLastPercent &&
      now < m_LastCallbackClock + kCallbackRepeatTicks)
    return 0;
  std::strncpy(m_pLastMessage, msg, kLastMessageSize - 1);
  m_pLastMessage[kLastMessageSize - 1] = '\0';
  m_nLastPercent = percent;
  m_LastCallbackClock = now;
  return m_pCallback(msg, percent);
}
