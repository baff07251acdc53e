// Writes the recordings that the example programs are tested on, with the recording writer:
//   continuous.zev  3 s of 60 electrodes and 4 analog inputs at 25 kHz, triggers and spikes
//   triggered.zev   4 sweeps of 0.5 s, 0.4 s apart
//   part1.zev, part2.zev  two files of one experiment, 1 s each, the second started 10 s
//                          after the first stopped
#include <cstdio>
#include <string>

#include "Synth.h"

namespace {

bool write(const std::string& path, const zevawriter::SynthOptions& o) {
  if (zevawriter::Synth(o).writeTo(path)) return true;
  std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_recordings FOLDER\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";

  zevawriter::SynthOptions continuous;
  continuous.durationSeconds(3);

  zevawriter::SynthOptions triggered;
  triggered.triggered = true;
  triggered.durationSeconds(2);

  zevawriter::SynthOptions part1;
  part1.durationSeconds(1);
  zevawriter::SynthOptions part2 = part1;
  part2.startTime = part1.startTime + 11000000000ULL;

  return write(dir + "continuous.zev", continuous) && write(dir + "triggered.zev", triggered) &&
                 write(dir + "part1.zev", part1) && write(dir + "part2.zev", part2)
             ? 0
             : 1;
}
