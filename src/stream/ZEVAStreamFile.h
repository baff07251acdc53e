// One data file: its header record, streams, layout, stimulator settings and index, the
// file-level chunk cursor, the sweep queries and the merger.
#pragma once

#include "ZEVAApi.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "stream/MIndex1.h"
#include "stream/ZEVAChunk.h"
#include "stream/ZEVATimeStamp.h"

class CZEVAStream;
class CKXLayout;
class CMMeaQ5StimulatorProperty;

// Number of image records in the file header.
constexpr unsigned short wNumberOfImages = 4;

#pragma pack(push, 1)
// One image record of the file header (320 bytes); handed out, not interpreted.
struct ZEVIMAGE {
  std::int32_t lValue[6];
  double dValue[4];
  char szFilePathName[264];
};

// The file header record (2328 bytes). Files store a prefix whose length depends on the
// header version; the rest stays zero.
struct ZEVHDR {
  std::int16_t sVersion;
  char reserved0[2];
  std::uint32_t dwSoftwareVersionMajor;
  std::uint32_t dwSoftwareVersionMinor;
  char reserved1[260];
  char szComment[520];
  std::uint64_t qwTimeStampStartPressed;
  std::uint32_t dwStreamCount;
  std::uint32_t dwMillisamplesPerSecond;
  std::int32_t lRecordingMode;
  float fPreTriggerTime;
  float fSweepLength;
  std::uint16_t wStartTriggerStreamNumber;  // header versions 1 to 4
  char reserved2[2];
  std::int32_t lSourceType;
  std::int16_t sElectrodeChannels;
  std::int16_t sElectrodeChannelOffset1;
  std::int16_t sAnalogChannels;
  std::int16_t sAnalogChannelOffset1;
  std::int16_t sDigitalChannels;
  std::int16_t sDigitalChannelOffset;
  std::int16_t sTotalChannels;
  char reserved3[6];
  std::uint64_t qwStopTime;
  std::uint64_t qwDataChunkCount;
  std::int32_t lWithIndex;
  std::uint32_t dwSegmentTime;
  std::uint64_t qwStartTime;
  std::uint32_t dwDriverVersionMajor;
  std::uint32_t dwDriverVersionMinor;
  char szStartTriggerBufferID[9];
  char szStopTriggerBufferID[9];
  char reserved4[6];
  ZEVIMAGE Images[wNumberOfImages];
  std::int16_t sElectrodeChannels2;
  std::int16_t sElectrodeChannelOffset2;
  std::int16_t sAnalogChannels2;
  std::int16_t sAnalogChannelOffset2;
  std::int32_t lVoltageRange;
  std::uint32_t dwDataSourceType;
  char szDataSourceName[80];
  char szSerialNumber[20];
  std::uint32_t dwBusType;
  std::uint32_t dwVendorId;
  std::uint32_t dwProductId;
  std::uint8_t bStimulator;
  char reserved5[7];
};
#pragma pack(pop)

static_assert(sizeof(ZEVIMAGE) == 320, "image record");
static_assert(offsetof(ZEVIMAGE, dValue) == 24, "image record");
static_assert(offsetof(ZEVIMAGE, szFilePathName) == 56, "image record");
static_assert(sizeof(ZEVHDR) == 2328, "file header record");
static_assert(offsetof(ZEVHDR, dwSoftwareVersionMajor) == 4, "file header record");
static_assert(offsetof(ZEVHDR, dwSoftwareVersionMinor) == 8, "file header record");
static_assert(offsetof(ZEVHDR, szComment) == 272, "file header record");
static_assert(offsetof(ZEVHDR, qwTimeStampStartPressed) == 792, "file header record");
static_assert(offsetof(ZEVHDR, dwStreamCount) == 800, "file header record");
static_assert(offsetof(ZEVHDR, dwMillisamplesPerSecond) == 804, "file header record");
static_assert(offsetof(ZEVHDR, lRecordingMode) == 808, "file header record");
static_assert(offsetof(ZEVHDR, fPreTriggerTime) == 812, "file header record");
static_assert(offsetof(ZEVHDR, fSweepLength) == 816, "file header record");
static_assert(offsetof(ZEVHDR, wStartTriggerStreamNumber) == 820, "file header record");
static_assert(offsetof(ZEVHDR, lSourceType) == 824, "file header record");
static_assert(offsetof(ZEVHDR, sElectrodeChannels) == 828, "file header record");
static_assert(offsetof(ZEVHDR, sElectrodeChannelOffset1) == 830, "file header record");
static_assert(offsetof(ZEVHDR, sAnalogChannels) == 832, "file header record");
static_assert(offsetof(ZEVHDR, sAnalogChannelOffset1) == 834, "file header record");
static_assert(offsetof(ZEVHDR, sDigitalChannels) == 836, "file header record");
static_assert(offsetof(ZEVHDR, sDigitalChannelOffset) == 838, "file header record");
static_assert(offsetof(ZEVHDR, sTotalChannels) == 840, "file header record");
static_assert(offsetof(ZEVHDR, qwStopTime) == 848, "file header record");
static_assert(offsetof(ZEVHDR, qwDataChunkCount) == 856, "file header record");
static_assert(offsetof(ZEVHDR, lWithIndex) == 864, "file header record");
static_assert(offsetof(ZEVHDR, dwSegmentTime) == 868, "file header record");
static_assert(offsetof(ZEVHDR, qwStartTime) == 872, "file header record");
static_assert(offsetof(ZEVHDR, dwDriverVersionMajor) == 880, "file header record");
static_assert(offsetof(ZEVHDR, dwDriverVersionMinor) == 884, "file header record");
static_assert(offsetof(ZEVHDR, szStartTriggerBufferID) == 888, "file header record");
static_assert(offsetof(ZEVHDR, szStopTriggerBufferID) == 897, "file header record");
static_assert(offsetof(ZEVHDR, Images) == 912, "file header record");
static_assert(offsetof(ZEVHDR, sElectrodeChannels2) == 2192, "file header record");
static_assert(offsetof(ZEVHDR, sElectrodeChannelOffset2) == 2194, "file header record");
static_assert(offsetof(ZEVHDR, sAnalogChannels2) == 2196, "file header record");
static_assert(offsetof(ZEVHDR, sAnalogChannelOffset2) == 2198, "file header record");
static_assert(offsetof(ZEVHDR, lVoltageRange) == 2200, "file header record");
static_assert(offsetof(ZEVHDR, dwDataSourceType) == 2204, "file header record");
static_assert(offsetof(ZEVHDR, szDataSourceName) == 2208, "file header record");
static_assert(offsetof(ZEVHDR, szSerialNumber) == 2288, "file header record");
static_assert(offsetof(ZEVHDR, dwBusType) == 2308, "file header record");
static_assert(offsetof(ZEVHDR, dwVendorId) == 2312, "file header record");
static_assert(offsetof(ZEVHDR, dwProductId) == 2316, "file header record");
static_assert(offsetof(ZEVHDR, bStimulator) == 2320, "file header record");

// Software version of the file opened last (set by every successful OpenFile).
extern ZEVA_API long lSoftwareVersionMajor;
extern ZEVA_API long lSoftwareVersionMinor;

// The object a caller holds for one data file (or, for a merge, for its output). What its
// getters return (streams, layout, index, time stamps, texts) stays owned by it; what its
// operations make (chunks, sweep time stamps) belongs to the caller. One thread at a time.
class ZEVA_API CZEVAStreamFile {
 public:
  CZEVAStreamFile();
  virtual ~CZEVAStreamFile();
  CZEVAStreamFile(const CZEVAStreamFile&) = delete;
  CZEVAStreamFile& operator=(const CZEVAStreamFile&) = delete;

  // The two software version words of the recording application; the first holds the major
  // version in its high 16 bits and the minor version in its low 16 bits.
  virtual long GetSoftwareVersionMajor();
  virtual long GetSoftwareVersionMinor();
  virtual int GetHeaderVersion();
  // 0 continuous, 1 triggered by a start trigger, 2 by start and stop triggers.
  virtual long GetRecordingMode();
  // How the layout was obtained, a MeaSourceType.
  virtual short GetSourceType();
  // Sample rate of the recording x 1000.
  virtual long GetMillisamplesPerSecond();
  virtual const char* GetComment();
  // UTC calendar fields of the recording's start time, split anew on every call.
  virtual short GetYear();
  virtual short GetMonth();
  virtual short GetDay();
  virtual short GetHour();
  virtual short GetMinute();
  virtual short GetSecond();
  virtual short GetMillisecond();
  virtual short GetMicrosecond();
  virtual short GetNanosecond();
  virtual long GetStreamCount();
  // Stream i, owned by the file; null outside 0 ... GetStreamCount() - 1.
  virtual CZEVAStream* GetStream(long i);
  // Number of sweeps; a continuous recording is one. The first call obtains the index: from
  // the file, from the index file in the SetTempDir folder, or by one pass over the data. 0
  // without data chunks. Moves the stop time to the end of the last sweep.
  virtual long GetSweepCount();
  // Sweep length in ms (truncated); -1 for a continuous recording.
  virtual long GetSweepLength();
  // Pre-trigger time in ms (truncated).
  virtual long GetPreTriggerTime();
  // The stored sweep length in ms, whatever the recording mode.
  virtual long GetPostTriggerTime();
  // Start and end of sweep lSweep as new time stamps that the caller deletes; null when no
  // sweeps are known (GetSweepCount has not run). lSweep past the sweeps is a caller error.
  virtual CZEVATimeStamp* GetSweepStartTimeAt(long lSweep);
  virtual CZEVATimeStamp* GetSweepEndTimeAt(long lSweep);
  // The same start as a number; 0 when no sweeps are known.
  virtual unsigned long long GetSweepRawStartTimeAt(long lSweep);
  // Stream index of the start (stop) trigger stream: -1 none, -2 not yet determined.
  virtual long GetStartTriggerStreamID();
  virtual long GetStopTriggerStreamID();
  // The file's own time stamps (not to be deleted), each with the recording start as its
  // start value.
  virtual CZEVATimeStamp* GetTimeStampStartPressed();
  virtual CZEVATimeStamp* GetStartTime();
  virtual CZEVATimeStamp* GetStopTime();
  // 1 when the file carries a valid index after its data, else 0.
  virtual int GetWithIndex();
  // The header's segment time (128,000,000 in files that do not store it).
  virtual long GetSegmentTime();
  // The open data file, null when closed. Every reader seeks before it reads.
  virtual FILE* GetFilePointer();
  // File position of the first data chunk.
  virtual unsigned long long GetFirstChunkPosition();
  // Set the two stream indices and nothing else; return 0.
  virtual long SetStartTriggerStreamID(long id);
  virtual long SetStopTriggerStreamID(long id);
  // Index of the first stream whose buffer id equals the first 8 characters of id; -1 when
  // none does.
  virtual long GetStreamIndexForStreamID(const char* id);
  // The values and the path of image record imageIndex (0 to 3), handed out as stored.
  virtual void GetImageData(long imageIndex, long* pl1, long* pl2, long* pl3, long* pl4, long* pl5, long* pl6,
                            double* pd1, double* pd2, double* pd3, double* pd4);
  virtual const char* GetImageFilePathName(long imageIndex);
  // Reads everything from the header list up to the first data chunk; 1 success, 0 failure.
  // Called by OpenFile.
  virtual int ReadHdr();

  // Life cycle. OpenFile: 0 opened, 1 cannot open, 2 not a data file, 3 header unreadable.
  int OpenFile(const char* path);

  // Addition to the published API: read errors. A read of the data file that fails (an
  // I/O error, not the end of the file) ends what it was doing as the end of the data would,
  // with the result the operation gives for that; GetIOError then tells the errno of the
  // first such failure since OpenFile (also of a failed OpenFile: why the file could not be
  // opened or read), 0 when none. A caller checks it after the operations whose results it
  // keeps. ClearIOError forgets it.
  int GetIOError();
  void ClearIOError();
  // Destroy closes the file and releases header, streams and index; CloseFile also resets
  // the header positions and the trigger stream ids and returns 0. The layout and stimulator
  // objects stay and are filled again by the next OpenFile.
  void Destroy();
  int CloseFile();

  // Header record getters (0 or no text on a closed object).
  ZEVHDR* GetZEVHDR() { return m_pHdr; }
  short GetElectrodeChannels();
  short GetAnalogChannels();
  short GetDigitalChannels();
  short GetTotalChannels();
  short GetElectrodeChannels2();
  short GetAnalogChannels2();
  // First hardware id of each array's electrode and analog channels.
  short GetElectrodeChannelOffset1();
  short GetElectrodeChannelOffset2();
  short GetAnalogChannelOffset1();
  short GetAnalogChannelOffset2();
  unsigned int GetDriverVersionMajor();
  unsigned int GetDriverVersionMinor();
  long GetVoltageRange();
  unsigned int Tavrix_DataSourceType();
  // Texts inside the header record, owned by the file.
  const char* GetDataSourceName();
  const char* GetSerialNumber();
  unsigned int GetBusType();
  unsigned int GetVendorId();
  unsigned int GetProductId();
  // The channel layout, owned by the file.
  CKXLayout* GetLayout() { return m_pLayout; }

  // Repairs for files of old application versions.
  // Each looks at the first chunks of the first stream that has data: the recording mode (1
  // when they show a gap), the first sweep's length in ms (0 without a gap), and the
  // earliest first-chunk time of streams 0, 2, 4, ... (0 when they have none).
  long ReconstructRecordingMode();
  long ReconstructSweepLength();
  unsigned long long ReconstructStartTime();

  // File-level chunk cursor: every chunk of the data area in file order, bound to no stream.
  // Chunks belong to the caller. GetNextChunk deletes pPrev when it returns the next chunk
  // and deletes nothing when it returns null (end of the data or a damaged chunk header).
  // ReadChunkFrom reads the chunk at the current position of f; null on a short read.
  CZEVAChunk* ReadChunkFrom(FILE* f);
  CZEVAChunk* GetFirstChunk();
  CZEVAChunk* GetNextChunk(CZEVAChunk* pPrev);
  void DestroyChunks();

  // Index and sweeps.
  // Folder of the index files, used as a prefix (end it with a path separator). The object
  // keeps its own copy until Destroy, CloseFile or the next OpenFile.
  void SetTempDir(char* dir);
  // The file's index, owned by the file.
  CMIndex1* GetIndex() { return &m_Index; }
  // Builds `index` (pass an empty one) by one pass over the data chunks and writes the index
  // file when a folder is set; 1 done, 0 when the progress callback asked to stop.
  int GenerateIndex(CMIndex1& index);
  // 1 when a valid index file of this recording was read from the folder, else 0 (index
  // emptied).
  int ReadIndexFile(CMIndex1& index);

  // Merging.
  // Merges the opened files (reordered by start time) into a new data file at path, run on a
  // new or closed object. callback(message, percent) may be null; a non-zero answer cancels.
  // 0 written, 1 failure or cancel with the reason in GetLastMergeError.
  int CopyMerge(CZEVAStreamFile** files, int count, char* path, int (*callback)(const char*, int));
  // Orders files by start time (stable); returns 0.
  static int Sort(CZEVAStreamFile** files, int count);
  // 0 when the files cannot be merged (reason in GetLastMergeError); 3 when they share their
  // start-pressed time (parts of one recording), 1 when not. The array form combines the
  // neighbouring pairs.
  static long CheckIdentFormat(CZEVAStreamFile* a, CZEVAStreamFile* b);
  static long CheckIdentFormat(CZEVAStreamFile** files, int count);
  // Copies the reason of the last failed merge: at most len characters, NUL-padded, without a
  // terminator when the reason fills the buffer.
  static void GetLastMergeError(char* buffer, long len);
  // The stages of CopyMerge; 0 done, 1 canceled or failed.
  long AppendFirstFile(CZEVAStreamFile* file);
  long Append(CZEVAStreamFile* file);
  long CloseMerge();
  // Writes the merged file's header chunks at the current position; 0.
  int WriteHdr(FILE* f);
  // Passes a progress report to the callback, holding back repeats of the last report for
  // 0.2 s; the callback's answer (non-zero: stop), 0 when held back or without a callback.
  int HandleCallback(const char* message, int percent);

  FILE* m_pFile;
  char m_szFileName[260];
  ZEVHDR* m_pHdr;
  CZEVAStream** m_ppStreams;   // m_nStreamSlots entries, each owned (may be empty)
  std::size_t m_nStreamSlots;  // entries of m_ppStreams (set together with it)
  CZEVATimeStamp m_TimeStampStartPressed;
  CZEVATimeStamp m_TimeStampStart;
  CZEVATimeStamp m_TimeStampStop;
  CMIndex1 m_Index;
  unsigned long long m_qwHdrListSize;
  unsigned long long m_qwFirstChunkPosition;
  unsigned long long m_qwIndexPosition;
  long m_lStartTriggerStreamID;  // -2 not yet determined, -1 none, else a stream index
  long m_lStopTriggerStreamID;
  unsigned long long m_qwFirstChunkTime;
  // Size of m_pFile as the chunk walks saw it last (0: not yet known); refreshed whenever a
  // chunk seems to run past it.
  std::uint64_t m_qwFileSize;
  // Size of m_pFile when its index was obtained (read or built).
  std::uint64_t m_qwIndexedFileSize;
  int m_bAllStreamsRaw;
  int m_bLongChunks;
  int m_bSweepIndexOnly;
  char* m_pTempDir;  // owned copy of the index folder, or null
  int m_nIOError;    // errno of a failed OpenFile (the reads of an open file are kept by FILE)
  CKXLayout* m_pLayout;
  CMMeaQ5StimulatorProperty* m_pStimulatorProperty;

  // Chunks held for later delivery (the file-level cursor never holds any).
  std::vector<CZEVAChunk*> m_PendingChunks;
  std::size_t m_nPendingChunk;

  // Merge progress state.
  int (*m_pCallback)(const char*, int);
  char* m_pLastMessage;  // owned, 512 characters, created on first use
  int m_nLastPercent;
  std::clock_t m_LastCallbackClock;
  unsigned long long m_qwIndexPositionField;

  // Reason of the last failed merge, shared by all objects.
  static char m_merge_error_string[256];

 private:
  // Releases streams, header, index and held chunks (not the file, folder or file name).
  void ReleaseContents();
  // Raw bytes of the first input file's stimulator block, written by the merge's WriteHdr.
  std::vector<unsigned char> m_StimulatorBlock;
};
