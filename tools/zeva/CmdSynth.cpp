// zeva synth: writes a synthetic recording with the recording writer (the same code as
// zeva-synth and the test fixtures).
#include <cstdio>

#include "AtomicOutput.h"
#include "Commands.h"
#include "Errors.h"
#include "Synth.h"
#include "Times.h"

namespace zevatool {

namespace {

// Days from 1601-01-01 to a civil date of the proleptic Gregorian calendar.
long long daysFrom1601(long long y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the preceding year, so a leap day is the
  // last day of a shifted year and cannot move the months before it.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days before the month in a year that starts in March: March gives 2 / 5 = 0, April (153 + 2) /
  // 5 = 31. For 2024-03-01, era is 5, yoe 24, doy 0 and doe 8766, which makes day 19783 from 1970
  // and 154557 from 1601.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468 + 134774;  // 1970-01-01 is day 134774
}

// "2024-03-01T10:00:00Z", with an optional fraction of a second and an optional "Z" (the
// time is UTC either way), as nanoseconds since 1601. Usage error for anything else.
std::uint64_t parseCalendar(const std::string& t) {
  const auto bad = [&]() -> std::uint64_t {
    usageError("--start: not a UTC date and time: \"" + t + "\" (use e.g. 2024-03-01T10:00:00Z)");
  };
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  int used = 0;
  // The suppressed separator and %n are not counted, so a full match returns 6. It also sets
  // `used` to the end of the seconds, where the scan for a fraction goes on.
  if (std::sscanf(t.c_str(), "%4u-%2u-%2u%*1[T ]%2u:%2u:%2u%n", &y, &mo, &d, &h, &mi, &s, &used) != 6) return bad();
  std::uint64_t fraction = 0;
  std::size_t at = static_cast<std::size_t>(used);
  if (at < t.size() && t[at] == '.') {
    std::uint64_t scale = 100000000;
    std::size_t digits = 0;
    // Each digit adds its share of a second in nanoseconds: ".25" gives 200000000 + 50000000.
    // Digits after the ninth are accepted but add nothing.
    for (++at; at < t.size() && t[at] >= '0' && t[at] <= '9'; ++at, ++digits) {
      if (digits < 9) fraction += static_cast<std::uint64_t>(t[at] - '0') * scale;
      scale /= 10;
    }
    if (digits == 0) return bad();
  }
  if (at < t.size() && t[at] == 'Z') ++at;
  static const unsigned monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (at != t.size() || y < 1601 || y > 2500 || mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || h > 23 ||
      mi > 59 || s > 59)
    return bad();
  // The table above lets every February have 29 days, so common years are sorted out here: 2000 is
  // a leap year, 1900 is not.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo == 2 && d == 29 && !leap) return bad();
  const long long days = daysFrom1601(y, mo, d);
  return (static_cast<std::uint64_t>(days) * 86400 + h * 3600ULL + mi * 60ULL + s) * 1000000000ULL + fraction;
}

// Option values as parsed, with the defaults that hold when an option is absent. Duration and
// start stay text until runSynth converts them.
struct SynthArgs {
  std::string out;
  int headerVersion = 11;
  std::string duration = "2";
  bool triggered = false;
  std::size_t electrodes = 60;
  std::size_t analog = 4;
  std::uint32_t chunkFrames = 2500;
  bool noTrigger = false;
  bool noSpikes = false;
  bool digital = false;
  std::string start;
  std::uint64_t seed = 0;
};

// Arguments are converted and the recording is set up before the output is created, so a usage
// error leaves no temporary file behind.
void runSynth(const SynthArgs& a) {
  const std::uint64_t ns = parseDuration(a.duration, "--duration");
  // The parser bounds each count separately, so 32767 electrodes with the default 4 analog
  // channels get this far and are refused here.
  if (a.electrodes + a.analog > 32767) usageError("too many channels");
  zevawriter::SynthOptions o;
  o.headerVersion = a.headerVersion;
  o.triggered = a.triggered;
  o.electrodeChannels = a.electrodes;
  o.analogChannels = a.analog;
  o.framesPerChunk = a.chunkFrames;
  o.withTrigger = !a.noTrigger;
  o.withSpikes = !a.noSpikes;
  o.withDigital = a.digital;
  o.seed = a.seed;
  // Without --start, the start time already in the options object stays.
  if (!a.start.empty()) o.startTime = parseCalendar(a.start);
  o.durationSeconds(static_cast<double>(ns) / 1e9);
  const zevawriter::Synth synth(o);
  AtomicOutput out(a.out);
  // The writer opens the file by name, so our own handle is closed first; the temporary file
  // itself stays in place.
  out.closeForOthers();
  // The error leaves through the destructor of `out`, which removes the unfinished file; an
  // existing target is touched only by commit().
  if (!synth.writeTo(out.tempPath())) fileError(a.out + ": cannot write");
  out.commit();
}

}  // namespace

void addSynthCommand(CLI::App& app) {
  // The options write into this object during parsing, after this function has returned. The copy
  // of the pointer in the callback keeps it alive until then.
  auto a = std::make_shared<SynthArgs>();
  auto* cmd = app.add_subcommand("synth", "Write a synthetic recording with the recording writer");
  cmd->add_option("OUT", a->out, "Data file to write")->required();
  cmd->add_option("--header-version", a->headerVersion, "File header version 0 to 11 (default 11)")
      ->check(CLI::Range(0, 11));
  cmd->add_option("--duration", a->duration, "Recorded time (2, 1500ms, ...; default 2 s)");
  cmd->add_flag("--triggered", a->triggered, "Triggered recording: sweeps separated by gaps");
  cmd->add_option("--electrodes", a->electrodes, "Electrode channels (default 60)")->check(CLI::Range(0, 32767));
  cmd->add_option("--analog", a->analog, "Analog channels (default 4)")->check(CLI::Range(0, 32767));
  cmd->add_option("--chunk-frames", a->chunkFrames, "Frames per chunk (default 2500)")->check(CLI::Range(1, 32767));
  cmd->add_flag("--no-trigger", a->noTrigger, "No trigger stream (continuous recordings only)");
  cmd->add_flag("--no-spikes", a->noSpikes, "No spike stream");
  cmd->add_flag("--digital", a->digital, "Add a digital input stream");
  cmd->add_option("--start", a->start,
                  "Start of the recording, UTC (2024-03-01T10:00:00Z; default 2010-06-15T12:00:00Z)");
  cmd->add_option("--seed", a->seed, "Varies the signal and the spike electrodes (default 0)")
      ->check(CLI::NonNegativeNumber);
  cmd->callback([a] { runSynth(*a); });
}

}  // namespace zevatool
