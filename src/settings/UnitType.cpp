#include "settings/UnitType.h"

namespace {
struct UnitKind {
  const char* unit;
  int exponent;
};
// Kinds 0 to 8: voltage, three times, voltage x time, frequency, count, slope, dimensionless.
const UnitKind kKinds[9] = {{"V", -6}, {"s", -9}, {"s", -9},   {"s", -9}, {"Vs", -15},
                            {"Hz", 0}, {"", 0},   {"V/s", -3}, {"", -6}};
// Unit kinds come from data files, so an unknown kind is answered, not asserted.
const UnitKind* kind(int k) { return (k >= 0 && k < 9) ? &kKinds[k] : nullptr; }
}  // namespace

int CUnitType::GetBasicExponent() const {
  const UnitKind* k = kind(m_iUnitType);
  return k ? k->exponent : 0;
}

void CUnitType::GetPreUnitString(std::string& strPrefix, int iExponent) {
  switch (iExponent) {
    case -9: strPrefix = "n"; break;
    case -6: strPrefix = "\xB5"; break;  // micro sign, ISO 8859-1
    case -3: strPrefix = "m"; break;
    case 3: strPrefix = "k"; break;
    case 6: strPrefix = "M"; break;
    case 9: strPrefix = "G"; break;
    default: strPrefix.clear(); break;
  }
}

void CUnitType::GetUnitString(std::string& strUnit) const {
  const UnitKind* k = kind(m_iUnitType);
  strUnit = k ? k->unit : "";
}

void CUnitType::GetUnitString(std::string& strUnit, int iExponent) const {
  std::string prefix, unit;
  GetPreUnitString(prefix, iExponent);
  GetUnitString(unit);
  strUnit = prefix + unit;
}
