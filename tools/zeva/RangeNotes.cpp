#include "RangeNotes.h"

#include <cstdio>

namespace zevatool {

namespace {

std::string seconds(std::uint64_t ns) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g s", static_cast<double>(ns) / 1e9);
  return buf;
}

}  // namespace

void noteRangePastEnd(std::uint64_t from, const std::string& fromArg, std::uint64_t to, const std::string& toArg,
                      std::uint64_t end, const char* what) {
  const std::string where = std::string("the end of the ") + what + " (" + seconds(end) + ")";
  if (!fromArg.empty() && from >= end)
    std::fprintf(stderr, "zeva: note: %s lies at or past %s\n", fromArg.c_str(), where.c_str());
  else if (!toArg.empty() && to > end)
    std::fprintf(stderr, "zeva: note: %s lies past %s; the output ends there\n", toArg.c_str(), where.c_str());
}

void noteEmpty(const char* what, const std::string& fromArg, const std::string& toArg) {
  std::string range = fromArg;
  if (!toArg.empty()) range += (range.empty() ? "" : " ") + toArg;
  std::fprintf(stderr, "zeva: note: no %s%s\n", what, range.empty() ? "" : (" in the range " + range).c_str());
}

}  // namespace zevatool
