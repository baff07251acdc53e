// CZEVAStreamFile: merging files into one (checks, order, copying the chunks, the index and
// the final header of the merged file).
#include "stream/ZEVAStreamFile.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "detail/Assert.h"
#include "detail/ChunkId.h"
#include "detail/ChunkWalker.h"
#include "detail/FileIO.h"
#include "detail/IOError.h"
#include "layout/KXLayout.h"
#include "layout/MMeaQ5StimulatorProperty.h"
#include "stream/ZEVAChannel.h"
#include "stream/ZEVAChunk.h"
#include "stream/ZEVAStream.h"
#include "stream/detail/StreamFileParts.h"

using namespace zeva::detail;

namespace {
// The merged file is always written with the newest header version.
constexpr std::int16_t kMergedHeaderVersion = 11;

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

// A chunk id as printable text for a message.
std::string printableID(const char id[8]) {
  std::string out;
  for (int i = 0; i < 8; ++i) {
    unsigned char ch = static_cast<unsigned char>(id[i]);
    out += (ch >= 0x20 && ch < 0x7f) ? static_cast<char>(ch) : '?';
  }
  return out;
}

// Index of the stream of `file` whose chunks carry `id`; -1 for none.
long streamOfChunkID(CZEVAStreamFile& file, const char id[8]) {
  for (long i = 0; i < file.GetStreamCount(); ++i) {
    CZEVAStream* s = file.GetStream(i);
    if (s && ChunkId::fromText(s->m_szChunkID).matches(id)) return i;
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
    const ChunkId idA = ChunkId::fromText(a->m_szChunkID);
    for (long j = 0; j < i; ++j) {
      CZEVAStream* b = file.GetStream(j);
      if (std::strncmp(a->GetBufferID(), b->GetBufferID(), 8) == 0 || ChunkId::fromText(b->m_szChunkID) == idA)
        return false;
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
  if (!seekTo(f, 3 * kChunkHeadSize + 2 + static_cast<std::uint64_t>(stored))) return false;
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

// Device and inode (volume and file index) of an open input.
zeva::platform::FileIdentity identityOf(CZEVAStreamFile& file) {
  return zeva::platform::fileIdentity(file.GetFilePointer());
}

// Start and end of a recording's data as its header gives them (the end no earlier than the
// start).
unsigned long long startOf(CZEVAStreamFile& file) { return file.GetStartTime()->GetTimeStamp(); }
unsigned long long stopOf(CZEVAStreamFile& file) { return std::max(file.GetStopTime()->GetTimeStamp(), startOf(file)); }

// A merge never writes into one of its inputs, never takes a file twice, and never joins
// triggered recordings whose times overlap (their sweeps would run backwards). The files are
// sorted by start time. False with the reason in the merge message.
bool mergeInputsDistinct(CZEVAStreamFile** files, int count, const char* path) {
  std::vector<zeva::platform::FileIdentity> ids(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ids[static_cast<std::size_t>(i)] = identityOf(*files[i]);
    if (!ids[static_cast<std::size_t>(i)].valid) {
      setMergeError("Error reading file: %s", files[i]->m_szFileName);
      return false;
    }
  }
  // Through any symbolic link: the identity is that of the file a name ends in.
  const zeva::platform::FileIdentity out = zeva::platform::fileIdentity(path);
  for (int i = 0; i < count; ++i) {
    if (out.sameAs(ids[static_cast<std::size_t>(i)])) {
      setMergeError("Output file is one of the input files: %s", files[i]->m_szFileName);
      return false;
    }
  }
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < i; ++j) {
      if (ids[static_cast<std::size_t>(i)].sameAs(ids[static_cast<std::size_t>(j)])) {
        setMergeError("File given twice: %s and %s", files[j]->m_szFileName, files[i]->m_szFileName);
        return false;
      }
    }
  }
  for (int i = 1; i < count; ++i) {
    if (files[i]->GetRecordingMode() != 0 && startOf(*files[i]) < stopOf(*files[i - 1])) {
      setMergeError("Triggered recordings overlap in time: %s and %s", files[i - 1]->m_szFileName,
                    files[i]->m_szFileName);
      return false;
    }
  }
  return true;
}

// The reason for a failed read of an input, naming it.
void setReadError(CZEVAStreamFile& file) {
  setMergeError("Error reading file: %s (%s)", file.m_szFileName, std::strerror(file.GetIOError()));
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
    // Old files move their start time to their first chunk; that happens before the start
    // times order and shift the files.
    settleStartTime(*files[i]);
  }

  Sort(files, count);
  if (CheckIdentFormat(files, count) == 0) return 1;
  for (int i = 0; i < count; ++i) {
    if (!oldChunkIDsConvertible(*files[i])) {
      setMergeError("Streams without distinct buffer ids in file: %s", files[i]->m_szFileName);
      return 1;
    }
  }

  if (!mergeInputsDistinct(files, count, path)) return 1;

  // What a previous merge left in this object goes; the index folder stays.
  if (m_pFile) {
    forgetIOErrors(m_pFile);
    std::fclose(m_pFile);
  }
  m_pFile = nullptr;
  m_nIOError = 0;
  ReleaseContents();
  // The merged file is written under a temporary name beside its final one and renamed into
  // place when complete: a merge that fails or is canceled leaves whatever was there before.
  const std::string target = zeva::platform::resolveLinks(path);
  std::strncpy(m_szFileName, target.c_str(), sizeof m_szFileName - 1);
  m_szFileName[sizeof m_szFileName - 1] = '\0';
  // A device or a pipe cannot be replaced by renaming: it is written as it is.
  const bool inPlace = zeva::platform::pathKind(target.c_str()) == zeva::platform::PathKind::other;
  std::string temp;
  m_pFile = inPlace ? zeva::platform::openFile(target, "w+b") : zeva::platform::createTempBeside(target, temp);
  m_qwFileSize = 0;
  if (!m_pFile) {
    setMergeError("Error opening output file.");
    return 1;
  }
  // The index pass reads the merged data back: its read errors are kept like an input's.
  long stopped = 0;
  try {
    watchIOErrors(m_pFile);
    stopped = AppendFirstFile(files[0]);
    for (int i = 1; i < count && stopped == 0; ++i) stopped = Append(files[i]);
    if (stopped == 0) stopped = CloseMerge();
  } catch (...) {
    forgetIOErrors(m_pFile);
    std::fclose(m_pFile);
    m_pFile = nullptr;
    if (!inPlace) zeva::platform::removeFile(temp.c_str());
    throw;
  }

  const bool synced = stopped == 0 && (inPlace ? std::fflush(m_pFile) == 0 : zeva::platform::syncFile(m_pFile));
  forgetIOErrors(m_pFile);
  const bool closed = std::fclose(m_pFile) == 0;
  m_pFile = nullptr;
  if (inPlace) {
    if (stopped == 0 && (!synced || !closed)) setMergeError(kWriteError);
    if (stopped != 0 && m_merge_error_string[0] == '\0') setMergeError("Merging canceled.");
    return stopped == 0 && synced && closed ? 0 : 1;
  }
  if (stopped != 0) {
    zeva::platform::removeFile(temp.c_str());
    // A stage that failed has named the reason; otherwise the callback asked to stop.
    if (m_merge_error_string[0] == '\0') setMergeError("Merging canceled.");
    return 1;
  }
  if (!synced || !closed || !zeva::platform::replaceFile(temp.c_str(), target.c_str())) {
    zeva::platform::removeFile(temp.c_str());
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
    m_ppStreams = new CZEVAStream*[static_cast<std::size_t>(streams)]();
    m_nStreamSlots = static_cast<std::size_t>(streams);
    for (long i = 0; i < streams; ++i) {
      CZEVAStream* s = file->GetStream(i);
      if (!s) {
        setMergeError("Missing stream header in file: %s", file->m_szFileName);
        return 1;
      }
      CZEVAStream* clone = s->Clone(this);
      // The merged file names every data chunk by its stream's buffer id.
      std::memset(clone->m_szChunkID, 0, sizeof clone->m_szChunkID);
      if (clone->GetBufferID()) std::memcpy(clone->m_szChunkID, clone->GetBufferID(), strnlen(clone->GetBufferID(), 8));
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
      if (file->GetIOError() != 0) setReadError(*file);
      else setMergeError("Error reading a data chunk of file: %s", file->m_szFileName);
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
  // A walk that a failed read ended is not the end of the file's data.
  if (file->GetIOError() != 0) {
    setReadError(*file);
    return 1;
  }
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
  if (GenerateIndex(m_Index) == 0) {
    if (ioErrorOf(m_pFile) != 0) setMergeError("Error reading output file. (%s)", std::strerror(ioErrorOf(m_pFile)));
    return 1;
  }

  // The index chunks follow the data; then the header is written again with the final stop
  // time, chunk count and with-index field (sizes are unchanged, nothing moves), and the
  // index position is filled in.
  const bool ok = seekTo(m_pFile, end) &&
                  m_Index.WriteHeaders(m_pFile, m_szFileName, static_cast<unsigned int>(GetStreamCount())) &&
                  m_Index.WriteItems(m_pFile) && seekTo(m_pFile, 0) && WriteHdr(m_pFile) == 0 &&
                  seekTo(m_pFile, m_qwIndexPositionField) && writeLE(m_pFile, end) && flushed(m_pFile);
  if (!ok) {
    setMergeError(kWriteError);
    return 1;
  }
  m_qwIndexPosition = end;
  return 0;
}
