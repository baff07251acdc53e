// A channel record's kind is a MeaSubType, so that callers can hold and switch on it as one.
#include <gtest/gtest.h>

#include <type_traits>

#include "layout/KXLayout.h"

static_assert(std::is_same<decltype(CKXLayout::CChannelLayout::m_SubType), MeaSubType>::value,
              "a record's kind is a MeaSubType");

namespace {

const char* letter(MeaSubType kind) {
  switch (kind) {
    case MeaSubTypeUndefined: return "U";
    case MeaSubTypeElectrode: return "E";
    case MeaSubTypeAnalog: return "A";
    case MeaSubTypeDigital: return "D";
  }
  return "?";
}

TEST(LayoutRecordKind, RecordsOfTheBuiltInLayoutCarryTheirKind) {
  CKXLayout layout;
  layout.InitLayoutIfNeeded(MeaSourceSingle60, 64, 60, 3, 1, false);
  struct Case {
    unsigned short hwid;
    MeaSubType kind;
  };
  const Case cases[] = {{0, MeaSubTypeElectrode},
                        {59, MeaSubTypeElectrode},
                        {60, MeaSubTypeAnalog},
                        {62, MeaSubTypeAnalog},
                        {63, MeaSubTypeDigital}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hwid);
    const MeaSubType kind = layout.GetChannelLayout(c.hwid).m_SubType;
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(layout.GetMeaSubTypeAsString(c.hwid), letter(kind));
  }
  // A new record has no kind yet.
  EXPECT_EQ(CKXLayout::CChannelLayout().m_SubType, MeaSubTypeUndefined);
}

}  // namespace
