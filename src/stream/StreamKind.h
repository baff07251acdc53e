// zeva::streamKind: what each data type of a stream is. An addition beyond the
// published API (docs/additions.md): the one table from which the library picks a
// stream's event class and info class and decides whether it holds raw data, open to
// programs that need the same decisions.
#pragma once

#include <cstddef>

#include "ZEVAApi.h"

namespace zeva {

// The class of the events that CZEVAChunk::GetFirstEvent makes for the stream's chunks.
enum class EventClass { Raw, Trigger, Spike, Average, Param, SpikeParameter, BurstParameter };

// The class of the object that CZEVAStream::GetInfo returns (None: GetInfo gives null).
enum class InfoClass { None, Trigger, ChannelTool, Filter, Spike, Average, Param, SpikeParameter, BurstParameter };

struct StreamKind {
  const char* dataType;  // as CZEVAStream::GetDataType gives it: "analog", "trigger", ...
  bool raw;              // frames of samples, read with GetRawData and the other raw readers
  EventClass eventClass;
  const char* eventClassName;  // "CZEVAEvtRaw", "CZEVAEvtTrigger", ...
  InfoClass infoClass;
  const char* infoClassName;  // "CZEVAInfoTrigger", ...; null for InfoClass::None
  const char* displayName;    // for people: "Raw data", "Triggers", ...
};

// The kind of a data type, compared in full and with case; null for a data type the library
// does not know (and for null).
ZEVA_API const StreamKind* streamKind(const char* dataType);

// The kinds the library knows, one by one in a fixed order from i = 0; null past the last.
ZEVA_API const StreamKind* streamKindAt(std::size_t i);

}  // namespace zeva
