#include "stream/ZEVAInfoParam.h"

// The reader sets positions and channel size; they start as "not chosen" and 0 so that a
// table that a block leaves short never holds an undefined value.
CZEVAInfoParam::CZEVAInfoParam() : m_wChannelSize(0) {
  for (int& p : m_arrPos) p = -1;
}
CZEVAInfoParam::~CZEVAInfoParam() = default;
