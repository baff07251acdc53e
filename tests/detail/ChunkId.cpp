// The chunk id of a stream: upper case, padded with blanks, matched without regard to case.
#include <gtest/gtest.h>

#include "detail/ChunkId.h"

using zeva::detail::ChunkId;

namespace {

TEST(ChunkId, PadsShortIdsAndIgnoresCase) {
  struct Case {
    const char* text;  // the stream's id
    const char* raw;   // 8 bytes of a chunk header
    bool matches;
  };
  const Case cases[] = {
      {"elec0001", "ELEC0001", true},  {"elec0001", "elec0001", true},  {"el1", "EL1     ", true},
      {"el1", "el1     ", true},       {"el1", "el1\0\0\0\0\0", false},  // stored ids are blank-padded, not NUL-padded
      {"el1", "el10    ", false},      {"elec00012", "ELEC0001", true},  // only 8 characters count
      {"", "        ", true},          {"a\xe9", "A\xe9      ", true},   // bytes outside ASCII stay as they are
      {"a\xe9", "A\xc9      ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ChunkId id = ChunkId::fromText(c.text);
    EXPECT_EQ(id.matches(c.raw), c.matches);
    EXPECT_EQ(id == ChunkId::fromRaw(c.raw), c.matches);
  }
  EXPECT_EQ(std::string(ChunkId::fromText("abc").bytes(), 8), "ABC     ");
  EXPECT_EQ(std::string(ChunkId::fromText(nullptr).bytes(), 8), "        ");
}

}  // namespace
