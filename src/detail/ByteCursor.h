// A bounds-checked little-endian reader over [begin, end).
//
// Every decoding of file bytes that is not a whole packed record goes through this cursor.
// A read that does not fit in what is left returns 0 (or empty), sets the sticky failure
// flag and does not move the cursor; once failed, every later read fails too. A reader
// reads its run of fields and checks ok() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "detail/Endian.h"

namespace zeva {
namespace detail {

class ByteCursor {
 public:
  ByteCursor() = default;
  ByteCursor(const void* begin, const void* end)
      : m_begin(static_cast<const unsigned char*>(begin)),
        m_pos(static_cast<const unsigned char*>(begin)),
        m_end(static_cast<const unsigned char*>(end)) {
    if (m_end < m_begin) m_end = m_begin;
  }
  ByteCursor(const void* begin, std::size_t size)
      : ByteCursor(begin, static_cast<const unsigned char*>(begin) + size) {}

  bool ok() const { return !m_failed; }
  bool failed() const { return m_failed; }
  void fail() { m_failed = true; }

  std::size_t remaining() const { return m_failed ? 0 : static_cast<std::size_t>(m_end - m_pos); }
  std::size_t offset() const { return static_cast<std::size_t>(m_pos - m_begin); }
  const unsigned char* pos() const { return m_pos; }
  const unsigned char* end() const { return m_end; }
  bool atEnd() const { return m_pos == m_end; }

  // True when n more bytes can be read; does not change the state.
  bool has(std::size_t n) const { return !m_failed && n <= static_cast<std::size_t>(m_end - m_pos); }

  // True when count entries of size bytes each fit in what is left (no overflow).
  bool fits(std::uint64_t count, std::uint64_t size) const {
    if (m_failed) return false;
    const std::uint64_t left = static_cast<std::uint64_t>(m_end - m_pos);
    // Factors below 2^32 cannot overflow their product: no division on the decoders' hot path.
    if (((count | size) >> 32) == 0) return count * size <= left;
    return size == 0 || count <= left / size;
  }

  std::uint8_t u8() { return static_cast<std::uint8_t>(le<1>()); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(le<2>()); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(le<4>()); }
  std::uint64_t u64() { return le<8>(); }
  std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  float f32() {
    std::uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  double f64() {
    std::uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

  // Copies n bytes into out; on failure out is zero-filled.
  bool bytes(void* out, std::size_t n) {
    if (!take(n)) {
      if (n) std::memset(out, 0, n);
      return false;
    }
    if (n) std::memcpy(out, m_pos - n, n);
    return true;
  }
  // A view of the next n bytes (nullptr on failure).
  const unsigned char* view(std::size_t n) {
    if (!take(n)) return nullptr;
    return m_pos - n;
  }
  bool skip(std::size_t n) { return take(n); }

  // The little-endian value of type T at p, for decoders that check the bounds of a whole
  // record once (with view()) and then pick its fields: p must point into such a view.
  template <typename T>
  static T load(const unsigned char* p) {
    return loadLE<T>(p);
  }

  // An 8-byte chunk id as a string of exactly 8 characters ("" on failure).
  std::string tag8() {
    const unsigned char* p = view(8);
    return p ? std::string(reinterpret_cast<const char*>(p), 8) : std::string();
  }
  // Compares the next 8 bytes with an id and consumes them; a mismatch fails the cursor
  // without moving it.
  bool expectTag(const char* id8) {
    if (!has(8) || std::memcmp(m_pos, id8, 8) != 0) {
      m_failed = true;
      return false;
    }
    m_pos += 8;
    return true;
  }
  // A fixed text field of n bytes: the text up to its first NUL, never beyond the field.
  std::string text(std::size_t n) {
    const unsigned char* p = view(n);
    if (!p) return std::string();
    const char* c = reinterpret_cast<const char*>(p);
    return std::string(c, strnlen(c, n));
  }
  // A text preceded by its 32-bit (or 16-bit) length.
  std::string counted32() { return counted(u32()); }
  std::string counted16() { return counted(u16()); }

 private:
  bool take(std::size_t n) {
    if (!has(n)) {
      m_failed = true;
      return false;
    }
    m_pos += n;
    return true;
  }
  // An N-byte little-endian value.
  template <std::size_t N>
  std::uint64_t le() {
    if (!take(N)) return 0;
    return loadLE(m_pos - N, N);
  }
  std::string counted(std::uint64_t n) {
    if (m_failed) return std::string();
    const unsigned char* p = view(static_cast<std::size_t>(n));
    if (!p || n != static_cast<std::size_t>(n)) return std::string();
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
  }

  const unsigned char* m_begin = nullptr;
  const unsigned char* m_pos = nullptr;
  const unsigned char* m_end = nullptr;
  bool m_failed = false;
};

}  // namespace detail
}  // namespace zeva
