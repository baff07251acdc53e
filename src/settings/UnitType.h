// Unit kind of an analyzer parameter, with its unit string and basic exponent.
#pragma once

#include "ZEVAApi.h"

#include <string>

class ZEVA_API CUnitType {
 public:
  CUnitType() = default;
  explicit CUnitType(int iUnitType) : m_iUnitType(iUnitType) {}

  int GetUnitType() const { return m_iUnitType; }
  void SetUnitType(int iUnitType) { m_iUnitType = iUnitType; }

  // Power of ten of the unit in which values of this kind are given (0 for an unknown kind).
  int GetBasicExponent() const;
  // Decimal prefix for a power of ten ("n", the micro sign 0xB5, "m", "", "k", "M", "G");
  // an exponent without a prefix gives an empty text.
  static void GetPreUnitString(std::string& strPrefix, int iExponent);
  // Unit string of the kind (empty for an unknown kind).
  void GetUnitString(std::string& strUnit) const;
  // Prefix for iExponent followed by the unit string.
  void GetUnitString(std::string& strUnit, int iExponent) const;

 private:
  int m_iUnitType = 0;
};
