// Reads the first second of electrode data and prints it in microvolts.
#include <cstdio>
#include <vector>

#include "zeva.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  CZEVAStreamFile file;
  if (file.OpenFile(argv[1]) != 0) return 1;
  CZEVAStream* elec = file.GetStream(file.GetStreamIndexForStreamID("elec0001"));
  if (!elec) return 1;

  // Time stamps count nanoseconds since 1601; a copy of the start time keeps the
  // recording start as its reference, so offsets are set from there.
  CZEVATimeStamp from = *file.GetStartTime();
  CZEVATimeStamp to = from;
  to.SetSecondFromStart(1);

  // Values of all channels, frame after frame: frames x channels.
  std::vector<short> values(elec->GetRawDataBufferSize(&from, &to));
  const long got = elec->GetRawData(values.data(), static_cast<long>(values.size()), &from, &to);
  const long channels = elec->GetChannelCount();
  std::printf("%ld values = %ld frames x %ld channels\n", got, got / channels, channels);

  // A raw value v stands for (v - A/D zero) x units per step, in the stream's unit (V).
  const double zero = elec->GetADZero();
  const double microvoltsPerStep = elec->GetUnitsPerAD() * 1e6;
  for (long c = 0; c < 3; ++c) {
    std::printf("%s:", elec->GetChannel(static_cast<short>(c))->GetName());
    for (long frame = 0; frame < 5; ++frame)
      std::printf(" %8.1f", (values[frame * channels + c] - zero) * microvoltsPerStep);
    std::printf(" ... uV\n");
  }
  return 0;
}
