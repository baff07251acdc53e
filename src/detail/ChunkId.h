// The id that names the data chunks of one stream. A chunk belongs to a stream when the 8
// bytes of its header id equal the stream's id without regard to case; an id shorter than 8
// characters stands for itself padded with blanks, as chunk headers store it. Every place that
// decides which chunks belong to which stream (the stream's chunk cursor, the frame table, the
// index pass, the merger) compares through this type.
#pragma once

#include <cstddef>
#include <cstring>

namespace zeva {
namespace detail {

class ChunkId {
 public:
  // Eight blanks: matches no chunk a stream of the file writes.
  ChunkId() { std::memset(m_b, ' ', sizeof m_b); }

  // From a text of up to 8 characters, ended by a NUL or by the 8th character: upper case,
  // padded with blanks.
  static ChunkId fromText(const char* text) {
    ChunkId id;
    if (text)
      for (std::size_t i = 0; i < sizeof id.m_b && text[i] != '\0'; ++i) id.m_b[i] = upper(text[i]);
    return id;
  }
  // From the 8 bytes of a chunk header, as stored (only the case is folded).
  static ChunkId fromRaw(const char raw[8]) {
    ChunkId id;
    for (std::size_t i = 0; i < sizeof id.m_b; ++i) id.m_b[i] = upper(raw[i]);
    return id;
  }

  // Whether the 8 bytes of a chunk header name this id.
  bool matches(const char raw[8]) const {
    for (std::size_t i = 0; i < sizeof m_b; ++i)
      if (upper(raw[i]) != m_b[i]) return false;
    return true;
  }

  // The 8 bytes (upper case, blank-padded, no terminator).
  const char* bytes() const { return m_b; }

  bool operator==(const ChunkId& o) const { return std::memcmp(m_b, o.m_b, sizeof m_b) == 0; }
  bool operator!=(const ChunkId& o) const { return !(*this == o); }

 private:
  // ASCII only, whatever the process's locale says.
  static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
  char m_b[8];
};

}  // namespace detail
}  // namespace zeva
