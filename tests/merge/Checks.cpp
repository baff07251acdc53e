// The checks around a merge: ordering the inputs, comparing their formats, the message of
// the last failure and the throttling of progress reports.
#include "MergeFixture.h"

#include <cstring>
#include <ctime>
#include <functional>

using namespace mergetest;

namespace {

// The common base of all start times here; the tests add whole seconds to it, so only the
// differences matter.
constexpr std::uint64_t kStart = zw::kDefaultStartTime;

// A recording with no data: only headers matter to these checks.
zw::SynthOptions headersOnly(std::uint64_t start) {
  zw::SynthOptions o = smallRecording(start);
  o.totalFrames = 250;
  return o;
}

// The files start at seconds 3, 1, 2 and 1, so the expected order is f1, f3, f2, f0. The two files
// at second 1 must keep the order they were given in.
TEST(MergeChecks, SortOrdersByStartTimeAndKeepsTiesInOrder) {
  zevatest::TempDir dir;
  const std::uint64_t starts[] = {kStart + 3 * kSecond, kStart + 1 * kSecond, kStart + 2 * kSecond,
                                  kStart + 1 * kSecond};
  std::vector<Input> inputs;
  for (int i = 0; i < 4; ++i) {
    inputs.push_back(writeAndOpen(dir, "f" + std::to_string(i) + ".zev", zw::Synth(headersOnly(starts[i]))));
    ASSERT_TRUE(inputs.back().ok);
  }
  // Sort rearranges this array of plain pointers. The inputs keep ownership and their own order,
  // which lets the expected result name files by index.
  std::vector<CZEVAStreamFile*> files;
  for (Input& in : inputs) files.push_back(in.file.get());
  // The message is a static buffer shared by all files, so text from an earlier failure would
  // remain unless the call clears it.
  std::strcpy(CZEVAStreamFile::m_merge_error_string, "stale");
  EXPECT_EQ(CZEVAStreamFile::Sort(files.data(), 4), 0);
  EXPECT_EQ(files, (std::vector<CZEVAStreamFile*>{inputs[1].file.get(), inputs[3].file.get(), inputs[2].file.get(),
                                                  inputs[0].file.get()}));
  EXPECT_EQ(lastMergeError(), "") << "sorting clears the message";
}

TEST(MergeChecks, CheckIdentFormatNamesTheFirstDifference) {
  // Pairs the expected message with a change that makes the second file differ from the first.
  struct Case {
    const char* message;
    std::function<void(zw::Recording&)> change;
  };
  const Case cases[] = {
      {"Files were recorded with different Tavrix versions.",
       [](zw::Recording& r) { r.header.softwareVersionMajor += 1; }},
      {"Files were recorded with different Tavrix versions.",
       [](zw::Recording& r) { r.header.softwareVersionMinor = 7; }},
      {"Different source types.",
       [](zw::Recording& r) {
         r.header.sourceType = 2;  // a built-in layout: the file stores none
         r.layoutChunk.clear();
       }},
      {"Different recording modes.",
       [](zw::Recording& r) {
         r.header.recordingMode = 1;
         r.header.startTriggerBufferId = "trig0001";
       }},
      {"Different sample rate.", [](zw::Recording& r) { r.header.millisamplesPerSecond = 10000000; }},
      {"Different stream count in files.", [](zw::Recording& r) { r.streams.pop_back(); }},
      {"Different stream types in files.", [](zw::Recording& r) { r.streams[3].bufferId = "spks0002"; }},
      {"Different channel count in one stream.", [](zw::Recording& r) { r.streams[0].channels.pop_back(); }},
      {"Different sample rate in one stream.", [](zw::Recording& r) { r.streams[1].millisamplesPerSecond = 10000000; }},
      {"Different recorded channels in one stream.", [](zw::Recording& r) { r.streams[3].channels[1].hwid = 77; }},
  };
  zevatest::TempDir dir;
  zw::Synth synth(headersOnly(kStart));
  Input a = writeAndOpen(dir, "a.zev", synth);
  ASSERT_TRUE(a.ok);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each round starts from a fresh copy of the description, so changes do not add up and an
    // earlier difference cannot hide the one under test.
    zw::Recording rec = synth.description();
    c.change(rec);
    Input b = writeAndOpen(dir, "b" + std::to_string(n++) + ".zev", rec);
    // The changed file must still open; the difference has to be found by the comparison, not by
    // the reader.
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(CZEVAStreamFile::CheckIdentFormat(a.file.get(), b.file.get()), 0);
    EXPECT_EQ(lastMergeError(), c.message);
  }
}

// Result 3 means same format and same start-pressed time, 1 means same format with different
// pressed times, and 0 means different formats.
TEST(MergeChecks, CheckIdentFormatTellsWhetherStartPressedTimesAgree) {
  zevatest::TempDir dir;
  zw::Synth base(headersOnly(kStart));
  zw::Recording samePressed = base.description();
  samePressed.header.startTime = kStart + 20 * kSecond;  // a later part of the same recording
  zw::Recording otherPressed = base.description();
  // Only the pressed time moves, by one second; the start time stays equal. The format still
  // matches, so the result is 1 and not 0.
  otherPressed.header.startPressed += kSecond;
  zw::Recording otherFormat = base.description();
  otherFormat.streams[0].channels[0].hwid = 50;

  Input a = writeAndOpen(dir, "a.zev", base);
  Input same = writeAndOpen(dir, "same.zev", samePressed);
  Input other = writeAndOpen(dir, "other.zev", otherPressed);
  Input bad = writeAndOpen(dir, "bad.zev", otherFormat);
  ASSERT_TRUE(a.ok && same.ok && other.ok && bad.ok);

  EXPECT_EQ(CZEVAStreamFile::CheckIdentFormat(a.file.get(), same.file.get()), 3);
  EXPECT_EQ(CZEVAStreamFile::CheckIdentFormat(a.file.get(), other.file.get()), 1);
  // Different pressed times are not a failure, so result 1 leaves the message empty.
  EXPECT_EQ(lastMergeError(), "");

  struct Case {
    std::vector<CZEVAStreamFile*> files;
    long result;
  };
  // For a list, one deviating file lowers the whole result. In the fourth case the last two files
  // agree with each other, but both differ from the first, so the answer is 1. A format difference
  // gives 0 even after a pressed-time difference was met.
  const Case cases[] = {
      {{a.file.get()}, 3},
      {{a.file.get(), same.file.get()}, 3},
      {{a.file.get(), same.file.get(), other.file.get()}, 1},
      {{a.file.get(), other.file.get(), other.file.get()}, 1},
      {{a.file.get(), other.file.get(), bad.file.get()}, 0},
  };
  for (const Case& c : cases) {
    // The cases are const, so a copy supplies an array of pointers that may be written to.
    std::vector<CZEVAStreamFile*> files = c.files;
    EXPECT_EQ(CZEVAStreamFile::CheckIdentFormat(files.data(), static_cast<int>(files.size())), c.result)
        << files.size() << " files";
  }
  // The last case ends with the bad file, whose channel count matches but whose first channel has
  // hwid 50, so the message is about the recorded channels.
  EXPECT_EQ(lastMergeError(), "Different recorded channels in one stream.");
}

TEST(MergeChecks, GetLastMergeErrorCopiesAtMostTheBufferLength) {
  std::strcpy(CZEVAStreamFile::m_merge_error_string, "Merging canceled.");
  struct Case {
    long len;
    std::string want;  // the first len bytes of the buffer
  };
  // The text has 17 characters. Length 7 cuts it, 17 fits it exactly, and 20 leaves three bytes to
  // fill. That last string is built with an explicit length because it would otherwise end at the
  // first NUL.
  const Case cases[] = {
      {0, ""},
      {7, "Merging"},
      {17, "Merging canceled."},                         // no room for a terminator
      {20, std::string("Merging canceled.\0\0\0", 20)},  // NUL-filled up to len
  };
  for (const Case& c : cases) {
    char buf[32];
    // The filler makes each written byte visible, terminators included. The 32 bytes exceed the
    // longest length, 20, so the byte just past it can be checked.
    std::memset(buf, '#', sizeof buf);
    CZEVAStreamFile::GetLastMergeError(buf, c.len);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(c.len)), c.want) << "len " << c.len;
    EXPECT_EQ(buf[c.len], '#') << "nothing written past len " << c.len;
  }
}

// The callback is a plain function and cannot carry state, so its call count and its answer live
// in globals.
int g_calls = 0;
int g_answer = 0;
int countingCallback(const char*, int) {
  ++g_calls;
  return g_answer;
}

TEST(MergeChecks, HandleCallbackHoldsBackUnchangedReportsForAFifthOfASecond) {
  CZEVAStreamFile f;
  EXPECT_EQ(f.HandleCallback("Merging file: x", 5), 0) << "without a callback";

  f.m_pCallback = countingCallback;
  // Globals outlast a test, so they are set again here in case the test is run more than once in
  // one process.
  g_calls = 0;
  // A held-back report returns 0, so a nonzero answer tells a delivered report from a suppressed
  // one.
  g_answer = 7;
  // This report equals the one made before the callback was set, yet it goes out: a call without a
  // callback does not count as a delivery.
  EXPECT_EQ(f.HandleCallback("Merging file: x", 5), 7) << "the callback's answer";
  EXPECT_EQ(f.HandleCallback("Merging file: x", 5), 0) << "held back";
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(f.HandleCallback("Merging file: x", 6), 7) << "a new percentage";
  EXPECT_EQ(f.HandleCallback("Merging file: y", 6), 7) << "a new text";
  EXPECT_EQ(g_calls, 3);

  // Once a fifth of a second of clock ticks has passed (200,000 at POSIX's rate), the same
  // report goes out again.
  const std::clock_t until = std::clock() + CLOCKS_PER_SEC / 5;
  // On POSIX, clock() counts processor time, so the wait has to keep computing; a sleep would
  // hardly advance it.
  volatile unsigned long spin = 0;
  while (std::clock() <= until) ++spin;
  // With 0 as the answer, the return value looks the same as that of a held-back report. The call
  // count rising to 4 is what proves the delivery.
  g_answer = 0;
  EXPECT_EQ(f.HandleCallback("Merging file: y", 6), 0);
  EXPECT_EQ(g_calls, 4);
}

}  // namespace
