// Internal pieces that the parts of CZEVAStreamFile share (life cycle and getters, header,
// chunk cursor, index and sweeps, merge). Not installed.
#pragma once

#include <cstddef>
#include <cstring>

namespace zeva {
namespace detail {

// Header bytes stored after the version field, by header version; -1: not a known version.
long storedHeaderBytes(int version);

inline bool idIs(const char id[8], const char* expected) { return std::memcmp(id, expected, 8) == 0; }

// Size of the buffer that holds the last progress message.
constexpr std::size_t kLastMessageSize = 512;

// A text for a message, "" for none.
inline const char* text(const char* s) { return s ? s : ""; }

}  // namespace detail
}  // namespace zeva
