// Fast text output for the commands that print one row per event or per frame: numbers
// formatted with std::to_chars into a buffer that goes out in large writes, and the text
// table of the listing commands built cell by cell.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zevatool {

// Text collected in memory and written to a stream in blocks of about a megabyte; a failed
// write is a file error (exit 1).
class TextOut {
 public:
  explicit TextOut(FILE* to) : m_to(to), m_buf(new char[kBlock + kRoom]), m_cap(kBlock + kRoom) {}
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;
  void append(const char* s, std::size_t n) {
    std::memcpy(room(n), s, n);
    m_size += n;
  }
  void append(const std::string& s) { append(s.data(), s.size()); }
  // Text written in place: room(n) gives n free bytes to write into, done(end) keeps what
  // was written up to end (at most the n bytes).
  char* room(std::size_t n) {
    if (n > m_cap - m_size) grow(n);
    return m_buf.get() + m_size;
  }
  void done(const char* end) { m_size = static_cast<std::size_t>(end - m_buf.get()); }
  // Writes the text out once a block is full.
  void rowDone() {
    if (m_size >= kBlock) flush();
  }
  // Writes out whatever is collected.
  void flush();

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  static constexpr std::size_t kRoom = 1 << 16;
  void grow(std::size_t n);
  FILE* m_to;
  std::unique_ptr<char[]> m_buf;
  std::size_t m_cap;
  std::size_t m_size = 0;
};

// Numbers written in place (to a buffer with room for them); each returns the end.
char* putInt(char* p, long long v);
char* putG9(char* p, double v);          // 32 bytes at most
char* putJsonDouble(char* p, double v);  // 32 bytes at most
char* putText(char* p, const std::string& s);
// Nanoseconds as seconds, exactly, without trailing zeros ("0.02524", "1200", "-0.5"):
// 32 bytes at most.
char* putSeconds(char* p, std::int64_t ns);
// The same with all nine decimals ("1.500000000"): 32 bytes at most.
char* putSeconds9(char* p, std::int64_t ns);

// Numbers as text, appended.
void appendInt(std::string& out, long long v);
// As printf's "%.9g" would write it.
void appendG9(std::string& out, double v);
// The shortest text that reads back as the same double, always with a fraction or exponent
// (so that it stays a floating-point number in JSON); null for NaN and the infinities.
void appendJsonDouble(std::string& out, double v);
// A JSON string of UTF-8 text: quotes, backslashes and control characters escaped.
void appendJsonString(std::string& out, const std::string& s);

// A text table written row by row: column widths from the column names (at least 8, 12 for
// columns ending in "_s"), two spaces between columns, the last column unpadded and no
// spaces at the end of a line.
class TableText {
 public:
  explicit TableText(std::vector<std::string> columns);
  // The header line.
  void header(std::string& out);
  // A row: begin, one cell per column in order, end.
  void begin(std::string& out);
  void cell(std::string& out, const char* text, std::size_t size);
  void cell(std::string& out, const std::string& text) { cell(out, text.data(), text.size()); }
  void end(std::string& out);
  // The same in place: the cell's text was written from `begin` to `p`; pad() adds the
  // column's spaces and returns the end, finish() ends the row that started at `row`.
  char* pad(char* begin, char* p) {
    if (m_column + 1 < m_columns.size()) {
      const std::size_t n = static_cast<std::size_t>(p - begin), w = m_width[m_column];
      // Columns are at most a few dozen characters wide: one fixed-size store of spaces.
      static const char spaces[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
      const std::size_t k = n < w ? w - n + 2 : 2;
      if (k <= sizeof spaces) {
        std::memcpy(p, spaces, sizeof spaces);
        return ++m_column, p + k;
      }
      for (std::size_t i = 0; i < k; ++i) *p++ = ' ';
    }
    ++m_column;
    return p;
  }
  char* start(char* p) {
    m_column = 0;
    return p;
  }
  static char* finish(char* row, char* p) {
    while (p > row && p[-1] == ' ') --p;
    *p++ = '\n';
    return p;
  }
  // Room a row needs besides its cells' text (pad() stores 64 bytes of spaces at a time).
  std::size_t padding() const { return 14 * m_columns.size() + 2 + 64; }

 private:
  std::vector<std::string> m_columns;
  std::vector<std::size_t> m_width;
  std::size_t m_rowStart = 0;
  std::size_t m_column = 0;
};

}  // namespace zevatool
