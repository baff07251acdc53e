// Each settings reader on a private block of its own. The first input byte picks the reader,
// the next two give the stream header version, the rest is the block, held in an allocation
// of exactly its size so that any read past its end is caught. Every reader is given the
// block's end and must leave its cursor inside the block.
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "zeva.h"

namespace {

constexpr int kReaders = 12;

void checkCursor(char* cursor, const std::vector<char>& block) {
  ZEVA_FUZZ_CHECK(cursor >= block.data() && cursor <= block.data() + block.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int which = data[0] % kReaders;
  const unsigned short v = static_cast<unsigned short>(data[1] | (data[2] << 8));
  std::vector<char> block(data + 3, data + size);
  char* begin = block.data();
  const char* end = begin + block.size();
  char* cursor = begin;
  // The trigger reader looks at the software version of the file opened last.
  lSoftwareVersionMajor = (data[1] & 1) ? (3 << 16) : (2 << 16) | 5;
  lSoftwareVersionMinor = 0;

  switch (which) {
    case 0: {
      CMFilterProperty p;
      p.FromFormatInfo(&cursor, end, v);
      (void)p.GetFilterType();
      (void)p.GetLowerCutoff();
      (void)p.GetPassTypeAsString();
      CMFilterProperty copy(p);
      break;
    }
    case 1: {
      CMMEATriggerProperty p;
      p.ReadTriggerFormatInfo(&cursor, end, v);
      std::unique_ptr<CMCloneObject> copy(p.Clone());
      break;
    }
    case 2: {
      std::vector<CMMEATriggerProperty*> triggers;
      unsigned int a = 0, b = 0, c = 0;
      CMMEATriggerProperty::ReadSpikeFormatInfoInBlock(&cursor, end, v, &triggers, &a, &b, &c);
      for (CMMEATriggerProperty* t : triggers) delete t;
      break;
    }
    case 3: {
      CMSpikeProperty p;
      p.ReadSpikeFormatInfo(&cursor, end, v);
      std::vector<unsigned short> ids;
      p.GetSpikeUnitIDs(ids);
      CMSpikeProperty copy;
      copy = p;
      break;
    }
    case 4: {
      unsigned short channelSize = 0;
      CMIAnalyzerProperty p;
      CMTimeWindowProperty w;
      int positions[AN_NCHOICES];
      AnalyzerParams params[AN_NCHOICES];
      CMIAnalyzerProperty::ReadAnalyzerFormatInfoInBlock(&cursor, end, v, &channelSize, &p, &w, positions, params, 16,
                                                         0, 1e-7);
      (void)p.GetChannelSize();
      break;
    }
    case 5: {
      CMEvokedProperty p;
      CMEvokedProperty::ReadEvokedFormatInfoInBlock(&cursor, end, v, &p);
      std::unique_ptr<CMCloneObject> copy(p.Clone());
      break;
    }
    case 6: {
      CMSpikeAnalyzerProperty p;
      CMSpikeAnalyzerProperty::ReadSpikeParameterFormatInfo(&cursor, end, &p);
      std::unique_ptr<CMCloneObject> copy(p.Clone());
      break;
    }
    case 7: {
      CMBurstAnalyzerProperty p;
      CMBurstAnalyzerProperty::ReadBurstParameterFormatInfo(&cursor, end, &p);
      std::unique_ptr<CMCloneObject> copy(p.Clone());
      break;
    }
    case 8: {
      CMChannelToolProperty p;
      p.FromFormatInfo(&cursor, end);
      break;
    }
    case 9: {
      CMTimeWindowProperty p;
      p.ReadTimeWindowFormatInfo(&cursor, end, v);
      break;
    }
    case 10: {
      CMSpikeChInfo p;
      p.ReadSpikeChFormatInfo(&cursor, end, v);
      break;
    }
    case 11: {
      CMSpikeUnitInfo p;
      p.ReadSpikeUnitFormatInfo(&cursor, end, v);
      break;
    }
  }
  checkCursor(cursor, block);
  return 0;
}
