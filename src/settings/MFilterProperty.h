// Settings of a digital filter module: design, pass type, named parameters (the cutoffs),
// Savitzky-Golay design, band-stop resonator and downsampling.
#pragma once

#include "ZEVAApi.h"

#include <string>
#include <vector>

#include "settings/MCloneObject.h"

// The filter designs; a name's position is its filter type (0 to 7 recursive, 8 smoothing).
extern ZEVA_API const char* const FilterNames[9];
// Values a band-stop resonator offers: the mains frequencies and the quality factors.
extern ZEVA_API const double Bandstop_Frequencies[2];
extern ZEVA_API const double Bandstop_Q_Factors[6];

class ZEVA_API CMFilterProperty : public CMCloneObject {
 public:
  // Savitzky-Golay design: the coefficients, the data points left and right of a sample, the
  // polynomial order.
  class ZEVA_API CSGCoeff {
   public:
    std::vector<double> m_arrCoeff;
    int m_iNumDataPointsLeft = 4;
    int m_iNumDataPointsRight = 4;
    int m_iOrder = 2;
  };

  CMFilterProperty();
  ~CMFilterProperty() override;
  CMFilterProperty(const CMFilterProperty& src);
  CMFilterProperty& operator=(const CMFilterProperty& src);
  CMCloneObject* Clone() override;

  // Reads the block after the tag into a fresh object and assigns it to *this; returns 1.
  int FromFormatInfo(char** ppData, unsigned short wHeaderVersion);
  // The same, reading nothing at or past pEnd; 0 (and *this unchanged) when the block ends
  // early.
  int FromFormatInfo(char** ppData, const char* pEnd, unsigned short wHeaderVersion);

  int GetPassType() const { return m_iPassType; }
  // "Undefined", "Low Pass" or "High Pass"; pass types without a text give "Undefined".
  std::string GetPassTypeAsString() const;
  // Position of the filter name in FilterNames, -1 for a name that is not one of them.
  int GetFilterType() const;
  static int GetFilterType(const std::string& strName);
  bool IsIIRFilter() const;
  static bool IsIIR(const std::string& strName);
  bool IsSavitzkyGolayFilter() const;
  static bool IsSavitzkyGolay(const std::string& strName);
  int GetLowerCutoff() const;
  float GetLowerCutoffAsFloat() const;
  int GetUpperCutoff() const;
  float GetUpperCutoffAsFloat() const;
  double GetCenterFrequency() const { return m_dCenterFrequency; }
  void SetCenterFrequency(double d) { m_dCenterFrequency = d; }
  double GetQFactor() const { return m_dQFactor; }
  void SetQFactor(double d) { m_dQFactor = d; }
  bool GetDownsamplingEnabled() const { return m_bDownsamplingEnabled; }
  void SetDownsamplingEnabled(bool b) { m_bDownsamplingEnabled = b; }
  int GetDownsamplingFrequency() const { return m_iDownsamplingFrequency; }
  void SetDownsamplingFrequency(int i) { m_iDownsamplingFrequency = i; }
  CSGCoeff GetSGCoeff() const { return m_SGCoeff; }
  void SetSGCoeff(const CSGCoeff& c) { m_SGCoeff = c; }
  int GetSGNumDataPointsLeft() const { return m_SGCoeff.m_iNumDataPointsLeft; }
  int GetSGNumSamples() const;
  int GetSGOrder() const { return m_SGCoeff.m_iOrder; }
  const std::string& GetFilterName() const { return m_strFilterName; }
  void SetIIRFilter(float fCutoff, float fUpperCutoff, double dCenterFrequency, double dQFactor,
                    std::string strFilterName, int iPassType);

  int m_iPassType;
  std::string m_strFilterName;
  std::vector<std::string> m_arrParamNames;
  std::vector<std::string> m_arrParamUnits;
  std::vector<float> m_arrParamValues;
  double m_dCenterFrequency;
  double m_dQFactor;
  bool m_bDownsamplingEnabled;
  int m_iDownsamplingFrequency;
  CSGCoeff m_SGCoeff;
};
