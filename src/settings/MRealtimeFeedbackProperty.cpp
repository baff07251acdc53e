/*
 * Gives a plain settings record its start values and copies it member by member, including sixteen
 * slots of tables and maps.
 */
#include "settings/MRealtimeFeedbackProperty.h"

CMRealtimeFeedbackProperty::CMRealtimeFeedbackProperty()
    : m_iUnnamed1(0),
      m_iUnnamed2(0),
      m_iUnnamed3(0),
      m_dUnnamed1(10.0),
      m_iUnnamed4(0),
      m_dUnnamed2(1000.0),
      m_iUnnamed5(0),
      m_iUnnamed6(1),
      m_iUnnamed7(50),
      m_iUnnamed8(1) {
  // The integer tables have no initialiser of their own and would otherwise hold indeterminate
  // values. The last one starts as the identity, so slot 5 holds 5; the maps already construct
  // empty.
  for (int i = 0; i < 16; ++i) {
    m_arrTableA[i] = 0;
    m_arrTableB[i] = 0;
    m_arrTableC[i] = 0;
    m_arrTableD[i] = i;
  }
}

CMRealtimeFeedbackProperty::~CMRealtimeFeedbackProperty() = default;

CMRealtimeFeedbackProperty& CMRealtimeFeedbackProperty::operator=(const CMRealtimeFeedbackProperty& src) {
  if (this == &src) return *this;
  m_iUnnamed1 = src.m_iUnnamed1;
  m_iUnnamed2 = src.m_iUnnamed2;
  m_iUnnamed3 = src.m_iUnnamed3;
  m_dUnnamed1 = src.m_dUnnamed1;
  m_iUnnamed4 = src.m_iUnnamed4;
  m_dUnnamed2 = src.m_dUnnamed2;
  m_iUnnamed5 = src.m_iUnnamed5;
  m_iUnnamed6 = src.m_iUnnamed6;
  m_iUnnamed7 = src.m_iUnnamed7;
  m_iUnnamed8 = src.m_iUnnamed8;
  for (int i = 0; i < 16; ++i) {
    m_arrTableA[i] = src.m_arrTableA[i];
    m_arrTableB[i] = src.m_arrTableB[i];
    m_arrTableC[i] = src.m_arrTableC[i];
    m_arrTableD[i] = src.m_arrTableD[i];
    // Map assignment replaces the whole content, so keys found only in the target disappear.
    m_arrMaps[i] = src.m_arrMaps[i];
  }
  return *this;
}
