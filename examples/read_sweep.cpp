// Counts the sweeps of a triggered recording and reads one sweep of electrode data.
#include <cstdio>
#include <string>
#include <vector>

#include "zeva.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  CZEVAStreamFile file;
  if (file.OpenFile(argv[1]) != 0) return 1;
  if (argc > 2) {  // optional: a folder that keeps the index between openings
    std::string folder = std::string(argv[2]) + "/";
    file.SetTempDir(&folder[0]);  // the file keeps its own copy
  }

  // The first call finds the sweeps (one pass over the file, or the stored index).
  const long sweeps = file.GetSweepCount();
  std::printf("%ld sweeps, pre-trigger %ld ms\n", sweeps, file.GetPreTriggerTime());
  for (long i = 0; i < sweeps; ++i) {
    CZEVATimeStamp* start = file.GetSweepStartTimeAt(i);  // new objects: ours to delete
    CZEVATimeStamp* end = file.GetSweepEndTimeAt(i);
    std::printf("sweep %ld: %lld.%03d s to %lld.%03d s\n", i, start->GetSecondFromStart(),
                start->GetMillisecondFromStart(), end->GetSecondFromStart(),
                end->GetMillisecondFromStart());
    delete start;
    delete end;
  }
  if (sweeps < 2) return 0;

  CZEVAStream* elec = file.GetStream(file.GetStreamIndexForStreamID("elec0001"));
  std::vector<short> values(elec->GetSweepRawDataBufferSize(1));
  const long got = elec->GetSweepRawData(values.data(), static_cast<long>(values.size()), 1);
  std::printf("sweep 1: %ld frames of %ld channels, first values %d %d %d\n",
              got / elec->GetChannelCount(), elec->GetChannelCount(), values[0], values[1],
              values[2]);
  return 0;
}
