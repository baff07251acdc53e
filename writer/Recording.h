// Describing a data file and assembling it byte by byte.
//
// A Recording is a plain description: the file header fields, the streams with their
// channels, optional raw blocks that follow the file header record (layout chunk, stimulator
// block), the data chunks in file order and optional raw bytes after the data area (index
// chunks). build() turns it into the bytes of a data file; RecordingFileWriter writes the
// same bytes to a file chunk by chunk, for recordings too large to hold in memory.
//
// File layout produced (all integers little-endian):
//   "ZEVSTRM " size | "LISThdr " size | "ZEVHDR  " size record-prefix
//   [layout chunk] [stimulator block] ("STRMHDR " ... "STRMFMT " ...) per stream
//   version 0: "LISTstrm" size | versions 1, 2: nothing | versions >= 3: "IDX1POS " 8 position
//   data chunks ... | tail bytes (index chunks)
#pragma once

#include "ByteWriter.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zevawriter {

using Bytes = std::vector<unsigned char>;

// 2010-06-15 12:00:00 UTC in nanoseconds since 1601-01-01 (twenty decimal digits).
constexpr std::uint64_t kDefaultStartTime = 12921076800000000000ULL;

// Number of header record bytes a file of the given header version stores, counting the
// 2-byte version field: 808 for version 0 up to 2328 for version 11. 0 for versions the
// format does not know (the writer then stores the whole record).
std::size_t storedHeaderBytes(int headerVersion);

// One of the four 320-byte image records of the file header.
struct ImageRecord {
  std::array<std::int32_t, 6> ints{};
  std::array<double, 4> doubles{};
  std::string path;  // 264-byte field
};

// Every field of the file header record. The record is assembled as 2328 bytes and the file
// stores the prefix that belongs to `version`.
struct FileHeader {
  std::int16_t version = 11;
  std::uint32_t softwareVersionMajor = (3u << 16) | 6u;  // major in the high 16 bits
  std::uint32_t softwareVersionMinor = 0;
  std::string comment;  // 520-byte field
  std::uint64_t startPressed = kDefaultStartTime - 250000000ULL;
  std::optional<std::uint32_t> streamCount;  // default: number of streams
  std::uint32_t millisamplesPerSecond = 25000000;
  std::int32_t recordingMode = 0;
  float preTrigger_ms = 0.0f;
  float sweepLength_ms = 0.0f;
  std::uint16_t startTriggerStreamNumber = 0;  // read by versions 1 to 4 only
  std::int32_t sourceType = 1;
  std::int16_t electrodeChannels = 60;
  std::int16_t electrodeOffset1 = 0;
  std::int16_t analogChannels = 0;
  std::int16_t analogOffset1 = 60;
  std::int16_t digitalChannels = 0;
  std::int16_t digitalOffset = 60;
  std::int16_t totalChannels = 60;
  std::optional<std::uint64_t> stopTime;  // default: latest "to" time of the data chunks
  std::uint64_t chunkCount = 0;           // offset 856, counted by a merge
  std::int32_t withIndex = 0;
  std::uint32_t segmentTime = 100000000;
  std::uint64_t startTime = kDefaultStartTime;
  std::uint32_t driverVersionMajor = 1;
  std::uint32_t driverVersionMinor = 0;
  std::string startTriggerBufferId;  // 9-byte field
  std::string stopTriggerBufferId;   // 9-byte field
  std::array<ImageRecord, 4> images{};
  std::int16_t electrodeChannels2 = 0;
  std::int16_t electrodeOffset2 = 60;
  std::int16_t analogChannels2 = 0;
  std::int16_t analogOffset2 = 60;
  std::int32_t voltageRange = 4096;
  std::uint32_t dataSourceType = 0;
  std::string dataSourceName;  // 80-byte field
  std::string serialNumber;    // 20-byte field
  std::uint32_t busType = 0;
  std::uint32_t vendorId = 0;
  std::uint32_t productId = 0;
  std::uint8_t stimulatorFlag = 0;
  // Bytes written over the assembled 2328-byte record last (for fields that are not
  // interpreted, or for deliberately odd values): offset into the record, bytes.
  std::vector<std::pair<std::size_t, Bytes>> overrides;
};

// The full 2328-byte header record with every field in place (stream count and stop time as
// given; the file stores its version's prefix of it).
Bytes encodeHeaderRecord(const FileHeader& h, std::uint32_t streamCount, std::uint64_t stopTime);

struct ChannelReference {
  std::uint16_t bufferId = 0;
  std::uint32_t channelId = 0;
};

// One channel header. What the file stores depends on the file header version V and the
// channel header version: V <= 5 stores 788 bytes; V >= 6 stores 792 (version 0), 1052
// (version 1) or 1104 bytes (version 2 and later). The reference records follow.
struct Channel {
  std::uint16_t headerVersion = 2;
  std::uint32_t id = 0;
  std::uint32_t hwid = 0;
  std::string name;                             // 257-byte field at 12
  std::string comment;                          // 515-byte field at 269
  std::optional<std::uint32_t> referenceCount;  // default: references.size()
  std::uint16_t groupId = 0;
  std::optional<std::string> decoratedName;  // 258-byte field at 790; default: name
  std::int32_t gain = 1100;
  std::int32_t reserved1052 = 0;
  std::int32_t posX = 0, posY = 0, posZ = 0;
  std::int32_t extentX = 0, extentY = 0, diameter = 0;
  std::int32_t displayX = 0, displayY = 0, displayExtentX = 0, displayExtentY = 0;
  std::int32_t lowF = 1, highF = 3000;
  std::vector<ChannelReference> references;
};

// Bytes of a channel header as stored in a file of header version V (without references).
std::size_t storedChannelBytes(const Channel& c, int fileVersion);
// The channel header and its reference records as stored in a file of header version V.
Bytes encodeChannel(const Channel& c, int fileVersion);

// One stream: its STRMHDR record, channels, STRMFMT record and private format block.
struct Stream {
  std::uint16_t headerVersion = 1;
  std::string dataType = "analog";  // 9-byte field
  std::string name;                 // 257-byte field
  std::string comment;              // 514-byte field
  std::int16_t number = 0;          // stream number
  std::uint32_t millisamplesPerSecond = 25000000;
  std::optional<std::uint32_t> channelCount;  // default: channels.size()
  std::string bufferId;                       // 12-byte field, stored by file header versions >= 5
  // STRMFMT record. Format version 0 stores the old 24-byte record.
  std::int16_t formatVersion = 1;
  char unitSign = 'V';
  std::int16_t adBits = 16;
  std::uint16_t adZero = 0;
  double unitsPerAD = 1.0e-7;
  std::int16_t bytesPerChannel = 2;
  std::int16_t samplesPerSegment = 2500;
  std::int16_t segmentCount = 10;
  std::optional<double> unitsPerAD2;  // offset 24; default: unitsPerAD
  Bytes privateBlock;                 // the settings block after the record
  std::vector<Channel> channels;
  // Size fields, normally computed; set them to write inconsistent files on purpose.
  std::optional<std::uint64_t> strmHdrSize;
  std::optional<std::uint64_t> strmFmtSize;
  // Chunk id of the data chunks; default: derived with chunkIdFor().
  std::optional<std::string> chunkId;

  std::uint32_t channelCountField() const {
    return channelCount ? *channelCount : static_cast<std::uint32_t>(channels.size());
  }
};

// A stream of `channels` channels (ids and hardware ids 0, 1, …, names "1", "2", …) with
// the given data type, name, buffer id and stream number; other fields keep their defaults.
Stream makeStream(const std::string& dataType, const std::string& name, const std::string& bufferId,
                  std::int16_t number, std::size_t channels);

// The 8-character id that the data chunks of a stream carry in a file of header version V:
// the buffer id for V >= 5; for older files the stream number in 5 hexadecimal digits and a
// kind word taken from the data type ("00001raw", "00005trg").
std::string chunkIdFor(const Stream& s, int fileVersion);
// The buffer id a reader derives for an old file (V <= 4) from the stream's name and data
// type ("elec0001", "trig0002"); the stored buffer id for V >= 5.
std::string derivedBufferId(const Stream& s, int fileVersion);

// "STRMHDR " chunk (record, channels) followed by the "STRMFMT " chunk (record, private
// block) of one stream, as stored in a file of header version V.
Bytes encodeStreamHeader(const Stream& s, int fileVersion);

// A data chunk: id, size (payload + 16), from, to, payload.
Bytes encodeDataChunk(const std::string& id, std::uint64_t from, std::uint64_t to, const Bytes& payload);

// Where the parts of a file lie (byte offsets from the start of the file).
struct FileOffsets {
  std::uint64_t headerRecord = 0;        // first byte of the header record (its version field)
  std::uint64_t layout = 0;              // layout chunk, or where it would be
  std::uint64_t stimulator = 0;          // stimulator block, or where it would be
  std::vector<std::uint64_t> streams;    // "STRMHDR " of each stream
  std::uint64_t streamListEnd = 0;       // "LISTstrm" / "IDX1POS " chunk (or first data chunk)
  std::uint64_t indexPositionField = 0;  // the 8-byte body of "IDX1POS " (0 when none)
  std::uint64_t firstChunk = 0;          // first data chunk
  std::vector<std::uint64_t> chunks;     // every data chunk, in file order
  std::uint64_t tail = 0;                // bytes appended after the data area
  std::uint64_t end = 0;                 // file size
};

class Recording {
 public:
  FileHeader header;
  std::vector<Stream> streams;
  Bytes layoutChunk;      // written right after the header record (complete chunk bytes)
  Bytes stimulatorBlock;  // written after the layout chunk (complete block bytes)

  // "IDX1POS " body. Default: where appendTail(..., true) put its bytes, else 0.
  std::optional<std::uint64_t> indexPosition;
  // Size fields of "ZEVSTRM ", "LISThdr ", "ZEVHDR  " and "LISTstrm"; normally computed.
  std::optional<std::uint64_t> magicSize;
  std::optional<std::uint64_t> hdrListSize;
  std::optional<std::uint64_t> zevHdrSize;
  std::optional<std::uint64_t> listStrmSize;

  // Adds a stream and returns its index.
  std::size_t addStream(Stream s);
  // Adds a data chunk of stream `stream` (its chunk id) and returns the chunk's index.
  std::size_t addChunk(std::size_t stream, std::uint64_t from, std::uint64_t to, Bytes payload);
  // Adds a data chunk with any 8-character id.
  std::size_t addChunkWithId(const std::string& id, std::uint64_t from, std::uint64_t to, Bytes payload);
  // Places arbitrary bytes in the data area at this point of the chunk order (a chunk with a
  // size field that lies, a truncated chunk, garbage); counted in offsets().chunks.
  std::size_t addRawBytes(Bytes bytes);
  // Appends bytes after the data area. With pointIndexHere the "IDX1POS " position names
  // the first tail byte.
  void appendTail(const Bytes& bytes, bool pointIndexHere = true);

  std::size_t chunkCount() const { return m_chunks.size(); }
  // Chunk id of stream i in this file's header version.
  std::string chunkIdOf(std::size_t stream) const;

  // Offsets of every part; valid before and after the tail is appended (the tail does not
  // move anything before it).
  FileOffsets offsets() const;
  // The file's bytes.
  Bytes build() const;
  // build() written to a path; false when the file cannot be written.
  bool writeTo(const std::string& path) const;

  // The bytes from offset 0 up to the first data chunk, for a data area of `dataBytes`
  // bytes and a file of `fileEnd` bytes whose tail (when there is one) starts at
  // `tailStart`; `stopTime` goes into the header.
  Bytes encodePrefix(std::uint64_t dataBytes, std::uint64_t fileEnd, std::optional<std::uint64_t> tailStart,
                     std::uint64_t stopTime) const;
  // Size of encodePrefix()'s result.
  std::uint64_t prefixSize() const;
  // Stop time of the header: the set value, else the latest "to" time of the chunks, else
  // the start time.
  std::uint64_t effectiveStopTime() const;

 private:
  struct PendingChunk {
    std::string id;
    std::uint64_t from, to;
    Bytes payload;
    bool raw = false;  // payload is written as it is, without a chunk header
  };
  std::vector<PendingChunk> m_chunks;
  Bytes m_tail;
  std::optional<std::uint64_t> m_indexInTail;  // offset of the index bytes within the tail
};

// Writes a recording to a file chunk by chunk. The prefix (headers and stream headers) comes
// from the Recording at construction; chunks are written at once and not kept. finish()
// appends the tail and patches the computed size fields, the stop time and the index
// position. Chunks and tail added to `description` itself are ignored.
class RecordingFileWriter {
 public:
  RecordingFileWriter(const std::string& path, const Recording& description);
  ~RecordingFileWriter();
  RecordingFileWriter(const RecordingFileWriter&) = delete;
  RecordingFileWriter& operator=(const RecordingFileWriter&) = delete;

  bool ok() const { return m_opened && !m_failed; }
  // Writes one data chunk of stream `stream` and returns its file offset.
  std::uint64_t writeChunk(std::size_t stream, std::uint64_t from, std::uint64_t to, const Bytes& payload);
  // The same with the payload given as a pointer and length.
  std::uint64_t writeChunk(std::size_t stream, std::uint64_t from, std::uint64_t to, const unsigned char* payload,
                           std::size_t size);
  std::uint64_t writeChunkWithId(const std::string& id, std::uint64_t from, std::uint64_t to,
                                 const unsigned char* payload, std::size_t size);
  // Writes arbitrary bytes into the data area (see Recording::addRawBytes).
  std::uint64_t writeRawBytes(const Bytes& bytes);
  // Appends bytes after the data area (see Recording::appendTail).
  void appendTail(const Bytes& bytes, bool pointIndexHere = true);
  // Offset of the next byte to be written (chunks so far, then tail).
  std::uint64_t position() const { return m_pos; }
  std::uint64_t firstChunkOffset() const { return m_firstChunk; }
  const std::vector<std::uint64_t>& chunkOffsets() const { return m_chunks; }
  // Completes the file; true when every write succeeded.
  bool finish();

 private:
  void put(const void* p, std::size_t n);
  Recording m_desc;
  std::FILE* m_file = nullptr;
  bool m_opened = false;
  bool m_failed = false;
  bool m_finished = false;
  std::uint64_t m_pos = 0;
  std::uint64_t m_firstChunk = 0;
  std::optional<std::uint64_t> m_tailStart;
  std::optional<std::uint64_t> m_indexAt;
  std::uint64_t m_lastTo = 0;
  bool m_haveChunk = false;
  std::vector<std::uint64_t> m_chunks;
};

// Writes bytes to a path; false when the file cannot be written completely.
bool writeBytes(const std::string& path, const Bytes& bytes);

}  // namespace zevawriter
