/*
 * Assembles whole recording files, either in memory or chunk by chunk on disk. Recording collects
 * streams, chunks and tail bytes; build() computes the offsets first, because the prefix stores
 * sizes and positions of what follows it, and then joins prefix, chunks and tail.
 * RecordingFileWriter uses the same prefix encoder twice: once with placeholders before the chunks
 * and again in finish() with the final values. That works because the prefix length does not
 * depend on those values. Optional size and count fields let a caller store numbers that differ
 * from the real ones.
 */
#include "Recording.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace zevawriter {

namespace {

// Sizes of the complete records. Older versions store a leading part of them, so the encoders
// build the full record and cut it.
constexpr std::size_t kHeaderRecordSize = 2328;
constexpr std::size_t kStreamRecordSize = 804;
constexpr std::size_t kChannelRecordSize = 1104;

// Sequential assembly of a fixed record: every field is written at the offset the format
// table gives it, and the offset is checked as the record grows so that a slip in one field
// cannot shift the ones after it unnoticed.
void at(const ByteWriter& w, std::size_t expected) {
  if (w.size() != expected) throw std::logic_error("zevawriter: record field offset slipped");
}

// A string shorter than lit compares unequal, so no length check is needed.
bool startsWith(const std::string& s, const char* lit) { return s.compare(0, std::strlen(lit), lit) == 0; }

// digits is a minimum width: hex(10, 5) is "0000a", and a larger value takes more digits instead
// of being cut.
std::string hex(unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*x", digits, value);
  return buf;
}

}  // namespace

// The length of the header record's stored part. Version 0, for example, ends at 808, right after
// millisamplesPerSecond. An unlisted version gives 0, which the callers replace with the full 2328
// bytes.
std::size_t storedHeaderBytes(int v) {
  switch (v) {
    case 0: return 2 + 806;
    case 1:
    case 2: return 2 + 870;
    case 3:
    case 4: return 2 + 886;
    case 5: return 2 + 910;
    case 6:
    case 7: return 2 + 1230;
    case 8:
    case 9: return 2 + 2206;
    case 10: return 2 + 2318;
    case 11: return 2 + 2326;
    default: return 0;
  }
}

// The stream count and stop time are parameters because the caller may derive them from the
// streams and chunks. The result is the full record for any version; encodePrefix cuts it.
Bytes encodeHeaderRecord(const FileHeader& h, std::uint32_t streamCount, std::uint64_t stopTime) {
  ByteWriter w;
  w.i16(h.version).zeros(2);
  w.u32(h.softwareVersionMajor).u32(h.softwareVersionMinor);
  w.zeros(260);
  at(w, 272);
  w.text(h.comment, 520);
  at(w, 792);
  w.u64(h.startPressed).u32(streamCount).u32(h.millisamplesPerSecond).i32(h.recordingMode);
  w.f32(h.preTrigger_ms).f32(h.sweepLength_ms).u16(h.startTriggerStreamNumber).zeros(2);
  at(w, 824);
  w.i32(h.sourceType);
  w.i16(h.electrodeChannels).i16(h.electrodeOffset1).i16(h.analogChannels).i16(h.analogOffset1);
  w.i16(h.digitalChannels).i16(h.digitalOffset).i16(h.totalChannels).zeros(6);
  at(w, 848);
  w.u64(stopTime).u64(h.chunkCount).i32(h.withIndex).u32(h.segmentTime);
  at(w, 872);
  w.u64(h.startTime).u32(h.driverVersionMajor).u32(h.driverVersionMinor);
  w.text(h.startTriggerBufferId, 9).text(h.stopTriggerBufferId, 9).zeros(6);
  at(w, 912);
  for (const ImageRecord& img : h.images) {
    for (std::int32_t v : img.ints) w.i32(v);
    for (double d : img.doubles) w.f64(d);
    w.text(img.path, 264);
  }
  at(w, 2192);
  w.i16(h.electrodeChannels2).i16(h.electrodeOffset2).i16(h.analogChannels2).i16(h.analogOffset2);
  w.i32(h.voltageRange).u32(h.dataSourceType);
  at(w, 2208);
  w.text(h.dataSourceName, 80).text(h.serialNumber, 20);
  at(w, 2308);
  w.u32(h.busType).u32(h.vendorId).u32(h.productId).u8(h.stimulatorFlag).zeros(7);
  at(w, kHeaderRecordSize);
  Bytes rec = w.bytes();
  // Overrides are applied after the offset checks and replace bytes in place. Bytes past the end
  // of the record are dropped, so its length stays fixed; ones beyond the stored part vanish in
  // the later cut.
  for (const auto& o : h.overrides) {
    for (std::size_t i = 0; i < o.second.size() && o.first + i < rec.size(); ++i) rec[o.first + i] = o.second[i];
  }
  return rec;
}

// The stored length depends on the file version first; the channel's own header version matters
// from file version 6 on.
std::size_t storedChannelBytes(const Channel& c, int fileVersion) {
  if (fileVersion <= 5) return 788;
  if (c.headerVersion == 0) return 792;
  if (c.headerVersion == 1) return 1052;
  return kChannelRecordSize;
}

Bytes encodeChannel(const Channel& c, int fileVersion) {
  ByteWriter w;
  // An explicit count changes the field but not the number of references appended after the
  // record.
  const std::uint32_t refCount = c.referenceCount ? *c.referenceCount : static_cast<std::uint32_t>(c.references.size());
  w.u16(c.headerVersion).zeros(2).u32(c.id).u32(c.hwid);
  w.text(c.name, 257);
  at(w, 269);
  w.text(c.comment, 515);
  at(w, 784);
  w.u32(refCount).u16(c.groupId);
  w.text(c.decoratedName ? *c.decoratedName : c.name, 258);
  at(w, 1048);
  w.i32(c.gain).i32(c.reserved1052);
  for (std::int32_t v : {c.posX, c.posY, c.posZ, c.extentX, c.extentY, c.diameter, c.displayX, c.displayY,
                         c.displayExtentX, c.displayExtentY, c.lowF, c.highF})
    w.i32(v);
  at(w, kChannelRecordSize);
  // The cut comes before the references are added, so they directly follow the stored part. In a
  // version 5 file a channel with two references takes 788 + 2 * 8 = 804 bytes.
  Bytes out(w.bytes().begin(), w.bytes().begin() + storedChannelBytes(c, fileVersion));
  ByteWriter refs;
  for (const ChannelReference& r : c.references) refs.u16(r.bufferId).zeros(2).u32(r.channelId);
  out.insert(out.end(), refs.bytes().begin(), refs.bytes().end());
  return out;
}

Stream makeStream(const std::string& dataType, const std::string& name, const std::string& bufferId,
                  std::int16_t number, std::size_t channels) {
  Stream s;
  s.dataType = dataType;
  s.name = name;
  s.bufferId = bufferId;
  s.number = number;
  // Ids count from 0 and names from 1: three channels get ids 0, 1, 2 and names "1", "2", "3".
  for (std::size_t i = 0; i < channels; ++i) {
    Channel c;
    c.id = static_cast<std::uint32_t>(i);
    c.hwid = static_cast<std::uint32_t>(i);
    c.name = std::to_string(i + 1);
    s.channels.push_back(c);
  }
  return s;
}

// From version 5 the stream holds its buffer id. Before that it is worked out from the lower-cased
// type and the name: type "filter" with the name "Filtered Data 3" gives "filt0003".
std::string derivedBufferId(const Stream& s, int fileVersion) {
  if (fileVersion >= 5) return s.bufferId;
  std::string type = s.dataType.substr(0, 8);
  for (char& ch : type) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  unsigned n = 1;
  std::string buffer;
  if (startsWith(s.name, "Electrode Raw Data")) {
    buffer = "elec" + hex(n, 4);
  } else if (startsWith(s.name, "Analog Raw Data")) {
    buffer = "anlg" + hex(n, 4);
  } else if (startsWith(s.name, "Digital Raw Data")) {
    buffer = "digi" + hex(n, 4);
  } else {
    const std::size_t blank = s.name.rfind(' ');
    const std::string tail = blank == std::string::npos ? s.name : s.name.substr(blank + 1);
    // Text that is not a number counts as 0, and the cast to 16 bits keeps the result within four
    // hex digits.
    n = static_cast<std::uint16_t>(std::strtol(tail.c_str(), nullptr, 10));
  }
  static const struct {
    const char* type;
    const char* prefix;
  } kPrefixes[] = {{"params", "para"},  {"trigger", "trig"}, {"spikes", "spks"},
                   {"average", "mean"}, {"chat", "chtl"},    {"filter", "filt"}};
  // Analog and digital streams take their id from the name alone; it is empty when the name
  // matches none of the three beginnings above.
  if (startsWith(type, "analog") || startsWith(type, "digital")) return buffer;
  for (const auto& p : kPrefixes)
    if (startsWith(type, p.type)) return p.prefix + hex(n, 4);
  return buffer;
}

// An explicit id wins, then the buffer id from version 5 on. Earlier versions combine the stream
// number with a kind: number 10 of type "analog" gives "0000araw", exactly eight characters.
std::string chunkIdFor(const Stream& s, int fileVersion) {
  if (s.chunkId) return *s.chunkId;
  if (fileVersion >= 5) return s.bufferId;
  std::string type = s.dataType.substr(0, 8);
  for (char& ch : type) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  static const struct {
    const char* type;
    const char* kind;
  } kKinds[] = {{"analog", "raw"}, {"digital", "raw"}, {"filter", "flt"}, {"chat", "cht"},
                {"params", "par"}, {"trigger", "trg"}, {"spikes", "spk"}, {"average", "evp"}};
  std::string kind;
  for (const auto& k : kKinds)
    if (startsWith(type, k.type)) {
      kind = k.kind;
      break;
    }
  // The cast makes a negative number four hex digits: -1 becomes "0ffff". An unknown type leaves
  // five characters, which id8 pads with blanks.
  return hex(static_cast<std::uint16_t>(s.number), 5) + kind;
}

Bytes encodeStreamHeader(const Stream& s, int fileVersion) {
  ByteWriter rec;
  rec.u16(s.headerVersion).text(s.dataType, 9).text(s.name, 257).text(s.comment, 514);
  at(rec, 782);
  rec.i16(s.number).u32(s.millisamplesPerSecond).u32(s.channelCountField());
  at(rec, 792);
  rec.text(s.bufferId, 12);
  at(rec, kStreamRecordSize);
  // Up to version 4 the record ends before the 12-byte buffer id.
  const std::size_t stored = fileVersion <= 4 ? 792 : kStreamRecordSize;

  Bytes channels;
  for (const Channel& c : s.channels) {
    Bytes b = encodeChannel(c, fileVersion);
    channels.insert(channels.end(), b.begin(), b.end());
  }

  ByteWriter fmt;
  fmt.i16(s.formatVersion).u8(static_cast<std::uint8_t>(s.unitSign)).zeros(1);
  fmt.i16(s.adBits).u16(s.adZero).f64(s.unitsPerAD);
  fmt.i16(s.bytesPerChannel).i16(s.samplesPerSegment).i16(s.segmentCount).zeros(2);
  at(fmt, 24);
  // Format version 0 ends at 24 bytes; the others add a second factor, equal to the first unless
  // one is given, and reach 32.
  if (s.formatVersion != 0) fmt.f64(s.unitsPerAD2 ? *s.unitsPerAD2 : s.unitsPerAD);

  ByteWriter out;
  // The size covers the record and its channels: two channels without references in a version 4
  // file give 792 + 2 * 788 = 2368. An explicit size changes this field and leaves the bytes
  // alone.
  out.id8("STRMHDR ").u64(s.strmHdrSize ? *s.strmHdrSize : stored + channels.size());
  out.raw(rec.bytes().data(), stored).append(channels);
  out.id8("STRMFMT ").u64(s.strmFmtSize ? *s.strmFmtSize : fmt.size() + s.privateBlock.size());
  out.append(fmt).append(s.privateBlock);
  return out.bytes();
}

Bytes encodeDataChunk(const std::string& id, std::uint64_t from, std::uint64_t to, const Bytes& payload) {
  ByteWriter w;
  // The size field includes the two time stamps: a payload of 100 bytes gives 116, and the whole
  // chunk takes 132 with its id and size field.
  w.id8(id).u64(payload.size() + 16).u64(from).u64(to).append(payload);
  return w.bytes();
}

// ---------------------------------------------------------------------------------------

std::size_t Recording::addStream(Stream s) {
  streams.push_back(std::move(s));
  return streams.size() - 1;
}

std::string Recording::chunkIdOf(std::size_t stream) const { return chunkIdFor(streams.at(stream), header.version); }

std::size_t Recording::addChunk(std::size_t stream, std::uint64_t from, std::uint64_t to, Bytes payload) {
  // The id is fixed now, from the present header version and stream; changing either later does
  // not alter chunks already added.
  return addChunkWithId(chunkIdOf(stream), from, to, std::move(payload));
}

std::size_t Recording::addChunkWithId(const std::string& id, std::uint64_t from, std::uint64_t to, Bytes payload) {
  m_chunks.push_back(PendingChunk{id, from, to, std::move(payload), false});
  return m_chunks.size() - 1;
}

std::size_t Recording::addRawBytes(Bytes bytes) {
  // Raw bytes share the numbering of the chunks but are written without a chunk header and have no
  // say in the stop time.
  m_chunks.push_back(PendingChunk{"", 0, 0, std::move(bytes), true});
  return m_chunks.size() - 1;
}

void Recording::appendTail(const Bytes& bytes, bool pointIndexHere) {
  // The position is kept relative to the tail, since the tail's place in the file is known only in
  // build(). A later call with the flag replaces it.
  if (pointIndexHere) m_indexInTail = m_tail.size();
  m_tail.insert(m_tail.end(), bytes.begin(), bytes.end());
}

// An explicit stop time wins. Otherwise it is the largest end time, not the last one, so chunks
// may be added out of order; without a timed chunk it is the start time.
std::uint64_t Recording::effectiveStopTime() const {
  if (header.stopTime) return *header.stopTime;
  if (m_chunks.empty()) return header.startTime;
  std::uint64_t stop = 0;
  bool any = false;
  for (const PendingChunk& c : m_chunks)
    if (!c.raw) {
      stop = std::max(stop, c.to);
      any = true;
    }
  return any ? stop : header.startTime;
}

// Placeholders are enough here, because sizes and positions are stored in fields of fixed width.
std::uint64_t Recording::prefixSize() const { return encodePrefix(0, 0, std::nullopt, 0).size(); }

// Writes everything before the first data chunk. Its length depends on the header version, the
// streams and the two setup blocks, never on the four arguments; prefixSize() and
// RecordingFileWriter::finish() rely on that.
Bytes Recording::encodePrefix(std::uint64_t dataBytes, std::uint64_t fileEnd, std::optional<std::uint64_t> tailStart,
                              std::uint64_t stopTime) const {
  const int v = header.version;
  const std::uint32_t streamCount =
      header.streamCount ? *header.streamCount : static_cast<std::uint32_t>(streams.size());
  Bytes record = encodeHeaderRecord(header, streamCount, stopTime);
  std::size_t stored = storedHeaderBytes(v);
  if (stored == 0) stored = record.size();
  record.resize(stored);

  ByteWriter body;  // everything after the "LISThdr " size field up to the first data chunk
  body.id8("ZEVHDR  ").u64(zevHdrSize ? *zevHdrSize : stored).append(record);
  body.append(layoutChunk).append(stimulatorBlock);
  for (const Stream& s : streams) body.append(encodeStreamHeader(s, v));
  // What ends the prefix depends on the version: a 16-byte list header for 0, nothing for 1 and 2,
  // and a 24-byte index position chunk from 3 on.
  if (v == 0) {
    body.id8("LISTstrm").u64(listStrmSize ? *listStrmSize : dataBytes);
  } else if (v >= 3) {
    std::uint64_t pos = 0;
    // An explicit position wins over the one in the tail; 0 is stored when there is neither.
    if (indexPosition) pos = *indexPosition;
    else if (tailStart) pos = *tailStart;
    body.id8("IDX1POS ").u64(8).u64(pos);
  }

  ByteWriter out;
  // The size leaves out its own id and size field: a file of 5000 bytes stores 4984. The test
  // keeps the placeholder 0 from wrapping around.
  out.id8("ZEVSTRM ").u64(magicSize ? *magicSize : (fileEnd >= 16 ? fileEnd - 16 : 0));
  out.id8("LISThdr ").u64(hdrListSize ? *hdrListSize : body.size());
  out.append(body);
  return out.bytes();
}

// Repeats the layout of encodePrefix() and build() without producing the file, so a change to
// either must be made here too.
FileOffsets Recording::offsets() const {
  FileOffsets o;
  const int v = header.version;
  std::size_t stored = storedHeaderBytes(v);
  if (stored == 0) stored = kHeaderRecordSize;
  // Three pairs of id and size, 16 bytes apiece, stand before the header record.
  o.headerRecord = 48;
  o.layout = o.headerRecord + stored;
  o.stimulator = o.layout + layoutChunk.size();
  std::uint64_t pos = o.stimulator + stimulatorBlock.size();
  for (const Stream& s : streams) {
    o.streams.push_back(pos);
    pos += encodeStreamHeader(s, v).size();
  }
  o.streamListEnd = pos;
  if (v == 0) pos += 16;
  else if (v >= 3) {
    // The position value itself lies behind the id and size of its 24-byte chunk.
    o.indexPositionField = pos + 16;
    pos += 24;
  }
  o.firstChunk = pos;
  for (const PendingChunk& c : m_chunks) {
    o.chunks.push_back(pos);
    // The 32 bytes are the id, size and two time stamps that encodeDataChunk puts before a
    // payload.
    pos += (c.raw ? 0 : 32) + c.payload.size();
  }
  o.tail = pos;
  o.end = pos + m_tail.size();
  return o;
}

Bytes Recording::build() const {
  const FileOffsets o = offsets();
  std::optional<std::uint64_t> indexAt;
  if (m_indexInTail) indexAt = o.tail + *m_indexInTail;
  // The data size runs from the first chunk to the tail, so raw bytes count and the tail does not.
  Bytes out = encodePrefix(o.tail - o.firstChunk, o.end, indexAt, effectiveStopTime());
  out.reserve(o.end);
  for (const PendingChunk& c : m_chunks) {
    if (c.raw) {
      out.insert(out.end(), c.payload.begin(), c.payload.end());
      continue;
    }
    Bytes b = encodeDataChunk(c.id, c.from, c.to, c.payload);
    out.insert(out.end(), b.begin(), b.end());
  }
  out.insert(out.end(), m_tail.begin(), m_tail.end());
  return out;
}

bool Recording::writeTo(const std::string& path) const { return writeBytes(path, build()); }

bool writeBytes(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool wrote = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write; it can also fail
  // itself when buffered bytes do not reach the disk.
  return std::fclose(f) == 0 && wrote;
}

// ---------------------------------------------------------------------------------------

RecordingFileWriter::RecordingFileWriter(const std::string& path, const Recording& description) : m_desc(description) {
  m_file = std::fopen(path.c_str(), "wb");
  if (!m_file) return;
  m_opened = true;
  // Reserves the space of the prefix with placeholder values. Chunks and tail bytes held by the
  // description are not written; they have to go through this writer's own methods.
  const Bytes prefix = m_desc.encodePrefix(0, 0, std::nullopt, 0);
  put(prefix.data(), prefix.size());
  m_firstChunk = m_pos;
}

RecordingFileWriter::~RecordingFileWriter() {
  if (m_file) {
    // A writer that goes out of scope still gets its final prefix, but the result is lost; call
    // finish() to learn about failures.
    if (!m_finished) finish();
    if (m_file) std::fclose(m_file);
  }
}

void RecordingFileWriter::put(const void* p, std::size_t n) {
  // After a failure nothing more is written and m_pos stands still, so positions returned from
  // then on do not describe the file.
  if (!m_file || m_failed) return;
  if (n != 0 && std::fwrite(p, 1, n, m_file) != n) m_failed = true;
  m_pos += n;
}

std::uint64_t RecordingFileWriter::writeChunk(std::size_t stream, std::uint64_t from, std::uint64_t to,
                                              const Bytes& payload) {
  return writeChunk(stream, from, to, payload.data(), payload.size());
}

std::uint64_t RecordingFileWriter::writeChunk(std::size_t stream, std::uint64_t from, std::uint64_t to,
                                              const unsigned char* payload, std::size_t size) {
  return writeChunkWithId(m_desc.chunkIdOf(stream), from, to, payload, size);
}

std::uint64_t RecordingFileWriter::writeChunkWithId(const std::string& id, std::uint64_t from, std::uint64_t to,
                                                    const unsigned char* payload, std::size_t size) {
  const std::uint64_t at = m_pos;
  ByteWriter h;
  h.id8(id).u64(size + 16).u64(from).u64(to);
  // Header and payload go out separately, which spares a copy of a large payload.
  put(h.bytes().data(), h.size());
  put(payload, size);
  m_chunks.push_back(at);
  // The first chunk sets the value and later ones can only raise it, the same rule as
  // Recording::effectiveStopTime().
  m_lastTo = m_haveChunk ? std::max(m_lastTo, to) : to;
  m_haveChunk = true;
  return at;
}

std::uint64_t RecordingFileWriter::writeRawBytes(const Bytes& bytes) {
  const std::uint64_t at = m_pos;
  put(bytes.data(), bytes.size());
  m_chunks.push_back(at);
  return at;
}

void RecordingFileWriter::appendTail(const Bytes& bytes, bool pointIndexHere) {
  // The first tail call fixes the end of the data, so all chunks must be written before it. The
  // index position is absolute here, since m_pos is already known.
  if (!m_tailStart) m_tailStart = m_pos;
  if (pointIndexHere) m_indexAt = m_pos;
  put(bytes.data(), bytes.size());
}

bool RecordingFileWriter::finish() {
  if (!m_file) return false;
  if (m_finished) return !m_failed;
  m_finished = true;
  // Taken before the prefix is rewritten: that write bypasses put() and leaves m_pos alone.
  const std::uint64_t end = m_pos;
  const std::uint64_t dataEnd = m_tailStart ? *m_tailStart : end;
  const std::uint64_t stop =
      m_desc.header.stopTime ? *m_desc.header.stopTime : (m_haveChunk ? m_lastTo : m_desc.header.startTime);
  // The new prefix must be exactly as long as the placeholder, or it would overwrite the first
  // chunk or leave a gap.
  const Bytes prefix = m_desc.encodePrefix(dataEnd - m_firstChunk, end, m_indexAt, stop);
  if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0 ||
      std::fwrite(prefix.data(), 1, prefix.size(), m_file) != prefix.size())
    m_failed = true;
  if (std::fclose(m_file) != 0) m_failed = true;
  // Cleared so that the destructor does not close the file again.
  m_file = nullptr;
  return !m_failed;
}

}  // namespace zevawriter
