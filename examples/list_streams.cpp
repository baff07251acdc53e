// Opens a recording and lists its streams and their channels.
#include <cstdio>

#include "zeva.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  CZEVAStreamFile file;
  const int result = file.OpenFile(argv[1]);  // 0 opened, 1 cannot open, 2 not a data file,
  if (result != 0) {                          // 3 header unreadable
    std::fprintf(stderr, "%s: cannot read (code %d)\n", argv[1], result);
    return 1;
  }
  std::printf("recorded %04d-%02d-%02d %02d:%02d:%02d UTC at %ld Hz, %ld streams\n", file.GetYear(),
              file.GetMonth(), file.GetDay(), file.GetHour(), file.GetMinute(), file.GetSecond(),
              file.GetMillisamplesPerSecond() / 1000, file.GetStreamCount());

  for (long i = 0; i < file.GetStreamCount(); ++i) {
    CZEVAStream* stream = file.GetStream(i);  // owned by the file
    std::printf("%ld %s %-7s %-18s %3ld channels:", i, stream->GetBufferID(), stream->GetDataType(),
                stream->GetName(), stream->GetChannelCount());
    for (short c = 0; c < stream->GetChannelCount() && c < 4; ++c)
      std::printf(" %s", stream->GetChannel(c)->GetName());
    std::printf("%s\n", stream->GetChannelCount() > 4 ? " ..." : "");
  }
  return 0;  // the file closes when `file` goes out of scope
}
