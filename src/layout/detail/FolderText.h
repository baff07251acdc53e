// What the layout definition files need beyond stdio: trimming and splitting lines, whole
// integers from text, and the files of a folder. With Boost (ZEVA_WITH_BOOST) Boost's
// string algorithms, lexical_cast and filesystem do it; without (the Windows build) the
// standard library does, with the same results. What a caller catches is the same on both:
// a text that is no integer throws a std::bad_cast (boost::bad_lexical_cast is one), a folder
// that cannot be listed a std::runtime_error (both filesystem errors are one). Not installed.
#pragma once

#include <string>
#include <typeinfo>
#include <vector>

#if defined(ZEVA_WITH_BOOST)
#include <boost/algorithm/string.hpp>
#include <boost/filesystem.hpp>
#include <boost/lexical_cast.hpp>
#else
#include <cctype>
#include <climits>
#include <filesystem>
#endif

namespace zeva {
namespace detail {

#if defined(ZEVA_WITH_BOOST)

inline std::string Trimmed(const std::string& s) { return boost::algorithm::trim_copy(s); }

// The pieces between single separator characters; with compress, a run of separators
// counts as one.
inline std::vector<std::string> SplitAt(const std::string& s, char separator, bool compress) {
  std::vector<std::string> pieces;
  const char set[2] = {separator, '\0'};
  boost::algorithm::split(pieces, s, boost::algorithm::is_any_of(set),
                          compress ? boost::algorithm::token_compress_on : boost::algorithm::token_compress_off);
  return pieces;
}

inline int WholeInt(const std::string& s) { return boost::lexical_cast<int>(s); }

// Calls take(file name, full path) for every entry of the folder, in listing order.
template <typename Take>
void ForEachEntry(const std::string& folder, Take take) {
  namespace fs = boost::filesystem;
  for (fs::directory_iterator it(folder), end; it != end; ++it)
    take(it->path().filename().string(), it->path().string());
}

#else

inline std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

inline std::vector<std::string> SplitAt(const std::string& s, char separator, bool compress) {
  std::vector<std::string> pieces;
  std::string piece;
  bool lastWasSeparator = false;
  for (char c : s) {
    if (c == separator) {
      if (!(compress && lastWasSeparator)) pieces.push_back(piece);
      piece.clear();
      lastWasSeparator = true;
    } else {
      piece += c;
      lastWasSeparator = false;
    }
  }
  pieces.push_back(piece);
  return pieces;
}

// A text that is not a whole integer in int range.
class BadConversion : public std::bad_cast {
 public:
  const char* what() const noexcept override {
    return "bad lexical cast: source type value could not be interpreted as target";
  }
};

// An optional sign and decimal digits, nothing else, within int range.
inline int WholeInt(const std::string& s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) throw BadConversion();
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') throw BadConversion();
    v = v * 10 + (s[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) throw BadConversion();
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) throw BadConversion();
  return static_cast<int>(v);
}

template <typename Take>
void ForEachEntry(const std::string& folder, Take take) {
  namespace fs = std::filesystem;
  for (fs::directory_iterator it(fs::u8path(folder)), end; it != end; ++it)
    take(it->path().filename().u8string(), it->path().u8string());
}

#endif

inline bool EndsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace detail
}  // namespace zeva
