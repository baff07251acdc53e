// JSON descriptions of the library's objects, shared by the listing commands.
#pragma once

#include "DataFile.h"
#include "Output.h"

namespace zevatool {

// A text from a file as valid UTF-8: kept when it is UTF-8 already, else read as Latin-1.
std::string utf8(const std::string& s);

// A stream's header and format: index, data type, name, buffer id, channels, rate, unit, A/D.
json streamJson(CZEVAStream& s, long index);
// One object per channel slot of the stream.
json channelsJson(CZEVAStream& s);
// Every value of the stream's module settings; null when the stream has none.
json settingsJson(CZEVAStream& s);
// The layout in brief: source type, channel counts, MEAs, amplifiers.
json layoutSummaryJson(CZEVAStreamFile& f);
// One object per channel of the layout.
json layoutChannelsJson(CKXLayout& layout);
// The stimulator settings.
json stimulatorJson(CMMeaQ5StimulatorProperty& p);

}  // namespace zevatool
