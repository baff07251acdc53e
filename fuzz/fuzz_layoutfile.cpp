// The layout definition file readers on the input as a text file: each kind of type reads
// it, the folder loaders read it as the only ".txt" file of a folder, and the lists of
// available types are queried.
#include <vector>

#include "Exercise.h"
#include "FuzzSupport.h"
#include "zeva.h"

namespace {

void queryAvail(CKXLayout::CAvailTypes& avail) {
  std::vector<std::string> names;
  avail.GetAvailTypes(names);
  for (int i = -1; i <= static_cast<int>(avail.size()); ++i) {
    (void)avail.GetAvailType(i);
    const int offsets = avail.GetNumberOfAvailOffsets(i);
    std::vector<std::string> texts;
    avail.GetAvailOffsets(i, texts);
    for (int k = -1; k <= offsets && k < 64; ++k) {
      (void)avail.GetAvailOffsetAsInt(i, k);
      (void)avail.GetAvailOffsetAsString(i, k);
    }
    (void)avail.GetAvailOffsetIndex(i, 0);
    (void)avail.GetStdMeaLayout(i);
    (void)avail.GetHwLayoutConfig(i);
  }
  if (!names.empty()) (void)avail.GetAvailTypeIndex(names.front().c_str());
}

// The text conversion used by the readers throws to the caller on a malformed number; a
// caller that loads foreign folders catches it.
template <typename F>
void guarded(F f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zevafuzz::ScratchFolder& dir = zevafuzz::scratch();
  const std::string folder = dir.freshFolder("layouts");
  const std::string path = folder + "layout.txt";
  zevafuzz::writeFile(path, data, size);

  guarded([&] {
    CKXLayout::CMea mea;
    mea.ReadLayout(path.c_str());
  });
  guarded([&] {
    CKXLayout::CAmplifier amp;
    amp.ReadLayout(path.c_str());
  });
  guarded([&] {
    CKXLayout::CHardware hw;
    hw.ReadLayout(path.c_str());
    (void)hw.GetStdMeaLayouts();
    (void)hw.GetLayoutConfig();
  });
  guarded([&] {
    CKXLayout::CAvailMeas meas;
    meas.LoadAvail(folder);
    queryAvail(meas);
  });
  guarded([&] {
    CKXLayout::CAvailAmpl ampl;
    ampl.LoadAvail(folder);
    queryAvail(ampl);
  });
  guarded([&] {
    CKXLayout::CAvailHard hard;
    hard.LoadAvail(folder);
    queryAvail(hard);
  });
  // A layout built from the loaded types, selected in all three configurations.
  guarded([&] {
    CKXLayout layout;
    layout.m_AvailMeas.LoadAvail(folder);
    layout.m_AvailAmpl.LoadAvail(folder);
    layout.m_AvailHard.LoadAvail(folder);
    for (CKXLayout::CConfiguration* c : {layout.GetMeaConfig(), layout.GetAmplConfig(), layout.GetHwConfig()}) {
      c->AddNewType(0, 0);
      c->AddNewType(0, 1);
      (void)c->GetSelectedType(0);
      (void)c->GetSelectedOffsetAsInt(1);
      (void)c->GetSelectedOffsetAsString(1);
      std::vector<std::string> texts;
      c->GetSelectedTypes(texts);
    }
    layout.InitLayoutIfNeeded(MeaSourceConfigured, 256, 252, 4, 0, false);
    zevaexercise::queryLayout(&layout);
  });
  return 0;
}
