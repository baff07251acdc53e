// Little-endian byte assembly for the recording writer. The writer builds every record of
// the data file field by field from the format's tables; it never borrows the library's
// records or readers, so a misreading in the library cannot hide in the fixtures.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zevawriter {

class ByteWriter {
 public:
  std::vector<unsigned char>& bytes() { return m_bytes; }
  const std::vector<unsigned char>& bytes() const { return m_bytes; }
  std::size_t size() const { return m_bytes.size(); }

  ByteWriter& u8(std::uint8_t v) { return le(v, 1); }
  ByteWriter& u16(std::uint16_t v) { return le(v, 2); }
  ByteWriter& u32(std::uint32_t v) { return le(v, 4); }
  ByteWriter& u64(std::uint64_t v) { return le(v, 8); }
  ByteWriter& i8(std::int8_t v) { return le(static_cast<std::uint8_t>(v), 1); }
  ByteWriter& i16(std::int16_t v) { return le(static_cast<std::uint16_t>(v), 2); }
  ByteWriter& i32(std::int32_t v) { return le(static_cast<std::uint32_t>(v), 4); }
  ByteWriter& i64(std::int64_t v) { return le(static_cast<std::uint64_t>(v), 8); }
  ByteWriter& f32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return u32(u);
  }
  ByteWriter& f64(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    return u64(u);
  }
  // Exactly 8 characters of a chunk id, blank-padded (longer ids are cut).
  ByteWriter& id8(const std::string& id) {
    std::string s = id.substr(0, 8);
    s.resize(8, ' ');
    return raw(s.data(), 8);
  }
  // A fixed text field of n bytes, NUL-padded; a text of n characters or more is cut to n
  // bytes with no terminator.
  ByteWriter& text(const std::string& s, std::size_t n) {
    std::size_t k = s.size() < n ? s.size() : n;
    raw(s.data(), k);
    return zeros(n - k);
  }
  ByteWriter& zeros(std::size_t n) {
    m_bytes.insert(m_bytes.end(), n, 0);
    return *this;
  }
  ByteWriter& fill(std::size_t n, unsigned char b) {
    m_bytes.insert(m_bytes.end(), n, b);
    return *this;
  }
  ByteWriter& raw(const void* p, std::size_t n) {
    const unsigned char* c = static_cast<const unsigned char*>(p);
    m_bytes.insert(m_bytes.end(), c, c + n);
    return *this;
  }
  ByteWriter& append(const std::vector<unsigned char>& v) { return raw(v.data(), v.size()); }
  ByteWriter& append(const ByteWriter& w) { return append(w.bytes()); }

  // Overwrites bytes already written (for sizes and positions known only later).
  void patchU32(std::size_t at, std::uint32_t v) { patch(at, v, 4); }
  void patchU64(std::size_t at, std::uint64_t v) { patch(at, v, 8); }

 private:
  ByteWriter& le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) m_bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return *this;
  }
  void patch(std::size_t at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) m_bytes.at(at + i) = static_cast<unsigned char>(v >> (8 * i));
  }
  std::vector<unsigned char> m_bytes;
};

// A chunk: 8-byte id, 64-bit body size, body.
inline ByteWriter chunk(const std::string& id, const ByteWriter& body) {
  ByteWriter w;
  w.id8(id).u64(body.size()).append(body);
  return w;
}

}  // namespace zevawriter
