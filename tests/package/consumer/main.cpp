// Opens a path and prints the result of OpenFile: 1 for a missing file.
#include <cstdio>

#include "zeva.h"

int main(int argc, char** argv) {
  CZEVAStreamFile file;
  int rc = file.OpenFile(argc > 1 ? argv[1] : "/nonexistent/recording.zev");
  std::printf("%d\n", rc);
  return rc == 1 ? 0 : 1;
}
