// Merging two fuzzed data files. The input is split in two at a position given by its
// first four bytes; both parts are opened and, when both open, merged into a new file, which
// is then opened and walked like any other data file.
#include <cstring>

#include "Exercise.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t split = 0;
  std::memcpy(&split, data, 4);
  data += 4;
  size -= 4;
  split = size ? split % (static_cast<std::uint32_t>(size) + 1) : 0;

  zevafuzz::ScratchFolder& dir = zevafuzz::scratch();
  const std::string a = dir.file("merge-a.zev"), b = dir.file("merge-b.zev"), out = dir.file("merged.zev");
  zevafuzz::writeFile(a, data, split);
  zevafuzz::writeFile(b, data + split, size - split);
  std::remove(out.c_str());

  CZEVAStreamFile fa, fb;
  if (fa.OpenFile(a.c_str()) != 0 || fb.OpenFile(b.c_str()) != 0) return 0;
  (void)CZEVAStreamFile::CheckIdentFormat(&fa, &fb);
  CZEVAStreamFile* inputs[] = {&fb, &fa};
  (void)CZEVAStreamFile::Sort(inputs, 2);
  std::vector<char> outPath(out.begin(), out.end());
  outPath.push_back('\0');
  int rc;
  {
    CZEVAStreamFile merged;
    rc = merged.CopyMerge(inputs, 2, outPath.data(), nullptr);
  }
  char message[256];
  CZEVAStreamFile::GetLastMergeError(message, sizeof message);
  if (rc == 0) {
    zevaexercise::Outcome o;
    zevaexercise::exerciseFile(out, std::string(), &o);
    ZEVA_FUZZ_CHECK(!o.unboundedWalk);
  }
  return 0;
}
