// Builds the info object of a stream from its private format block (see
// CZEVAStream::GetInfo). Kept apart from the stream so that the stream does not depend on
// every settings class.
#pragma once

class CZEVAStream;

namespace zeva {
namespace detail {
// A new info object of the class that fits the stream's data type, or null.
void* CreateStreamInfo(CZEVAStream* stream);
}  // namespace detail
}  // namespace zeva
