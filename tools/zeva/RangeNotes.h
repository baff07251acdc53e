// Notes on standard error about the time range a command was given: a bound past the end of
// the data (the output ends there, which the user should know), and a range that holds
// nothing. Neither ends the command.
#pragma once

#include <cstdint>
#include <string>

namespace zevatool {

// `from` and `to` are offsets from the recording start in nanoseconds, `fromArg` and `toArg`
// the options as given ("--to 25"; empty when not given), `end` the end of the data as an
// offset and `what` what ends there ("recording", "stream").
void noteRangePastEnd(std::uint64_t from, const std::string& fromArg, std::uint64_t to, const std::string& toArg,
                      std::uint64_t end, const char* what);
// "zeva: note: no <what> in the range (--from 1 --to 2)".
void noteEmpty(const char* what, const std::string& fromArg, const std::string& toArg);

}  // namespace zevatool
