#include "detail/StreamInfo.h"

namespace zeva {
namespace detail {
// No settings reader is available yet: no stream has an info object.
void* CreateStreamInfo(CZEVAStream*) { return nullptr; }
}  // namespace detail
}  // namespace zeva
