// The platform functions: positioned reads that tell the end of a file from a failure,
// 64-bit positions past 4 GiB, UTF-8 names, identity, and replacing an existing file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "detail/Platform.h"
#include "stream/ZEVAStreamFile.h"
#include "Recording.h"

namespace {

namespace platform = zeva::platform;
using zevatest::TempDir;

// Closes the stream when its File is reset or leaves scope. The temporary-file test uses reset to
// close a file before it is removed or replaced.
struct Closer {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, Closer>;

// The factor 7 is odd, so no value repeats within 256 bytes and data read from a wrong offset does
// not match. Byte 40, for example, is 281 mod 256 = 25.
std::vector<unsigned char> bytes(std::size_t n) {
  std::vector<unsigned char> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 7 + 1);
  return v;
}

TEST(Platform, PositionedReadTellsEndOfFileFromFailure) {
  TempDir dir;
  const std::vector<unsigned char> data = bytes(100);
  const std::string path = dir.write("data.bin", data);
  File f(platform::openFile(path, "rb"));
  ASSERT_TRUE(f);

  // `whole` is what readAt returns for n bytes at pos, `got` the count readUpTo reports. At 95
  // only 5 of 10 bytes exist: readAt returns false, while readUpTo returns true with got 5.
  struct Case {
    std::uint64_t pos;
    std::size_t n;
    bool whole;
    std::size_t got;
  };
  const Case cases[] = {
      {0, 100, true, 100}, {40, 10, true, 10}, {95, 10, false, 5}, {100, 1, false, 0}, {1ULL << 40, 4, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    unsigned char out[100] = {};
    // Preset to a value that success does not leave, so the zero checked below must come from the
    // call.
    int error = -1;
    EXPECT_EQ(platform::readAt(f.get(), c.pos, out, c.n, &error), c.whole);
    EXPECT_EQ(error, 0) << "the end of a file is no error";
    std::size_t got = 999;
    error = -1;
    EXPECT_TRUE(platform::readUpTo(f.get(), c.pos, out, c.n, got, &error));
    EXPECT_EQ(error, 0);
    ASSERT_EQ(got, c.got);
    // With got 0 the position may lie far outside the vector, as 1 << 40 does, so the pointer
    // stays at the start and no bytes are compared.
    EXPECT_EQ(std::memcmp(out, data.data() + (got ? c.pos : 0), got), 0);
  }

  // A stream that cannot be read fails with a reason; it is not an empty file.
  File w(platform::openFile(dir.file("out.bin"), "wb"));
  ASSERT_TRUE(w);
  ASSERT_TRUE(platform::writeExact(w.get(), data.data(), data.size()));
  // The flush puts the bytes into the file, so the failures below come from the write-only mode
  // and not from missing data.
  ASSERT_EQ(std::fflush(w.get()), 0);
  unsigned char out[10];
  int error = 0;
  EXPECT_FALSE(platform::readAt(w.get(), 0, out, sizeof out, &error));
  EXPECT_NE(error, 0);
  std::size_t got = 0;
  error = 0;
  EXPECT_FALSE(platform::readUpTo(w.get(), 0, out, sizeof out, got, &error));
  EXPECT_NE(error, 0);
}

TEST(Platform, PositionedReadSeesUnwrittenOutputAndKeepsTheStreamPosition) {
  TempDir dir;
  File f(platform::openFile(dir.file("grow.bin"), "w+b"));
  ASSERT_TRUE(f);
  const std::vector<unsigned char> data = bytes(64);
  ASSERT_TRUE(platform::writeExact(f.get(), data.data(), 40));
  // Still in the stream's buffer: the size and the read must include it.
  EXPECT_EQ(platform::fileSize(f.get()), 40u);
  unsigned char out[8];
  ASSERT_TRUE(platform::readAt(f.get(), 32, out, 8));
  EXPECT_EQ(std::memcmp(out, data.data() + 32, 8), 0);
  // The stream goes on where it was.
  EXPECT_EQ(platform::tellPos(f.get()), 40u);
  ASSERT_TRUE(platform::writeExact(f.get(), data.data() + 40, 24));
  // Standard C requires a reposition or a flush between output and input on the same stream; this
  // seek stands between the write and the read.
  ASSERT_TRUE(platform::seekTo(f.get(), 10));
  ASSERT_TRUE(platform::readExact(f.get(), out, 4));
  EXPECT_EQ(std::memcmp(out, data.data() + 10, 4), 0);
  ASSERT_TRUE(platform::readAt(f.get(), 56, out, 8));
  EXPECT_EQ(std::memcmp(out, data.data() + 56, 8), 0);
  // readExact moved the stream from 10 to 14. Neither readAt at 56 nor fileSize may move it, hence
  // the check before and after the size.
  EXPECT_EQ(platform::tellPos(f.get()), 14u);
  EXPECT_EQ(platform::fileSize(f.get()), 64u);
  EXPECT_EQ(platform::tellPos(f.get()), 14u);
}

// Positions beyond 32 bits: a sparse file of 5 GiB with a mark at its end.
TEST(Platform, PositionsBeyondFourGiB) {
  TempDir dir;
  // Cut to 32 bits this would be 0x40000003, just past 1 GiB, so a truncated position shows up as
  // a different number.
  const std::uint64_t beyond = (5ULL << 30) + 3;
  const char mark[] = "far away";
  {
    // The inner scope closes the writer, which pushes out the buffered mark before the file is
    // opened again for reading.
    File f(platform::openFile(dir.file("big.bin"), "wb"));
    ASSERT_TRUE(f);
    ASSERT_TRUE(platform::seekTo(f.get(), beyond));
    EXPECT_EQ(platform::tellPos(f.get()), beyond);
    ASSERT_TRUE(platform::writeExact(f.get(), mark, 8));
  }
  File f(platform::openFile(dir.file("big.bin"), "rb"));
  ASSERT_TRUE(f);
  EXPECT_EQ(platform::fileSize(f.get()), beyond + 8);
  char out[8];
  ASSERT_TRUE(platform::readAt(f.get(), beyond, out, 8));
  EXPECT_EQ(std::memcmp(out, mark, 8), 0);
  ASSERT_TRUE(platform::seekTo(f.get(), beyond + 4));
  ASSERT_TRUE(platform::seekBy(f.get(), -4));
  EXPECT_EQ(platform::tellPos(f.get()), beyond);
  ASSERT_TRUE(platform::readExact(f.get(), out, 8));
  EXPECT_EQ(std::memcmp(out, mark, 8), 0);
}

TEST(Platform, TemporaryFileReplacesAnExistingTarget) {
  TempDir dir;
  const std::string target = dir.write("result.csv", {'o', 'l', 'd'});
  std::string temp;
  int error = -1;
  File f(platform::createTempBeside(target, temp, &error));
  ASSERT_TRUE(f) << platform::errorText(error);
  EXPECT_EQ(std::filesystem::u8path(temp).parent_path(), std::filesystem::u8path(target).parent_path());
  // rfind with start 0 can match only at the front, so this checks that the name begins with a dot
  // and the target's name.
  EXPECT_EQ(std::filesystem::u8path(temp).filename().u8string().rfind(".result.csv", 0), 0u);
  // A second one gets a name of its own.
  std::string other;
  File g(platform::createTempBeside(target, other));
  ASSERT_TRUE(g);
  EXPECT_NE(other, temp);
  g.reset();
  EXPECT_TRUE(platform::removeFile(other.c_str()));
  EXPECT_EQ(platform::pathKind(other.c_str()), platform::PathKind::missing);

  ASSERT_TRUE(platform::writeExact(f.get(), "new", 3));
  // The order is write, sync, close, replace, so that the target's name passes only to complete
  // content.
  ASSERT_TRUE(platform::syncFile(f.get()));
  f.reset();
  ASSERT_TRUE(platform::replaceFile(temp.c_str(), target.c_str(), &error)) << platform::errorText(error);
  EXPECT_EQ(zevatest::readFile(target), (std::vector<unsigned char>{'n', 'e', 'w'}));
  EXPECT_EQ(platform::pathKind(temp.c_str()), platform::PathKind::missing);

  // A failed replace says why.
  EXPECT_FALSE(platform::replaceFile(temp.c_str(), target.c_str(), &error));
  // The first replace moved the temporary file away, so the source no longer exists.
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(platform::pathKind(dir.path().c_str()), platform::PathKind::directory);
  EXPECT_EQ(platform::pathKind(target.c_str()), platform::PathKind::regular);
}

TEST(Platform, IdentityOfFilesAndNames) {
  TempDir dir;
  // Both files hold the same content, so only their identity can tell them apart.
  const std::string a = dir.write("a.bin", {1});
  const std::string b = dir.write("b.bin", {1});
  File fa(platform::openFile(a, "rb"));
  ASSERT_TRUE(fa);
  const platform::FileIdentity open = platform::fileIdentity(fa.get());
  EXPECT_TRUE(open.valid);
  EXPECT_TRUE(open.sameAs(platform::fileIdentity(a.c_str())));
  EXPECT_FALSE(open.sameAs(platform::fileIdentity(b.c_str())));
  EXPECT_FALSE(platform::fileIdentity(dir.file("none").c_str()).valid);
  // Two invalid identities do not match either, so two names without a file are not taken for the
  // same file.
  EXPECT_FALSE(platform::FileIdentity().sameAs(platform::FileIdentity()));
}

// A name with characters outside every single-byte code page, given as UTF-8, opens as a
// file and as a recording.
TEST(Platform, Utf8Names) {
  TempDir dir;
  const std::string ascii = dir.file("plain.zev");
  // The recording is written under an ASCII name and then renamed, so the writer itself needs no
  // support for UTF-8 names.
  zevawriter::Recording rec;
  rec.addStream(zevawriter::makeStream("analog", "Electrode Raw Data", "elec0001", 0, 4));
  ASSERT_TRUE(rec.writeTo(ascii));
  const std::string name = dir.file("Messung \xC3\xA4\xCE\xBC \xE6\x97\xA5\xE6\x9C\xAC.zev");
  ASSERT_TRUE(platform::replaceFile(ascii.c_str(), name.c_str()));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(name)));
  File f(platform::openFile(name, "rb"));
  ASSERT_TRUE(f);
  CZEVAStreamFile file;
  ASSERT_EQ(file.OpenFile(name.c_str()), 0);
  EXPECT_GT(file.GetStreamCount(), 0);
}

}  // namespace
