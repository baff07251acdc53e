// Helpers shared by the settings readers (internal: not installed with the public headers).
#pragma once

#include <cmath>
#include <cstdint>
#include <climits>
#include <string>

#include "detail/ByteCursor.h"

namespace zeva {
namespace detail {

// The end that the length-less public reader forms pass: the caller vouches for the block.
inline const char* NoBlockEnd() { return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(PTRDIFF_MAX)); }

// End of a block of dwLength bytes at p; 0xFFFFFFFF stands for a block without bound.
inline const char* BlockEnd(const char* p, unsigned int dwLength) {
  return dwLength == 0xFFFFFFFFu ? NoBlockEnd() : p + dwLength;
}

// Counted text: L bytes whose value keeps the characters up to the first NUL and fills the
// rest of the L characters with NULs.
inline std::string CountedText(ByteCursor& c, std::uint64_t n) {
  if (!c.has(static_cast<std::size_t>(n)) || n != static_cast<std::size_t>(n)) {
    c.fail();
    return std::string();
  }
  const char* p = reinterpret_cast<const char*>(c.view(static_cast<std::size_t>(n)));
  std::string s(static_cast<std::size_t>(n), '\0');
  for (std::size_t i = 0; i < s.size() && p[i] != '\0'; ++i) s[i] = p[i];
  return s;
}
inline std::string CountedText16(ByteCursor& c) { return CountedText(c, c.u16()); }
// A 32-bit length is signed; a negative one cannot be satisfied and fails the cursor.
inline std::string CountedText32(ByteCursor& c) {
  std::int32_t n = c.i32();
  if (n < 0) {
    c.fail();
    return std::string();
  }
  return CountedText(c, static_cast<std::uint64_t>(n));
}
inline std::string CountedBytes32(ByteCursor& c) {
  std::int32_t n = c.i32();
  if (n < 0 || !c.has(static_cast<std::size_t>(n))) {
    c.fail();
    return std::string();
  }
  const char* p = reinterpret_cast<const char*>(c.view(static_cast<std::size_t>(n)));
  return std::string(p, static_cast<std::size_t>(n));
}
// A signed 32-bit count of entries of at least minSize bytes each; a negative count or one
// that cannot fit in what is left fails the cursor and gives 0.
inline std::size_t Count32(ByteCursor& c, std::size_t minSize) {
  std::int32_t n = c.i32();
  if (n < 0 || !c.fits(static_cast<std::uint64_t>(n), minSize)) {
    c.fail();
    return 0;
  }
  return static_cast<std::size_t>(n);
}

// Moves the caller's cursor to where the block reading stopped.
inline void Advance(char** ppData, const ByteCursor& c) {
  *ppData = const_cast<char*>(reinterpret_cast<const char*>(c.pos()));
}

// Truncation toward zero that stays defined for any value read from a file: NaN gives 0,
// values beyond the int range give its limits.
inline int TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace detail
}  // namespace zeva

#include <vector>
#include "settings/AnalyzerParams.h"

namespace zeva {
namespace detail {

inline void SetParamEntry(AnalyzerParams& p, const char* name, int exponent, double factor, int unit, float lo,
                          float hi, int selected) {
  p.m_strName = name;
  p.m_iExponent = exponent;
  p.m_dFactor = factor;
  p.m_UnitType.SetUnitType(unit);
  p.m_fRangeMin = lo;
  p.m_fRangeMax = hi;
  p.m_iSelected = selected;
}

// The part that the spike- and burst-parameter blocks share: the parameter records, the
// unit flags, the input buffer name and the unit sort method. Counts above the sizes of the
// tables fail the read; entries beyond the stored counts keep their values.
inline bool ReadParamAnalyzerBlock(ByteCursor& c, std::vector<AnalyzerParams>& params, std::vector<int>& units,
                                   std::string& input, int& sortMethod) {
  const std::int32_t k = c.i32();
  if (!c.ok() || k < 0 || static_cast<std::size_t>(k) > params.size()) return false;
  for (std::int32_t i = 0; i < k; ++i) {
    AnalyzerParams& p = params[static_cast<std::size_t>(i)];
    p.m_fRangeMin = c.f32();
    p.m_fRangeMax = c.f32();
    p.m_iSelected = c.i32();
    p.m_dFactor = c.f64();
    p.m_iExponent = c.i32();
    p.m_UnitType.SetUnitType(c.i32());
    p.m_strName = CountedBytes32(c);
  }
  const std::int32_t m = c.i32();
  if (!c.ok() || m < 0 || static_cast<std::size_t>(m) > units.size()) return false;
  for (std::int32_t i = 0; i < m; ++i) units[static_cast<std::size_t>(i)] = c.i32();
  input = CountedBytes32(c);
  sortMethod = c.i32();
  return c.ok();
}

}  // namespace detail
}  // namespace zeva
