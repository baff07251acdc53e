// Internal pieces that the parts of CZEVAStreamFile share (life cycle and getters, header,
// chunk cursor, index and sweeps, merge). Not installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CZEVAStreamFile;

namespace zeva {
namespace detail {

// Header bytes stored after the version field, by header version; -1: not a known version.
long storedHeaderBytes(int version);

inline bool idIs(const char id[8], const char* expected) { return std::memcmp(id, expected, 8) == 0; }

// The start-time repair of old files, called by every walk with the from time of each data
// chunk header it reads, before the chunk is built: files of header version 2 and older may
// carry a start time later than their first data, and the first data chunk read after
// opening moves the recording start back to it. Later calls change nothing.
void noteDataChunk(CZEVAStreamFile& file, std::uint64_t from);
// The same repair made without a walk: reads the header of the file's first data chunk when
// no walk has read one since the file was opened.
void settleStartTime(CZEVAStreamFile& file);

// Size of the buffer that holds the last progress message.
constexpr std::size_t kLastMessageSize = 512;

// A text for a message, "" for none.
inline const char* text(const char* s) { return s ? s : ""; }

}  // namespace detail
}  // namespace zeva
