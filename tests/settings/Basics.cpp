// Rounding, units, and the copy rules of the settings classes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <typeinfo>

#include "settings/FloatRound.h"
#include "settings/MBurstAnalyzerProperty.h"
#include "settings/MChannelToolProperty.h"
#include "settings/MEvokedProperty.h"
#include "settings/MFilterProperty.h"
#include "settings/MIAnalyzerProperty.h"
#include "settings/MMEATriggerProperty.h"
#include "settings/MRealtimeFeedbackProperty.h"
#include "settings/MSpikeAnalyzerProperty.h"
#include "settings/MTimeWindowProperty.h"
#include "settings/UnitType.h"

// The leading digit goes up unless the value already has just one digit: 3.2768 becomes 4 and 870
// becomes 900, but 1 and 10 stay. A leading 9 can carry, as 9.3 becomes 10. The sign is kept, so a
// range built from the results is not smaller than the data.
TEST(FloatRound, OneSignificantDigitAwayFromZero) {
  const struct {
    float in, out;
  } cases[] = {{3.2768f, 4.0f}, {-3.2768f, -4.0f}, {0.0123f, 0.02f},    {870.0f, 900.0f}, {1.0f, 1.0f},
               {10.0f, 10.0f},  {9.3f, 10.0f},     {-0.0049f, -0.005f}, {0.0f, 0.0f},     {-0.00195f, -0.002f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(FloatRound(c.in), c.out) << c.in;
}

TEST(FloatRound, NonFiniteValuesPassUnchangedInsteadOfLooping) {
  EXPECT_EQ(FloatRound(INFINITY), INFINITY);
  EXPECT_EQ(FloatRound(-INFINITY), -INFINITY);
  // NaN is not equal to itself, so it cannot be compared with EXPECT_EQ.
  EXPECT_TRUE(std::isnan(FloatRound(NAN)));
}

TEST(UnitType, UnitStringsExponentsAndPrefixes) {
  const struct {
    int kind, exponent;
    // The text is in ISO 8859-1. In "\xB5V" the escape ends by itself, because V is not a
    // hexadecimal digit.
    const char* withPrefix;
    const char* unit;
    int basic;
  } cases[] = {{0, -6, "\xB5V", "V", -6}, {0, -3, "mV", "V", -6},    {5, 3, "kHz", "Hz", 0},
               {6, 0, "", "", 0},         {1, -9, "ns", "s", -9},    {3, 0, "s", "s", -9},
               {4, 6, "MVs", "Vs", -15},  {7, 9, "GV/s", "V/s", -3}, {8, 0, "", "", -6}};
  for (const auto& c : cases) {
    CUnitType t(c.kind);
    std::string s;
    t.GetUnitString(s, c.exponent);
    EXPECT_EQ(s, c.withPrefix) << c.kind;
    // The form without an exponent gives the unit alone. It reuses s, so the result must replace
    // the old text and not be added to it.
    t.GetUnitString(s);
    EXPECT_EQ(s, c.unit) << c.kind;
    EXPECT_EQ(t.GetBasicExponent(), c.basic) << c.kind;
  }
  std::string micro;
  CUnitType(0).GetUnitString(micro, -6);
  ASSERT_EQ(micro.size(), 2u);  // ISO 8859-1 micro sign, not UTF-8
  // char may be signed, and 0xB5 would then compare as a negative number without the cast.
  EXPECT_EQ(static_cast<unsigned char>(micro[0]), 0xB5);
  EXPECT_EQ(micro[1], 'V');
}

// These numbers come from files, so a value outside the tables must give a harmless result. The
// initial "x" shows that the text is really cleared.
TEST(UnitType, KindsAndExponentsFromAFileOutsideTheTablesGiveEmptyTexts) {
  std::string s = "x";
  CUnitType::GetPreUnitString(s, 2);
  EXPECT_EQ(s, "");
  CUnitType t(42);
  t.GetUnitString(s, -3);
  // Prefix and unit are looked up separately: exponent -3 still gives "m" although kind 42 has no
  // unit.
  EXPECT_EQ(s, "m");
  EXPECT_EQ(t.GetBasicExponent(), 0);
}

// Clone() of each class is a new object of that class with the assigned fields.
TEST(CloneObject, CloneGivesTheDerivedClassWithItsFields) {
  CMFilterProperty f;
  f.SetIIRFilter(300.0f, 0.0f, 60.0, 10.0, "Bessel 2nd order", 1);
  std::unique_ptr<CMCloneObject> fc(f.Clone());
  // Clone() returns a pointer to the base class. The cast gives null if the copy is not of the
  // derived class, so the checks of its fields must come after the ASSERT.
  auto* fp = dynamic_cast<CMFilterProperty*>(fc.get());
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(fp->GetFilterName(), "Bessel 2nd order");
  EXPECT_EQ(fp->GetLowerCutoff(), 300);
  EXPECT_DOUBLE_EQ(fp->GetCenterFrequency(), 60.0);

  CMMEATriggerProperty t;
  t.m_iLevel = -77;
  t.m_strParameter = "Min";
  t.m_iUnnamed14 = 9;
  std::unique_ptr<CMCloneObject> tc(t.Clone());
  auto* tp = dynamic_cast<CMMEATriggerProperty*>(tc.get());
  ASSERT_NE(tp, nullptr);
  EXPECT_EQ(tp->m_iLevel, -77);
  EXPECT_EQ(tp->m_strParameter, "Min");
  EXPECT_EQ(tp->m_iUnnamed14, 9);

  CMChannelToolProperty ct;
  ct.m_strRefChannelName = "ref";
  ct.m_wUnnamed = 3;
  std::unique_ptr<CMCloneObject> cc(ct.Clone());
  auto* cp = dynamic_cast<CMChannelToolProperty*>(cc.get());
  ASSERT_NE(cp, nullptr);
  EXPECT_EQ(cp->m_strRefChannelName, "ref");
  EXPECT_EQ(cp->m_wUnnamed, 3);

  CMSpikeAnalyzerProperty sa;
  // The array elements changed here and below are not the first ones, so a copy of element 0 alone
  // would be noticed.
  sa.m_arrSpikeParams[2].m_strName = "changed";
  sa.m_arrSpikeUnitSelected[3] = 1;
  std::unique_ptr<CMCloneObject> sc(sa.Clone());
  auto* sp = dynamic_cast<CMSpikeAnalyzerProperty*>(sc.get());
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(sp->m_arrSpikeParams[2].m_strName, "changed");
  EXPECT_EQ(sp->m_arrSpikeUnitSelected[3], 1);

  CMBurstAnalyzerProperty ba;
  ba.m_arrBurstCriteria[4] = 17;
  std::unique_ptr<CMCloneObject> bc(ba.Clone());
  auto* bp = dynamic_cast<CMBurstAnalyzerProperty*>(bc.get());
  ASSERT_NE(bp, nullptr);
  EXPECT_EQ(bp->m_arrBurstCriteria[4], 17);

  CMTimeWindowProperty w;
  w.m_strText2 = "two";
  w.m_wStopTriggerID = 4;
  std::unique_ptr<CMCloneObject> wc(w.Clone());
  auto* wp = dynamic_cast<CMTimeWindowProperty*>(wc.get());
  ASSERT_NE(wp, nullptr);
  EXPECT_EQ(wp->m_strText2, "two");
  EXPECT_EQ(wp->m_wStopTriggerID, 4);
}

// An exception to the rule above: this clone has none of the feedback fields and must not be cast
// to CMRealtimeFeedbackProperty. Assignment is the way to copy those.
TEST(CloneObject, RealtimeFeedbackCloneIsAPlainCloneObject) {
  CMRealtimeFeedbackProperty r;
  std::unique_ptr<CMCloneObject> c(r.Clone());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(typeid(*c), typeid(CMCloneObject));
}

// Assignment copies the other fields checked here but not the sizes: the 2 in the source does not
// arrive, and the 99 in the target survives. Code that needs equal sizes has to copy them itself.
TEST(CloneObject, AnalyzerAssignmentKeepsTheTargetsSizes) {
  CMIAnalyzerProperty src, dst;
  src.m_arrSizes[0] = 2;
  src.m_arrChoices[0] = 1;
  src.m_iAnalyzerType = 7;
  src.m_strInputBufferName = "elec0002";
  src.m_iUnnamed3 = 5;
  dst.m_arrSizes[1] = 99;
  dst = src;
  EXPECT_EQ(dst.m_arrSizes[0], 4);
  EXPECT_EQ(dst.m_arrSizes[1], 99);
  EXPECT_EQ(dst.m_arrChoices[0], 1);
  EXPECT_EQ(dst.m_iAnalyzerType, 7);
  EXPECT_EQ(dst.m_strInputBufferName, "elec0002");
  EXPECT_EQ(dst.m_iUnnamed3, 5);
  std::unique_ptr<CMCloneObject> c(src.Clone());
  // Clone() assigns to a new object, so the sizes come from its defaults: 4, not the 2 of the
  // source.
  EXPECT_EQ(static_cast<CMIAnalyzerProperty*>(c.get())->m_arrSizes[0], 4);  // a clone starts from defaults
}

TEST(CloneObject, EvokedAssignmentMakesItsOwnTimeWindow) {
  CMEvokedProperty src;
  src.m_pTimeWindow->m_fTime1 = 5.0f;
  src.m_strTriggerBufferID = "trig0003";
  src.m_wMaxTimeWindowCount = 8;
  src.m_iUnnamed = 2;
  CMEvokedProperty dst;
  dst = src;
  // The time window is held by pointer. Copying the pointer would let a later change in one object
  // show up in the other, as the step to 6.0 below would reveal.
  EXPECT_NE(dst.GetTimeWindow(), src.GetTimeWindow());
  EXPECT_FLOAT_EQ(dst.GetTimeWindow()->GetTime1(), 5.0f);
  src.m_pTimeWindow->m_fTime1 = 6.0f;
  EXPECT_FLOAT_EQ(dst.GetTimeWindow()->GetTime1(), 5.0f);
  EXPECT_EQ(dst.m_strTriggerBufferID, "trig0003");
  EXPECT_EQ(dst.m_wMaxTimeWindowCount, 8);
  EXPECT_EQ(dst.m_iUnnamed, 2);
  // Here source and target window are the same object, so an assignment that discards the old
  // window before copying would lose the data.
  dst = dst;  // self-assignment keeps everything
  EXPECT_FLOAT_EQ(dst.GetTimeWindow()->GetTime1(), 5.0f);
}

TEST(CloneObject, RealtimeFeedbackDefaultsAndAssignmentCopyTablesAndMaps) {
  CMRealtimeFeedbackProperty src;
  EXPECT_DOUBLE_EQ(src.m_dUnnamed1, 10.0);
  EXPECT_DOUBLE_EQ(src.m_dUnnamed2, 1000.0);
  EXPECT_EQ(src.m_iUnnamed6, 1);
  EXPECT_EQ(src.m_iUnnamed7, 50);
  CMRealtimeFeedbackProperty dst;
  // The target gets values that differ from the source first, so the checks also prove that old
  // entries are overwritten and that the maps are replaced, not merged.
  dst.m_arrTableD[3] = 0;
  dst.m_arrMaps[2][1] = 1;
  dst = src;
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(dst.m_arrTableD[i], i);
    EXPECT_EQ(dst.m_arrTableA[i], 0);
    EXPECT_TRUE(dst.m_arrMaps[i].empty());
  }
  src.m_arrMaps[15][7] = 8;
  src.m_iUnnamed8 = 4;
  dst = src;
  // at() throws if the key is absent, whereas operator[] would add it with the value 0.
  EXPECT_EQ(dst.m_arrMaps[15].at(7), 8);
  EXPECT_EQ(dst.m_iUnnamed8, 4);
}

// The fields are changed before Reset(), except m_fTime2 and m_wStopTriggerID, which already hold
// their defaults.
TEST(CloneObject, TimeWindowResetRestoresDefaults) {
  CMTimeWindowProperty w;
  w.m_iWindowChoice = 3;
  w.m_fTime1 = 1.0f;
  w.m_wStartTriggerID = 1;
  w.m_strText1 = "x";
  w.Reset();
  EXPECT_EQ(w.m_iWindowChoice, 0);
  EXPECT_FLOAT_EQ(w.m_fTime1, 1000.0f);
  EXPECT_FLOAT_EQ(w.m_fTime2, 1000.0f);
  EXPECT_EQ(w.m_wStartTriggerID, 65535);
  EXPECT_EQ(w.m_wStopTriggerID, 65535);
  EXPECT_EQ(w.m_strText1, "");
}
