// Opens a recording and prints the result of OpenFile and the number of streams.
#include <cstdio>

#include "zeva.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  CZEVAStreamFile file;
  const int rc = file.OpenFile(argv[1]);
  std::printf("%d %ld\n", rc, rc == 0 ? file.GetStreamCount() : 0L);
  return 0;
}
