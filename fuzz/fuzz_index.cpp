// The index file readers. The input is an index file: read on its own by CMIndex1 (headers,
// items, the check against a data file, copies, appending and writing it again), and as the
// separate index file of a small triggered recording, whose sweep count, sweep queries,
// sweep reads and positioned event reads then use whatever the index says.
#include <vector>

#include "Exercise.h"
#include "FuzzSupport.h"
#include "SeedRecordings.h"

namespace {

struct Fixture {
  std::string dataPath;
  std::uint64_t startPressed = 0;
  Fixture() {
    zevawriter::Synth synth(zevaseeds::indexFixtureOptions());
    dataPath = zevafuzz::scratch().file("data.zev");
    if (!synth.writeTo(dataPath)) std::abort();
    startPressed = synth.description().header.startPressed;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  zevafuzz::ScratchFolder& dir = zevafuzz::scratch();

  // On its own.
  const std::string alone = dir.file("alone.idx");
  zevafuzz::writeFile(alone, data, size);
  {
    CMIndex1 index;
    std::FILE* in = std::fopen(alone.c_str(), "rb");
    std::FILE* dataFile = std::fopen(fixture.dataPath.c_str(), "rb");
    if (!in || !dataFile) std::abort();
    if (index.ReadHeaders(in) && index.ReadItems(in)) {
      (void)index.CheckIndex(dataFile);
      (void)index.HasSweeps();
      if (!index.m_Items.empty()) (void)index.GetAt(static_cast<unsigned int>(index.m_Items.size() - 1));
      CMIndex1 copy(index);
      CMIndex1 joined;
      joined.AddIndex(index, 1000, 64);
      joined.AddIndex(copy, 2000, 4096);
      std::FILE* outFile = std::fopen(dir.file("rewritten.idx").c_str(), "wb");
      if (outFile) {
        char name[] = "rewritten";
        joined.WriteHeaders(outFile, name, 2);
        joined.WriteItems(outFile);
        std::fclose(outFile);
      }
    }
    std::fclose(in);
    std::fclose(dataFile);
  }

  // As the separate index file of a recording.
  const std::string folder = dir.freshFolder("index");
  zevafuzz::writeFile(folder + "zevidx" + std::to_string(fixture.startPressed), data, size);
  CZEVAStreamFile f;
  if (f.OpenFile(fixture.dataPath.c_str()) != 0) std::abort();
  std::vector<char> folderText(folder.begin(), folder.end());
  folderText.push_back('\0');
  f.SetTempDir(folderText.data());
  std::vector<short> buf(4096);
  zevaexercise::readSweeps(f, buf);
  // Positioned reads start at the index entry before the time asked for.
  const unsigned long long t0 = f.GetStartTime()->GetTimeStamp();
  for (long i = 0; i < f.GetStreamCount(); ++i) {
    CZEVAStream* s = f.GetStream(i);
    if (!s) continue;
    for (unsigned long long dt : {0ull, 5000000ull, 40000000ull, 1ull << 40}) {
      CZEVATimeStamp t;
      t.SetTimeStamp(t0 + dt);
      CZEVAEvent* e = s->GetEventNextTo(&t);
      for (int k = 0; e && k < 8 && e->Next(); ++k) zevaexercise::touchEvent(e, s, buf);
      delete e;
    }
  }
  return 0;
}
