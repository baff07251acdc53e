// Opens the input as a data file and does everything a caller can do with it: header
// getters, the file-level chunk walk, every stream's chunks and events in both cursors, the
// settings of every stream, raw reads by time, channel and sweep, the sweep count with an
// index folder (which builds and writes the index file, then reads it back in a second file
// object) and the layout queries.
#include "Exercise.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zevafuzz::ScratchFolder& dir = zevafuzz::scratch();
  const std::string path = dir.file("input.zev");
  zevafuzz::writeFile(path, data, size);
  zevaexercise::Outcome out;
  const int rc = zevaexercise::exerciseFile(path, dir.freshFolder("index"), &out);
  ZEVA_FUZZ_CHECK(rc >= 0 && rc <= 3);
  ZEVA_FUZZ_CHECK(!out.unboundedWalk);
  return 0;
}
