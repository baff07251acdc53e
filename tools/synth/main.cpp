// zeva-synth OUT [--header-version V] [--duration SECONDS] [--triggered]
//            [--electrodes N] [--analog N] [--chunk-frames N] [--no-trigger] [--no-spikes]
// Writes a synthetic recording (see writer/Synth.h) to OUT, streaming it chunk by chunk so
// that recordings of any size need little memory.
#include "Synth.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: zeva-synth OUT [--header-version V] [--duration SECONDS] [--triggered]\n"
               "                  [--electrodes N] [--analog N] [--chunk-frames N]\n"
               "                  [--no-trigger] [--no-spikes]\n");
}

// The whole text must be a number: strtod leaves end at text when it finds none, and trailing
// characters such as the x in 5x leave end short of the terminator. 1e3 passes as 1000; a negative
// value or nan fails the comparison with 0.
bool number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  zevawriter::SynthOptions o;
  double duration = 2.0;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    double v = 0;
    if (a == "--triggered") {
      o.triggered = true;
    } else if (a == "--no-trigger") {
      o.withTrigger = false;
    } else if (a == "--no-spikes") {
      o.withSpikes = false;
    } else if ((a == "--header-version" || a == "--duration" || a == "--electrodes" || a == "--analog" ||
                a == "--chunk-frames") &&
               hasValue) {
      // Stepping i here takes the value out of the loop, so it is not read as an option or as OUT,
      // and argv[i] in the message below is the value itself.
      if (!number(argv[++i], v)) {
        std::fprintf(stderr, "zeva-synth: bad value for %s: %s\n", a.c_str(), argv[i]);
        return 2;
      }
      if (a == "--header-version") {
        if (v > 11) {
          std::fprintf(stderr, "zeva-synth: header version must be 0 to 11\n");
          return 2;
        }
        // The cast drops a fraction, so 2.9 gives 2; the counts below are cut in the same way.
        o.headerVersion = static_cast<int>(v);
      } else if (a == "--duration") {
        duration = v;
      } else if (a == "--electrodes") {
        o.electrodeChannels = static_cast<std::size_t>(v);
      } else if (a == "--analog") {
        o.analogChannels = static_cast<std::size_t>(v);
      } else if (v < 1 || v > 32767) {
        std::fprintf(stderr, "zeva-synth: --chunk-frames must be 1 to 32767\n");
        return 2;
      } else {
        o.framesPerChunk = static_cast<std::uint32_t>(v);
      }
    } else if (!a.empty() && a[0] != '-' && out.empty()) {
      // Just the first plain argument names the output; a second one falls through to the usage
      // message.
      out = a;
    } else {
      // An option that needs a value but comes last also ends here, because hasValue is false for
      // it.
      usage();
      return 2;
    }
  }
  if (out.empty()) {
    usage();
    return 2;
  }
  if (o.electrodeChannels + o.analogChannels > 32767) {
    std::fprintf(stderr, "zeva-synth: too many channels\n");
    return 2;
  }
  // Applied after the loop, when the other options are settled, so the order of the arguments has
  // no effect.
  o.durationSeconds(duration);
  const zevawriter::Synth synth(o);
  if (!synth.writeTo(out)) {
    std::fprintf(stderr, "zeva-synth: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
