// zeva info FILE: prints the header values of a data file, its streams and their channels.
#include <cstdio>
#include <cstring>

#include "zeva.h"

namespace {

const char* text(const char* s) { return s ? s : ""; }

void printStamp(const char* label, CZEVATimeStamp* t) {
  std::printf("%-22s %04d-%02d-%02d %02d:%02d:%02d.%03d (%llu ns)\n", label, t->GetYear(), t->GetMonth(), t->GetDay(),
              t->GetHour(), t->GetMinute(), t->GetSecond(), t->GetMillisecond(), t->GetTimeStamp());
}

const char* modeName(long mode) {
  switch (mode) {
    case 0: return "continuous";
    case 1: return "triggered (start trigger)";
    case 2: return "triggered (start and stop triggers)";
    default: return "unknown";
  }
}

int info(const char* path) {
  CZEVAStreamFile file;
  int r = file.OpenFile(path);
  if (r != 0) {
    const char* why = r == 1 ? "cannot open" : r == 2 ? "not a data file" : "header unreadable";
    std::fprintf(stderr, "zeva: %s: %s\n", path, why);
    return 1;
  }
  unsigned long sw = static_cast<unsigned long>(file.GetSoftwareVersionMajor());
  std::printf("%-22s %d\n", "header version", file.GetHeaderVersion());
  std::printf("%-22s %lu.%lu (second word %ld)\n", "software version", sw >> 16, sw & 0xFFFF,
              file.GetSoftwareVersionMinor());
  std::printf("%-22s %u.%u\n", "driver version", file.GetDriverVersionMajor(), file.GetDriverVersionMinor());
  printStamp("start pressed", file.GetTimeStampStartPressed());
  printStamp("start", file.GetStartTime());
  printStamp("stop", file.GetStopTime());
  std::printf("%-22s %ld %s\n", "recording mode", file.GetRecordingMode(), modeName(file.GetRecordingMode()));
  if (file.GetRecordingMode() != 0)
    std::printf("%-22s %ld ms pre-trigger, %ld ms sweep\n", "sweeps", file.GetPreTriggerTime(), file.GetSweepLength());
  std::printf("%-22s %ld millisamples/s\n", "sample rate", file.GetMillisamplesPerSecond());
  std::printf("%-22s electrode %d, analog %d, digital %d, total %d\n", "channels", file.GetElectrodeChannels(),
              file.GetAnalogChannels(), file.GetDigitalChannels(), file.GetTotalChannels());
  if (file.GetElectrodeChannels2() || file.GetAnalogChannels2())
    std::printf("%-22s electrode %d, analog %d\n", "second array", file.GetElectrodeChannels2(),
                file.GetAnalogChannels2());
  if (file.GetComment() && *file.GetComment()) std::printf("%-22s %s\n", "comment", file.GetComment());
  std::printf("%-22s %ld\n", "streams", file.GetStreamCount());

  for (long i = 0; i < file.GetStreamCount(); ++i) {
    CZEVAStream* s = file.GetStream(i);
    if (!s) continue;
    std::printf("\nstream %ld: %s \"%s\" buffer id %s, %ld channels, %ld Hz, unit %c\n", i, text(s->GetDataType()),
                text(s->GetName()), text(s->GetBufferID()), s->GetChannelCount(), s->GetSampleRate(),
                s->GetUnitSign() ? static_cast<char>(s->GetUnitSign()) : '-');
    for (short c = 0; c < s->GetChannelCount(); ++c) {
      CZEVAChannel* ch = s->GetChannel(c);
      if (!ch) continue;
      std::printf("  channel %3d: id %ld hwid %ld \"%s\"\n", c, ch->GetID(), ch->GetHWID(), ch->GetName());
    }
  }
  return 0;
}

void usage() { std::fprintf(stderr, "usage: zeva info FILE\n"); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "info") == 0) return info(argv[2]);
  usage();
  return 2;
}
