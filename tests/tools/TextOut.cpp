// The tool's number formatting against the texts it must give: exact seconds from
// nanoseconds (trimmed and with nine decimals), printf's %.9g, JSON doubles that stay
// floating-point numbers, and table rows padded as the listing tables are.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "TextOut.h"

using namespace zevatool;

namespace {

// Runs a formatter on a local buffer and returns what it wrote. The formatter gets the start and
// returns the end of its text, so no terminating zero is needed, but the text must fit in 64
// bytes.
template <class F>
std::string put(F&& f) {
  char buf[64];
  return std::string(buf, f(buf));
}

TEST(TextOut, NumbersAsText) {
  struct Seconds {
    std::int64_t ns;
    const char* trimmed;
    const char* nine;
  };
  // The trimmed form drops trailing zeros and a bare point: 25240000 ns is 0.025240000 with nine
  // decimals and 0.02524 trimmed. INT64_MIN is in the list because its magnitude does not fit in a
  // signed 64-bit integer.
  const Seconds seconds[] = {{0, "0", "0.000000000"},
                             {25240000, "0.02524", "0.025240000"},
                             {1500000000, "1.5", "1.500000000"},
                             {1200000000000, "1200", "1200.000000000"},
                             {1, "0.000000001", "0.000000001"},
                             {-40000, "-0.00004", "-0.000040000"},
                             {1000000007, "1.000000007", "1.000000007"},
                             {INT64_MIN, "-9223372036.854775808", "-9223372036.854775808"}};
  for (const Seconds& c : seconds) {
    SCOPED_TRACE(c.ns);
    EXPECT_EQ(put([&](char* p) { return putSeconds(p, c.ns); }), c.trimmed);
    EXPECT_EQ(put([&](char* p) { return putSeconds9(p, c.ns); }), c.nine);
  }
  for (double v : {0.0, -0.0001024, 9.3e-05, 123456789.0, 1.0 / 3, -1e300, 25000.0}) {
    char want[64];
    std::snprintf(want, sizeof want, "%.9g", v);
    EXPECT_EQ(put([&](char* p) { return putG9(p, v); }), want);
    // JSON: reads back as the same double, and never as an integer.
    const std::string j = put([&](char* p) { return putJsonDouble(p, v); });
    EXPECT_EQ(std::stod(j), v) << j;
    // %.9g gives 25000.0 as "25000", which a JSON reader takes for an integer, so a point or an
    // exponent is required here.
    EXPECT_NE(j.find_first_of(".e"), std::string::npos) << j;
  }
  // JSON has no number for NaN.
  EXPECT_EQ(put([](char* p) { return putJsonDouble(p, std::nan("")); }), "null");
  EXPECT_EQ(put([](char* p) { return putInt(p, LLONG_MIN); }), "-9223372036854775808");
  std::string quoted;
  appendJsonString(quoted, "a\"b\\c\n\x01");
  EXPECT_EQ(quoted, "\"a\\\"b\\\\c\\u000a\\u0001\"");
}

TEST(TextOut, TableRowsInPlaceEqualTheStringForm) {
  // A column is at least two spaces wider than its name: "channel" fills 10 characters,
  // "a_rather_long_name" 20.
  TableText table({"time_s", "channel", "a_rather_long_name", "last"});
  std::string header;
  table.header(header);
  EXPECT_EQ(header, "time_s        channel   a_rather_long_name  last\n");
  // The second row has a 15-character value in the 14-character first column, and two rows have
  // empty cells.
  const std::vector<std::vector<std::string>> rows = {
      {"0.02524", "13", "x", "75"}, {"123456789012345", "0", "", ""}, {"1", "", "", "tail"}};
  for (const auto& cells : rows) {
    std::string viaString;
    table.begin(viaString);
    for (const std::string& c : cells) table.cell(viaString, c);
    table.end(viaString);
    char buf[512];
    char* p = table.start(buf);
    for (const std::string& c : cells) {
      // pad needs both ends of the cell to know how many spaces are missing.
      char* begin = p;
      p = table.pad(begin, putText(p, c));
    }
    EXPECT_EQ(std::string(buf, TableText::finish(buf, p)), viaString);
    EXPECT_EQ(viaString.back(), '\n');
    EXPECT_NE(viaString[viaString.size() - 2], ' ');  // no spaces at the end of a line
  }
  // The loop only shows that both forms agree; this literal fixes the spacing itself.
  std::string first;
  table.begin(first);
  for (const std::string& c : rows[0]) table.cell(first, c);
  table.end(first);
  EXPECT_EQ(first, "0.02524       13        x                   75\n");
}

}  // namespace
