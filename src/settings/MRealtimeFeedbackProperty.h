// Settings record of the real-time feedback module. No stream carries it; it is constructed,
// copied and assigned. It does not override Clone(): cloning gives a plain CMCloneObject.
#pragma once

#include "ZEVAApi.h"

#include <map>

#include "settings/MCloneObject.h"

class ZEVA_API CMRealtimeFeedbackProperty : public CMCloneObject {
 public:
  CMRealtimeFeedbackProperty();
  ~CMRealtimeFeedbackProperty() override;
  CMRealtimeFeedbackProperty& operator=(const CMRealtimeFeedbackProperty& src);

  int m_iUnnamed1;
  int m_iUnnamed2;
  int m_iUnnamed3;
  double m_dUnnamed1;
  int m_iUnnamed4;
  double m_dUnnamed2;
  int m_iUnnamed5;
  int m_iUnnamed6;
  int m_iUnnamed7;
  int m_iUnnamed8;
  int m_arrTableA[16];
  int m_arrTableB[16];
  int m_arrTableC[16];
  int m_arrTableD[16];
  std::map<unsigned short, unsigned short> m_arrMaps[16];
};
