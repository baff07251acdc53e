// Merges the files of one experiment into one new data file, reporting progress.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "zeva.h"

namespace {

// Called as the merge goes on; a non-zero answer cancels it. Reports of the same text and
// percentage can repeat, so this prints a line per text and quarter.
int progress(const char* message, int percent) {
  static std::string last;
  static int quarter = -1;
  if (last != message) {
    last = message;
    quarter = -1;
  }
  if (percent / 25 != quarter) {
    quarter = percent / 25;
    std::printf("  %s %d%%\n", message, percent);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::vector<std::unique_ptr<CZEVAStreamFile>> inputs;
  std::vector<CZEVAStreamFile*> files;
  for (int i = 2; i < argc; ++i) {
    inputs.push_back(std::make_unique<CZEVAStreamFile>());
    if (inputs.back()->OpenFile(argv[i]) != 0) return 1;
    files.push_back(inputs.back().get());
  }

  std::string out = argv[1];
  CZEVAStreamFile merged;  // the output object: new, not opened
  if (merged.CopyMerge(files.data(), static_cast<int>(files.size()), &out[0], progress) != 0) {
    char reason[257] = {};
    CZEVAStreamFile::GetLastMergeError(reason, 256);  // e.g. "Different sample rate."
    std::printf("merge failed: %s\n", reason);
    return 1;
  }

  CZEVAStreamFile check;
  if (check.OpenFile(out.c_str()) != 0) return 1;
  const long long ms = static_cast<long long>(check.GetStopTime()->GetTimeStamp() -
                                              check.GetStartTime()->GetTimeStamp()) /
                       1000000;
  std::printf("%s: %ld streams, %lld ms of data, index %s\n", out.c_str(), check.GetStreamCount(),
              ms, check.GetWithIndex() ? "inside" : "none");
  return 0;
}
