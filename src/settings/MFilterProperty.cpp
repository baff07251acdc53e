/*
 * Holds the settings of one digital filter and rebuilds them from a versioned binary block. The
 * parser fills a temporary object through a bounds-checked cursor and copies it over the target
 * only once the whole block has been read. The filter's kind is not stored as a number: the type
 * queries derive it by looking the stored name up in the name table. The cutoffs live in a list of
 * parameter values, the lower one first and the upper one second, and the getters give -1 for a
 * missing entry.
 */
#include "settings/MFilterProperty.h"

#include "detail/Assert.h"
#include "settings/detail/SettingsRead.h"

using zeva::detail::ByteCursor;

// Stored names are compared with these texts character by character, so both the order and the
// exact spelling matter: a changed text would no longer match settings saved with the old one.
const char* const FilterNames[9] = {
    "Bessel 2nd order",           "Bessel 4th order",           "Butterworth 2nd order",
    "Chebyshev 2nd order 0.5 dB", "Chebyshev 2nd order 1.0 dB", "Chebyshev 2nd order 2.0 dB",
    "Chebyshev 2nd order 3.0 dB", "Bandstop Resonator",         "Savitzky-Golay"};
const double Bandstop_Frequencies[2] = {50.0, 60.0};
const double Bandstop_Q_Factors[6] = {1.0, 2.0, 3.0, 4.0, 5.0, 10.0};

// A new object has no filter name, so its type is -1, and pass type 0 reads as "Undefined". The
// resonator starts at 50.0 with quality factor 2.0.
CMFilterProperty::CMFilterProperty()
    : m_iPassType(0),
      m_dCenterFrequency(Bandstop_Frequencies[0]),
      m_dQFactor(Bandstop_Q_Factors[1]),
      m_bDownsamplingEnabled(false),
      m_iDownsamplingFrequency(100) {}
CMFilterProperty::~CMFilterProperty() = default;
CMFilterProperty::CMFilterProperty(const CMFilterProperty& src) : CMFilterProperty() { *this = src; }

CMFilterProperty& CMFilterProperty::operator=(const CMFilterProperty& src) {
  if (this == &src) return *this;
  m_iPassType = src.m_iPassType;
  m_strFilterName = src.m_strFilterName;
  m_arrParamNames = src.m_arrParamNames;
  m_arrParamUnits = src.m_arrParamUnits;
  m_arrParamValues = src.m_arrParamValues;
  m_dCenterFrequency = src.m_dCenterFrequency;
  m_dQFactor = src.m_dQFactor;
  m_bDownsamplingEnabled = src.m_bDownsamplingEnabled;
  m_iDownsamplingFrequency = src.m_iDownsamplingFrequency;
  m_SGCoeff = src.m_SGCoeff;
  return *this;
}

CMCloneObject* CMFilterProperty::Clone() {
  // The caller owns the returned object.
  CMFilterProperty* p = new CMFilterProperty;
  *p = *this;
  return p;
}

int CMFilterProperty::FromFormatInfo(char** ppData, unsigned short wHeaderVersion) {
  return FromFormatInfo(ppData, zeva::detail::NoBlockEnd(), wHeaderVersion);
}

int CMFilterProperty::FromFormatInfo(char** ppData, const char* pEnd, unsigned short wHeaderVersion) {
  ByteCursor c(*ppData, pEnd);
  // Fields that an older block lacks keep the constructor's values, not those *this had before.
  // After a version 2 block, for example, the centre frequency is 50.0 and downsampling is off.
  CMFilterProperty f;
  f.m_iPassType = c.i32();
  f.m_strFilterName = zeva::detail::CountedBytes32(c);
  // Every counted entry takes at least its 4-byte length.
  std::size_t n = zeva::detail::Count32(c, 4);
  for (std::size_t i = 0; i < n && c.ok(); ++i) f.m_arrParamNames.push_back(zeva::detail::CountedBytes32(c));
  n = zeva::detail::Count32(c, 4);
  for (std::size_t i = 0; i < n && c.ok(); ++i) f.m_arrParamUnits.push_back(zeva::detail::CountedBytes32(c));
  n = zeva::detail::Count32(c, 4);
  for (std::size_t i = 0; i < n && c.ok(); ++i) f.m_arrParamValues.push_back(c.f32());
  // Version 1 is the only one that has both these tables and the Savitzky-Golay part below, so the
  // two conditions overlap on purpose and neither can become an else branch.
  if (wHeaderVersion <= 1) {
    // Two tables that the application no longer uses.
    c.skip(4 * zeva::detail::Count32(c, 4));
    c.skip(4 * zeva::detail::Count32(c, 4));
  }
  if (wHeaderVersion >= 1) {
    // Coefficients are 8-byte doubles, hence the larger entry size when the count is checked
    // against the bytes left.
    n = zeva::detail::Count32(c, 8);
    for (std::size_t i = 0; i < n && c.ok(); ++i) f.m_SGCoeff.m_arrCoeff.push_back(c.f64());
    f.m_SGCoeff.m_iNumDataPointsLeft = c.i32();
    f.m_SGCoeff.m_iNumDataPointsRight = c.i32();
    f.m_SGCoeff.m_iOrder = c.i32();
  }
  if (wHeaderVersion >= 3) {
    f.m_dCenterFrequency = c.f64();
    f.m_dQFactor = c.f64();
    f.m_bDownsamplingEnabled = c.u8() != 0;
    f.m_iDownsamplingFrequency = c.i32();
  }
  // One check is enough for all reads above. It must come before the caller's pointer and *this
  // are touched.
  if (!c.ok()) return 0;
  zeva::detail::Advance(ppData, c);
  *this = f;
  return 1;
}

std::string CMFilterProperty::GetPassTypeAsString() const {
  switch (m_iPassType) {
    case 1: return "Low Pass";
    case 2: return "High Pass";
    default: return "Undefined";
  }
}

int CMFilterProperty::GetFilterType(const std::string& strName) {
  for (int i = 0; i < 9; ++i)
    if (strName == FilterNames[i]) return i;
  return -1;
}
int CMFilterProperty::GetFilterType() const { return GetFilterType(m_strFilterName); }

bool CMFilterProperty::IsIIR(const std::string& strName) {
  const int t = GetFilterType(strName);
  // The upper limit 7 includes the band-stop resonator; the lower limit keeps out the -1 of an
  // unknown name.
  return t >= 0 && t <= 7;
}
bool CMFilterProperty::IsIIRFilter() const { return IsIIR(m_strFilterName); }

bool CMFilterProperty::IsSavitzkyGolay(const std::string& strName) { return strName == FilterNames[8]; }
bool CMFilterProperty::IsSavitzkyGolayFilter() const { return IsSavitzkyGolay(m_strFilterName); }

int CMFilterProperty::GetLowerCutoff() const {
  return m_arrParamValues.empty() ? -1 : zeva::detail::TruncToInt(m_arrParamValues[0]);
}
float CMFilterProperty::GetLowerCutoffAsFloat() const { return m_arrParamValues.empty() ? -1.0f : m_arrParamValues[0]; }
int CMFilterProperty::GetUpperCutoff() const {
  // The upper cutoff is the second value, so a list with a single cutoff gives -1 here.
  return m_arrParamValues.size() < 2 ? -1 : zeva::detail::TruncToInt(m_arrParamValues[1]);
}
float CMFilterProperty::GetUpperCutoffAsFloat() const {
  return m_arrParamValues.size() < 2 ? -1.0f : m_arrParamValues[1];
}

// The 1 is the sample itself: the default 4 points on the left and 4 on the right give 9.
int CMFilterProperty::GetSGNumSamples() const {
  // Wraps rather than overflows for stored counts near the int limits.
  return static_cast<int>(static_cast<unsigned>(m_SGCoeff.m_iNumDataPointsLeft) +
                          static_cast<unsigned>(m_SGCoeff.m_iNumDataPointsRight) + 1u);
}

void CMFilterProperty::SetIIRFilter(float fCutoff, float, double dCenterFrequency, double dQFactor,
                                    std::string strFilterName, int iPassType) {
  ZEVA_ASSERT(iPassType == 1 || iPassType == 2);
  m_dCenterFrequency = dCenterFrequency;
  m_dQFactor = dQFactor;
  m_strFilterName = strFilterName;
  m_iPassType = iPassType;
  // Each list is replaced by a single entry, which keeps names, units and values parallel and
  // drops cutoffs from earlier settings. GetUpperCutoff therefore gives -1 afterwards.
  m_arrParamNames.assign(1, "Cutoff Frequency");
  m_arrParamUnits.assign(1, "Hz");
  m_arrParamValues.assign(1, fCutoff);
}
