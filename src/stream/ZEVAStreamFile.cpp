// CZEVAStreamFile: life cycle, header getters, streams and progress reports. The header is
// read and written in StreamFileHeader.cpp, the file-level chunk cursor is in
// StreamFileChunks.cpp, the index and sweeps in StreamFileIndex.cpp, merging in
// StreamFileMerge.cpp.
#include "stream/ZEVAStreamFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "detail/Assert.h"
#include "detail/Calendar.h"
#include "detail/FileIO.h"
#include "detail/IOError.h"
#include "layout/KXLayout.h"
#include "layout/MMeaQ5StimulatorProperty.h"
#include "stream/StreamKind.h"
#include "stream/ZEVAStream.h"
#include "stream/detail/StreamFileParts.h"

using namespace zeva::detail;

// Opens a recording file, keeps its header, streams and index in memory, and answers queries from
// that copy. OpenFile drops what the object held before, checks the file mark, has ReadHdr fill
// m_pHdr and the stream table, then corrects the recording mode, the trigger stream and, in some
// cases, the sampling rate. The getters read the corrected header and give 0 or null while there
// is none, so their values count only after a successful open. CloseFile and the destructor both
// release through Destroy, which hands the loaded data to ReleaseContents. Progress reports go
// through HandleCallback, which holds back quick repeats.
long lSoftwareVersionMajor = 0;
long lSoftwareVersionMinor = 0;
// Static, so all objects share this one text and a later message replaces an earlier one.
char CZEVAStreamFile::m_merge_error_string[256] = {};

namespace {
// In thousandths of a sample per second: 2500000 stands for 2500 samples per second.
constexpr std::uint32_t kSlowMillisamples = 2500000;
// A report whose text and percentage have not changed is passed on at most this often.
// A fifth of a second: 200,000 ticks where clock() counts microseconds (POSIX), 200 where it
// counts milliseconds (Windows).
constexpr std::clock_t kCallbackRepeatTicks = CLOCKS_PER_SEC / 5;

// Truncates a stored float toward zero; values that do not fit give 0.
long floatToLong(float v) {
  // The isfinite test is needed for NaN: any comparison with NaN is false, so the range test alone
  // would let it through to the cast. Ordinary values lose their fraction: 1999.9 gives 1999 and
  // -2.7 gives -2.
  if (!std::isfinite(v) || std::fabs(v) >= 9.0e18f) return 0;
  return static_cast<long>(v);
}

// Splits the whole start time anew for each call, so a getter that needs one field keeps no cached
// state that could go stale when another file is opened. Without a header all fields are 0.
_SYSTEMTIME splitStart(const ZEVHDR* hdr) {
  _SYSTEMTIME st;
  std::memset(&st, 0, sizeof st);
  if (!hdr) return st;
  zeva::detail::splitNanoseconds(hdr->qwStartTime, &st);
  return st;
}

}  // namespace

// Trigger stream ids start at -2, meaning not determined yet; -1 means there is no trigger stream
// and 0 or more is a stream index. OpenFile depends on telling -2 from -1. The layout and
// stimulator objects are made here once and serve every file this object opens.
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
      m_qwIndexedFileSize(0),
      m_bAllStreamsRaw(0),
      m_bLongChunks(0),
      m_bSweepIndexOnly(0),
      m_pTempDir(nullptr),
      m_nIOError(0),
      m_pLayout(new CKXLayout()),
      m_pStimulatorProperty(new CMMeaQ5StimulatorProperty()),
      m_nPendingChunk(0),
      m_pCallback(nullptr),
      m_pLastMessage(nullptr),
      m_nLastPercent(0),
      m_LastCallbackClock(0),
      m_qwIndexPositionField(0) {}

// The layout, the stimulator property and the last-message buffer belong to the object, not to the
// open file, so Destroy leaves them alone and they are deleted only here.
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
  // Also runs on an object with nothing loaded, and may run twice, as when CloseFile is followed
  // by the destructor. The pointers and the slot count are therefore cleared along with what they
  // describe.
  DestroyChunks();
  // Goes by the allocated slots, not by the stream count in the header, so the loop fits the array
  // whatever the header says. Empty slots are null, and deleting null does nothing.
  for (std::size_t i = 0; m_ppStreams && i < m_nStreamSlots; ++i) delete m_ppStreams[i];
  delete[] m_ppStreams;
  m_ppStreams = nullptr;
  m_nStreamSlots = 0;
  delete m_pHdr;
  m_pHdr = nullptr;
  m_Index.Destroy();
}

void CZEVAStreamFile::Destroy() {
  if (m_pFile) {
    // The error watch is tied to this FILE pointer and has to end before fclose makes the pointer
    // invalid.
    forgetIOErrors(m_pFile);
    std::fclose(m_pFile);
  }
  m_pFile = nullptr;
  m_nIOError = 0;
  // The file is already closed and m_pFile is null here, so the cleanup of chunks and streams must
  // not need to read.
  ReleaseContents();
  delete[] m_pTempDir;
  m_pTempDir = nullptr;
  m_szFileName[0] = '\0';
}

// Always returns 0, also when no file is open. The three time stamps are not reset here; the next
// OpenFile does that.
int CZEVAStreamFile::CloseFile() {
  Destroy();
  m_bSweepIndexOnly = 0;
  m_qwHdrListSize = 0;
  m_qwFirstChunkPosition = 0;
  m_lStartTriggerStreamID = -2;
  m_lStopTriggerStreamID = -2;
  return 0;
}

// Returns 0 on success, 1 when the path is null or the file cannot be opened, 2 when the file is
// too short or lacks the mark, and 3 when the header or a later read fails. An earlier file is
// closed first, even if the new open then fails.
int CZEVAStreamFile::OpenFile(const char* path) {
  m_qwFirstChunkTime = 0;
  // Start from the state of a new object (a folder set on a closed object stays set).
  if (m_pFile) Destroy();
  else ReleaseContents();
  // Must come before ReadHdr: an id that is still -2 after it tells the code below that the header
  // named no trigger stream.
  m_lStartTriggerStreamID = -2;
  m_lStopTriggerStreamID = -2;
  m_bAllStreamsRaw = 0;
  m_bLongChunks = 0;
  m_bSweepIndexOnly = 0;
  m_qwIndexPosition = 0;
  m_TimeStampStartPressed = CZEVATimeStamp();
  m_TimeStampStart = CZEVATimeStamp();
  m_TimeStampStop = CZEVATimeStamp();

  m_nIOError = 0;
  if (!path) return 1;
  m_pFile = zeva::platform::openFile(path, "rb");
  m_qwFileSize = 0;
  if (!m_pFile) {
    // Taken before any other library call can overwrite errno.
    m_nIOError = errno;
    return 1;
  }
  watchIOErrors(m_pFile);
  std::strncpy(m_szFileName, path, sizeof m_szFileName - 1);
  m_szFileName[sizeof m_szFileName - 1] = '\0';

  // A failed open keeps the reason of a failed read for GetIOError.
  auto fail = [this](int code) {
    // The reason must be fetched before the watch is dropped and the file closed; afterwards
    // GetIOError has only m_nIOError to answer from.
    m_nIOError = ioErrorOf(m_pFile);
    forgetIOErrors(m_pFile);
    std::fclose(m_pFile);
    m_pFile = nullptr;
    return code;
  };
  char magic[8];
  // A short read has two causes: a device error gives 3, a file of fewer than 8 bytes gives 2.
  if (!readExact(m_pFile, magic, 8)) return fail(ioErrorOf(m_pFile) != 0 ? 3 : 2);
  if (!idIs(magic, idZEVSTRM)) return fail(2);
  // Here 0 means failure, the opposite of CZEVAStream::ReadHdr. From this point on m_pHdr is used
  // without a null check.
  if (ReadHdr() == 0) return fail(3);

  // All three stamps get the same recording start as their reference, so they can be related to
  // each other.
  const unsigned long long start = m_pHdr->qwStartTime;
  m_TimeStampStartPressed.SetTimeStamp(m_pHdr->qwTimeStampStartPressed);
  m_TimeStampStartPressed.SetStart(start);
  m_TimeStampStart.SetTimeStamp(start);
  m_TimeStampStart.SetStart(start);
  m_TimeStampStop.SetTimeStamp(m_pHdr->qwStopTime);
  m_TimeStampStop.SetStart(start);

  // These globals hold the version of the file opened last by any object, not of a particular
  // file.
  lSoftwareVersionMajor = GetSoftwareVersionMajor();
  lSoftwareVersionMinor = GetSoftwareVersionMinor();

  // Application versions up to 1.33 stored no reliable recording mode and sweep length.
  const unsigned long v = static_cast<unsigned long>(GetSoftwareVersionMajor());
  // The major number holds two parts, the upper one in units of 65536. Version 1.33 is 65536 + 33
  // = 65569 and is repaired; 65570 (1.34) is not.
  if (v / 65536 == 1 && v % 65536 <= 33) {
    // Changes only the header in memory, as the file is open for reading. It has to precede the
    // trigger logic, which branches on lRecordingMode.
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
        const zeva::StreamKind* kind = zeva::streamKind(s ? s->GetDataType() : nullptr);
        const bool trigger = kind && kind->eventClass == zeva::EventClass::Trigger;
        if (trigger) {
          last = j;
          ++triggers;
        }
        // One stream that is neither raw nor a trigger clears the flag for the whole file. A
        // missing stream or unknown data type has no kind and clears it too.
        if (!kind || !(kind->raw || trigger)) m_bAllStreamsRaw = 0;
      }
      // With no trigger stream, or with two or more, the choice is not clear and the id stays -2;
      // the check further down then sets the recording mode to 0.
      if (triggers == 1) m_lStartTriggerStreamID = last;
      if (m_bAllStreamsRaw && m_bLongChunks) m_bSweepIndexOnly = 1;
    } else {
      m_lStartTriggerStreamID = -1;
    }
    CZEVAStream* first = GetStream(0);
    // Replaces the stored rate when the first stream has short default segments: 1499 samples or
    // fewer give 2500 samples per second, 1500 keep the header's value. This happens only when the
    // header named no trigger stream.
    if (first && first->GetDefaultSamplesPerSegment() <= 1499) m_pHdr->dwMillisamplesPerSecond = kSlowMillisamples;
  } else if (m_lStartTriggerStreamID == -1) {
    m_pHdr->lRecordingMode = 0;
  } else {
    // The mode follows from the ids: start 3 with stop 4 gives 2, start 3 with a negative stop id
    // gives 1.
    m_pHdr->lRecordingMode = m_lStopTriggerStreamID >= 0 ? 2 : 1;
  }
  // Keeps the rule that a mode other than 0 implies a valid start trigger stream.
  if (m_lStartTriggerStreamID < 0) m_pHdr->lRecordingMode = 0;
  // The repairs above read chunks: a read that failed there leaves the headers unsure.
  if (ioErrorOf(m_pFile) != 0) return fail(3);
  return 0;
}

int CZEVAStreamFile::GetIOError() {
  // An error on the open file comes first; the stored value serves when there is none, or when a
  // failed open has left no file.
  if (m_pFile)
    if (const int e = ioErrorOf(m_pFile)) return e;
  return m_nIOError;
}

void CZEVAStreamFile::ClearIOError() {
  // Both places must be cleared, because GetIOError looks at both.
  if (m_pFile) clearIOError(m_pFile);
  m_nIOError = 0;
}

// ---- header getters ----

long CZEVAStreamFile::GetSoftwareVersionMajor() {
  return m_pHdr ? static_cast<long>(m_pHdr->dwSoftwareVersionMajor) : 0;
}
long CZEVAStreamFile::GetSoftwareVersionMinor() {
  return m_pHdr ? static_cast<long>(m_pHdr->dwSoftwareVersionMinor) : 0;
}
// A result of 0 can mean a version-0 file or no header at all.
int CZEVAStreamFile::GetHeaderVersion() { return m_pHdr ? m_pHdr->sVersion : 0; }
long CZEVAStreamFile::GetRecordingMode() { return m_pHdr ? m_pHdr->lRecordingMode : 0; }
short CZEVAStreamFile::GetSourceType() { return m_pHdr ? static_cast<short>(m_pHdr->lSourceType) : 0; }
long CZEVAStreamFile::GetMillisamplesPerSecond() {
  return m_pHdr ? static_cast<long>(m_pHdr->dwMillisamplesPerSecond) : 0;
}
// Points into the header record, so the text is gone after CloseFile or the next OpenFile.
const char* CZEVAStreamFile::GetComment() { return m_pHdr ? m_pHdr->szComment : nullptr; }
long CZEVAStreamFile::GetStreamCount() { return m_pHdr ? static_cast<long>(m_pHdr->dwStreamCount) : 0; }
int CZEVAStreamFile::GetWithIndex() { return m_pHdr ? m_pHdr->lWithIndex : 0; }
long CZEVAStreamFile::GetSegmentTime() { return m_pHdr ? static_cast<long>(m_pHdr->dwSegmentTime) : 0; }

long CZEVAStreamFile::GetSweepLength() {
  if (!m_pHdr) return 0;
  // A recording of mode 0 has no sweeps and gives -1, while 0 is the answer without a header. The
  // fraction is cut off.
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
  // With a bad index or no header the caller's variables stay untouched, so they should be set
  // beforehand. Null may be passed for values that are not wanted.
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
  // The start time is in nanoseconds. If its last six digits are 123456, this gives 123 and
  // GetNanosecond gives 456.
  return m_pHdr ? static_cast<short>((m_pHdr->qwStartTime % 1000000ULL) / 1000ULL) : 0;
}
short CZEVAStreamFile::GetNanosecond() { return m_pHdr ? static_cast<short>(m_pHdr->qwStartTime % 1000ULL) : 0; }

// The pointers returned here and below lead to members: the caller must not delete them, and the
// next OpenFile changes what they show.
CZEVATimeStamp* CZEVAStreamFile::GetTimeStampStartPressed() { return &m_TimeStampStartPressed; }
CZEVATimeStamp* CZEVAStreamFile::GetStartTime() { return &m_TimeStampStart; }
CZEVATimeStamp* CZEVAStreamFile::GetStopTime() { return &m_TimeStampStop; }

// ---- streams ----

CZEVAStream* CZEVAStreamFile::GetStream(long i) {
  // The index must pass both the header's count and the number of allocated slots, as the two are
  // kept separately. The result may still be null for an empty slot.
  if (!m_ppStreams || i < 0 || i >= GetStreamCount() || static_cast<std::size_t>(i) >= m_nStreamSlots) return nullptr;
  return m_ppStreams[i];
}

long CZEVAStreamFile::GetStreamIndexForStreamID(const char* id) {
  // An empty id names no stream, not the first stream that has no buffer id.
  if (!id || !id[0] || !m_ppStreams) return -1;
  for (std::size_t i = 0; i < m_nStreamSlots; ++i) {
    CZEVAStream* s = m_ppStreams[i];
    if (!s || !s->GetBufferID()) return -1;
    // Compares at most 8 characters, so "elec0001x" also finds "elec0001". The first match wins.
    if (std::strncmp(s->GetBufferID(), id, 8) == 0) return static_cast<long>(i);
  }
  return -1;
}

long CZEVAStreamFile::GetStartTriggerStreamID() { return m_lStartTriggerStreamID; }
long CZEVAStreamFile::GetStopTriggerStreamID() { return m_lStopTriggerStreamID; }
// Stores the id without a range check and does not adjust lRecordingMode; OpenFile derives the
// mode from the ids once, while opening.
long CZEVAStreamFile::SetStartTriggerStreamID(long id) {
  m_lStartTriggerStreamID = id;
  return 0;
}
long CZEVAStreamFile::SetStopTriggerStreamID(long id) {
  m_lStopTriggerStreamID = id;
  return 0;
}

// Null when no file is open or the last open failed. The object keeps ownership and closes the
// file itself.
FILE* CZEVAStreamFile::GetFilePointer() { return m_pFile; }
unsigned long long CZEVAStreamFile::GetFirstChunkPosition() { return m_qwFirstChunkPosition; }

int CZEVAStreamFile::HandleCallback(const char* message, int percent) {
  // Returns what the callback returns, or 0 when there is no callback or the report is held back.
  if (!m_pCallback) return 0;
  if (!m_pLastMessage) {
    m_pLastMessage = new char[kLastMessageSize];
    m_pLastMessage[0] = '\0';
  }
  const char* msg = text(message);
  const std::clock_t now = std::clock();
  // Only as much as the stored copy can hold is compared, otherwise a longer message would never
  // equal its shortened copy. With 1000 ticks per second, a repeat of a report from tick 1000 is
  // dropped at 1150 and passed on at 1200. A new text or percentage goes through at once.
  if (std::strncmp(msg, m_pLastMessage, kLastMessageSize - 1) == 0 && percent == m_nLastPercent &&
      now < m_LastCallbackClock + kCallbackRepeatTicks)
    return 0;
  // The report is recorded before the call, so one made from inside the callback is compared with
  // this one. The callback itself gets the full text.
  std::strncpy(m_pLastMessage, msg, kLastMessageSize - 1);
  m_pLastMessage[kLastMessageSize - 1] = '\0';
  m_nLastPercent = percent;
  m_LastCallbackClock = now;
  return m_pCallback(msg, percent);
}
