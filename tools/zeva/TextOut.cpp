/*
 * Formats numbers and table rows straight into memory and hands the collected text to a stream in
 * large writes. The put functions write at a pointer and return the new end, so calls can be
 * chained inside space reserved with TextOut::room. The number append functions run the same
 * formatters on a stack buffer and add the result to a string. TableText keeps the current column
 * between begin and end to choose the padding after a cell.
 */
#include "TextOut.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "Errors.h"

namespace zevatool {

void TextOut::flush() {
  if (m_size == 0) return;
  if (std::fwrite(m_buf.get(), 1, m_size, m_to) != m_size) writeFailed();
  m_size = 0;
}

// Moves the collected text to a larger buffer, so a pointer obtained from room() earlier is no
// longer valid. Doubling keeps repeated growth cheap, and m_size + n covers a single request
// larger than that.
void TextOut::grow(std::size_t n) {
  const std::size_t cap = std::max(m_cap * 2, m_size + n);
  std::unique_ptr<char[]> bigger(new char[cap]);
  std::memcpy(bigger.get(), m_buf.get(), m_size);
  m_buf = std::move(bigger);
  m_cap = cap;
}

char* putInt(char* p, long long v) { return std::to_chars(p, p + 24, v).ptr; }

char* putG9(char* p, double v) { return std::to_chars(p, p + 32, v, std::chars_format::general, 9).ptr; }

char* putJsonDouble(char* p, double v) {
  if (!std::isfinite(v)) {
    std::memcpy(p, "null", 4);
    return p + 4;
  }
  // The limit of 30 leaves two of the 32 bytes for the ".0" added below: 3.0 comes out as "3" and
  // becomes "3.0", while 1e+30 already has an exponent and stays.
  char* end = std::to_chars(p, p + 30, v).ptr;
  if (std::find_if(p, end, [](char c) { return c == '.' || c == 'e'; }) == end) {
    *end++ = '.';
    *end++ = '0';
  }
  return end;
}

char* putText(char* p, const std::string& s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

namespace {

// "00" to "99".
struct DigitPairs {
  char text[200];
  DigitPairs() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
const DigitPairs kPairs;

// The nine digits of a fraction below 1e9, with leading zeros.
void nineDigits(char* p, std::uint32_t frac) {
  p[8] = static_cast<char>('0' + frac % 10);
  frac /= 10;
  for (int i = 6; i >= 0; i -= 2) {
    std::memcpy(p + i, kPairs.text + 2 * (frac % 100), 2);
    frac /= 100;
  }
}

}  // namespace

char* putSeconds(char* p, std::int64_t ns) {
  // Negating in unsigned arithmetic also works for the smallest int64, whose magnitude has no
  // signed counterpart.
  const std::uint64_t mag = ns < 0 ? 0 - static_cast<std::uint64_t>(ns) : static_cast<std::uint64_t>(ns);
  if (ns < 0) *p++ = '-';
  p = std::to_chars(p, p + 24, mag / 1000000000ULL).ptr;
  const auto frac = static_cast<std::uint32_t>(mag % 1000000000ULL);
  if (frac == 0) return p;
  *p = '.';
  // For 25240000 ns the digits are "025240000", trimmed to "0.02524". The trimming stops before
  // the point because frac is not zero here.
  nineDigits(p + 1, frac);
  char* end = p + 10;
  while (end[-1] == '0') --end;
  return end;
}

char* putSeconds9(char* p, std::int64_t ns) {
  const std::uint64_t mag = ns < 0 ? 0 - static_cast<std::uint64_t>(ns) : static_cast<std::uint64_t>(ns);
  if (ns < 0) *p++ = '-';
  p = std::to_chars(p, p + 24, mag / 1000000000ULL).ptr;
  *p = '.';
  nineDigits(p + 1, static_cast<std::uint32_t>(mag % 1000000000ULL));
  return p + 10;
}

void appendInt(std::string& out, long long v) {
  char buf[24];
  out.append(buf, putInt(buf, v));
}

void appendG9(std::string& out, double v) {
  char buf[32];
  out.append(buf, putG9(buf, v));
}

void appendJsonDouble(std::string& out, double v) {
  char buf[32];
  out.append(buf, putJsonDouble(buf, v));
}

void appendJsonString(std::string& out, const std::string& s) {
  out += '"';
  for (char ch : s) {
    // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative and be taken for
    // control characters.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      static const char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  out += '"';
}

TableText::TableText(std::vector<std::string> columns) : m_columns(std::move(columns)) {
  // The suffix needs a character before it: "time_s" gets 12, a column named just "_s" gets 8.
  for (const std::string& c : m_columns)
    m_width.push_back(std::max<std::size_t>(c.size(), c.size() > 2 && c.compare(c.size() - 2, 2, "_s") == 0 ? 12 : 8));
}

void TableText::header(std::string& out) {
  begin(out);
  for (const std::string& c : m_columns) cell(out, c);
  end(out);
}

void TableText::begin(std::string& out) {
  m_rowStart = out.size();
  m_column = 0;
}

void TableText::cell(std::string& out, const char* text, std::size_t size) {
  out.append(text, size);
  if (m_column + 1 < m_columns.size()) {
    const std::size_t w = m_width[m_column];
    // A cell as wide as its column or wider still gets two spaces, so neighbours never run
    // together.
    out.append(size < w ? w - size + 2 : 2, ' ');
  }
  ++m_column;
}

void TableText::end(std::string& out) {
  while (out.size() > m_rowStart && out.back() == ' ') out.pop_back();
  out += '\n';
}

}  // namespace zevatool
