// Settings of a "filter" stream, as its info object presents them.
#pragma once

#include "ZEVAApi.h"

#include <string>

#include "settings/MFilterProperty.h"

// Made by CZEVAStream::GetInfo; the caller deletes it through this class. A plain
// value: it refers to nothing in the file and stays valid after the file is closed.
class ZEVA_API CZEVAInfoFilter {
 public:
  std::string GetFilterName() const { return m_FilterProperty.GetFilterName(); }
  // The name of a filter type, empty for a type outside 0 to 8.
  std::string GetFilterName(int iType) const;
  int GetFilterType() const { return m_FilterProperty.GetFilterType(); }
  int GetPassType() const { return m_FilterProperty.GetPassType(); }
  std::string GetPassTypeAsString() const { return m_FilterProperty.GetPassTypeAsString(); }
  bool IsIIRFilter() const { return m_FilterProperty.IsIIRFilter(); }
  bool IsSavitzkyGolayFilter() const { return m_FilterProperty.IsSavitzkyGolayFilter(); }
  int GetSGNumDataPointsLeft() const { return m_FilterProperty.GetSGNumDataPointsLeft(); }
  int GetSGNumSamples() const { return m_FilterProperty.GetSGNumSamples(); }
  int GetSGOrder() const { return m_FilterProperty.GetSGOrder(); }
  double GetCenterFrequency() const { return m_FilterProperty.GetCenterFrequency(); }
  double GetQFactor() const { return m_FilterProperty.GetQFactor(); }
  bool IsDownsamplingEnabled() const { return m_FilterProperty.GetDownsamplingEnabled(); }
  int GetDownsamplingFrequency() const { return m_FilterProperty.GetDownsamplingFrequency(); }
  int GetLowerCutoff() const { return m_FilterProperty.GetLowerCutoff(); }
  int GetUpperCutoff() const { return m_FilterProperty.GetUpperCutoff(); }
  int GetCutoff() const { return GetLowerCutoff(); }

  CMFilterProperty m_FilterProperty;
};
