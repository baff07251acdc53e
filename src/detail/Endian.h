// Little-endian loads and stores of the format's scalars, for every place that turns file
// bytes into numbers or back (ByteCursor, the stdio reads and writes of FileIO.h, the chunk
// walker, records changed in place). On a little-endian host each is one copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zeva {
namespace detail {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndianHost = true;
#elif defined(_WIN32)
constexpr bool kLittleEndianHost = true;
#else
constexpr bool kLittleEndianHost = false;
#endif

// The n-byte (n <= 8) little-endian unsigned value at p.
inline std::uint64_t loadLE(const void* p, std::size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  std::uint64_t v = 0;
  if (kLittleEndianHost) {
    std::memcpy(&v, b, n);
  } else {
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  }
  return v;
}

// Stores the low n bytes (n <= 8) of v at p, little-endian.
inline void storeLE(void* p, std::uint64_t v, std::size_t n) {
  unsigned char* b = static_cast<unsigned char*>(p);
  if (kLittleEndianHost) {
    std::memcpy(b, &v, n);
  } else {
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
  }
}

namespace endian {
template <std::size_t N>
struct Bits;
template <>
struct Bits<1> {
  using type = std::uint8_t;
};
template <>
struct Bits<2> {
  using type = std::uint16_t;
};
template <>
struct Bits<4> {
  using type = std::uint32_t;
};
template <>
struct Bits<8> {
  using type = std::uint64_t;
};
}  // namespace endian

// The scalar of type T (an integer, float or double) stored little-endian at p.
template <typename T>
inline T loadLE(const void* p) {
  static_assert(std::is_arithmetic<T>::value, "scalar");
  using U = typename endian::Bits<sizeof(T)>::type;
  const U bits = static_cast<U>(loadLE(p, sizeof(T)));
  T v;
  std::memcpy(&v, &bits, sizeof(T));
  return v;
}

// Stores the scalar v at p, little-endian.
template <typename T>
inline void storeLE(void* p, T v) {
  static_assert(std::is_arithmetic<T>::value, "scalar");
  using U = typename endian::Bits<sizeof(T)>::type;
  U bits;
  std::memcpy(&bits, &v, sizeof(T));
  storeLE(p, static_cast<std::uint64_t>(bits), sizeof(T));
}

}  // namespace detail
}  // namespace zeva
