// Sizes of the chunk headers of a data file. Every chunk starts with its 8-byte id and its
// 64-bit size; a data chunk's size also counts the from and to time stamps that come before
// its payload.
#pragma once

#include <cstdint>

namespace zeva {
namespace detail {

// The id and the size field.
constexpr std::uint64_t kChunkHeadSize = 16;
// A data chunk's from and to time stamps, counted in its size.
constexpr std::uint64_t kChunkTimesSize = 16;
// From a data chunk's id to its payload.
constexpr std::uint64_t kDataChunkHeadSize = kChunkHeadSize + kChunkTimesSize;

}  // namespace detail
}  // namespace zeva
