// Settings blocks for the reader tests: each block lives in a heap buffer of exactly its own
// size, so that the sanitizer build reports any read past its end.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ByteWriter.h"

struct Block {
  explicit Block(const zevawriter::ByteWriter& w, std::size_t n = static_cast<std::size_t>(-1))
      : bytes(w.bytes().begin(), w.bytes().begin() + static_cast<std::ptrdiff_t>(n < w.size() ? n : w.size())) {}
  char* begin() { return bytes.data(); }
  char* end() { return bytes.data() + bytes.size(); }
  // The block after its 8-byte module tag.
  char* body() { return bytes.data() + 8; }
  std::vector<char> bytes;
};

// Runs read(begin, end) on every prefix of the block that is shorter than the whole and at
// least `from` bytes long; each must report failure (a cut block is never a whole one) except
// for the cut lengths listed in `accepted`.
inline void ExpectEveryCutFails(const zevawriter::ByteWriter& w, std::size_t from,
                                const std::function<bool(char* begin, char* end)>& read,
                                const std::vector<std::size_t>& accepted = {}) {
  for (std::size_t n = from; n < w.size(); ++n) {
    Block b(w, n);
    const bool ok = read(b.begin(), b.end());
    bool expectOk = false;
    for (std::size_t a : accepted) expectOk = expectOk || a == n;
    EXPECT_EQ(ok, expectOk) << "block cut to " << n << " of " << w.size() << " bytes";
  }
}
