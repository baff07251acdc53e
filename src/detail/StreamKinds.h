// The table of stream kinds (stream/StreamKind.h) and what the library alone needs from it.
#pragma once

#include <string>

#include "stream/StreamKind.h"

namespace zeva {
namespace detail {

// Files of header version 4 and older store no buffer id and name their chunks by stream
// number and a kind word; both are made from the data type. For a lower-case data type (as
// stored, possibly longer) that begins with a known one: its kind word ("raw", "trg", ...)
// and its buffer id prefix ("trig", ...; null for the raw kinds, whose buffer ids come from
// the stream name). False for any other data type.
bool oldFileIDs(const std::string& lowerDataType, const char*& kindWord, const char*& bufferPrefix);

}  // namespace detail
}  // namespace zeva
