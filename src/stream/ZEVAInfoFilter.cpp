/*
 * Looks up a filter type's name, checking the range before indexing.
 */
#include "stream/ZEVAInfoFilter.h"

std::string CZEVAInfoFilter::GetFilterName(int iType) const {
  return (iType >= 0 && iType <= 8) ? FilterNames[iType] : std::string();
}
