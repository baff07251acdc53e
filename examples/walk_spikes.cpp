// Walks the spikes of one electrode channel.
#include <cstdio>
#include <cstdlib>

#include "zeva.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const short channel = static_cast<short>(std::atoi(argv[2]));
  CZEVAStreamFile file;
  if (file.OpenFile(argv[1]) != 0) return 1;
  CZEVAStream* spikes = file.GetStream(file.GetStreamIndexForStreamID("spks0001"));
  if (!spikes) return 1;

  // The event belongs to the caller; it reads chunk after chunk of its stream on its own.
  CZEVAEvent* event = spikes->GetFirstEvent();  // null: the stream holds no spike
  auto* spike = dynamic_cast<CZEVAEvtSpike*>(event);
  long count = 0;
  for (bool more = spike != nullptr; more; more = spike->Next()) {
    if (spike->GetChannel() != channel) continue;
    if (++count <= 5)
      std::printf("%lld.%03ld%03ld s  unit %d  %ld samples, first %d\n",
                  spike->GetSecondFromStart(), spike->GetMillisecondFromStart(),
                  spike->GetMicrosecondFromStart(), spike->GetUnitID(), spike->GetCount(),
                  spike->GetADData(0));
  }
  delete event;  // also deletes the chunk the event stands on
  std::printf("%ld spikes on channel %d\n", count, channel);
  return 0;
}
