/*
 * Keeps one fixed table of stream kinds and answers lookups from it by linear search. streamKind
 * wants the whole data type to match, oldFileIDs only its beginning, and streamKindAt goes by
 * position. The pointers handed out refer to the constant table itself, so callers neither free
 * them nor see them change.
 */
#include "detail/StreamKinds.h"

#include <cstring>

namespace zeva {
namespace {

struct Entry {
  StreamKind kind;
  const char* oldKindWord;      // null: a kind old files do not have
  const char* oldBufferPrefix;  // null: the buffer id comes from the stream name
};

const Entry kEntries[] = {
    {{"analog", true, EventClass::Raw, "CZEVAEvtRaw", InfoClass::None, nullptr, "Raw data"}, "raw", nullptr},
    {{"digital", true, EventClass::Raw, "CZEVAEvtRaw", InfoClass::None, nullptr, "Digital data"}, "raw", nullptr},
    {{"filter", true, EventClass::Raw, "CZEVAEvtRaw", InfoClass::Filter, "CZEVAInfoFilter", "Filtered data"},
     "flt",
     "filt"},
    {{"chat", true, EventClass::Raw, "CZEVAEvtRaw", InfoClass::ChannelTool, "CZEVAInfoChannelTool",
      "Channel tool data"},
     "cht",
     "chtl"},
    {{"trigger", false, EventClass::Trigger, "CZEVAEvtTrigger", InfoClass::Trigger, "CZEVAInfoTrigger", "Triggers"},
     "trg",
     "trig"},
    {{"spikes", false, EventClass::Spike, "CZEVAEvtSpike", InfoClass::Spike, "CZEVAInfoSpike", "Spikes"},
     "spk",
     "spks"},
    {{"average", false, EventClass::Average, "CZEVAEvtAverage", InfoClass::Average, "CZEVAInfoAverage", "Averages"},
     "evp",
     "mean"},
    {{"params", false, EventClass::Param, "CZEVAEvtParam", InfoClass::Param, "CZEVAInfoParam", "Analyzer results"},
     "par",
     "para"},
    {{"spkparam", false, EventClass::SpikeParameter, "CZEVAEvtSpikeParameter", InfoClass::SpikeParameter,
      "CZEVAInfoSpikeParameter", "Spike analyzer results"},
     nullptr,
     nullptr},
    {{"bstparam", false, EventClass::BurstParameter, "CZEVAEvtBurstParameter", InfoClass::BurstParameter,
      "CZEVAInfoBurstParameter", "Burst analyzer results"},
     nullptr,
     nullptr},
};
constexpr std::size_t kCount = sizeof kEntries / sizeof kEntries[0];

}  // namespace

const StreamKind* streamKind(const char* dataType) {
  if (!dataType) return nullptr;
  for (const Entry& e : kEntries)
    if (std::strcmp(e.kind.dataType, dataType) == 0) return &e.kind;
  return nullptr;
}

// An index past the table gives null, so a caller can count up from 0 until null without knowing
// the number of kinds.
const StreamKind* streamKindAt(std::size_t i) { return i < kCount ? &kEntries[i].kind : nullptr; }

bool detail::oldFileIDs(const std::string& lowerDataType, const char*& kindWord, const char*& bufferPrefix) {
  for (const Entry& e : kEntries) {
    // Kinds without an old kind word are skipped, so "spkparam" yields false. "trigger1" begins
    // with "trigger" and gives "trg" and "trig"; the shorter "trig" matches nothing, because the
    // whole table name must be present. On false, both outputs keep their former values.
    if (!e.oldKindWord || lowerDataType.compare(0, std::strlen(e.kind.dataType), e.kind.dataType) != 0) continue;
    kindWord = e.oldKindWord;
    bufferPrefix = e.oldBufferPrefix;
    return true;
  }
  return false;
}

}  // namespace zeva
