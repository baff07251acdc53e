// A merge never destroys data: it refuses an output that is one of its inputs, a file given
// twice and triggered recordings that overlap in time, and a merge that fails or is canceled
// leaves the old output as it was and no temporary file beside it.
#include "MergeFixture.h"

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace mergetest;

namespace {

// Recordings that must come later get their start from the sweeps of an earlier one instead of a
// second constant, so the spacing holds whatever length smallRecording gives.
constexpr std::uint64_t kStartA = zw::kDefaultStartTime;

// Lists the file names in a folder, so that comparing the lists from before and after a merge
// shows a leftover temporary file. A folder that cannot be opened sets ec and gives an empty list.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(std::filesystem::u8path(folder), ec);
       it != std::filesystem::directory_iterator(); ++it)
    names.push_back(it->path().filename().u8string());
  // Directory iteration has no specified order, so two listings can only be compared once sorted.
  std::sort(names.begin(), names.end());
  return names;
}

// Calls CopyMerge the way the tests need it. The result is 0 for a finished merge and 1 for one
// that was refused or canceled; lastMergeError() tells these two apart.
int mergeInto(CZEVAStreamFile& out, const std::vector<CZEVAStreamFile*>& inputs, const std::string& path,
              int (*callback)(const char*, int) = nullptr) {
  // CopyMerge takes a writable pointer array and a writable path, so both are copied first. Only
  // the pointers are copied; the files stay with the caller.
  std::vector<CZEVAStreamFile*> files = inputs;
  std::string p = path;
  return out.CopyMerge(files.data(), static_cast<int>(files.size()), &p[0], callback);
}

// Each case builds its own folder, opens the inputs, records all bytes and names, tries the merge
// and compares everything again. A new reason for refusal needs only a new entry in the table.
TEST(MergeSafety, InputsThatWouldLoseDataAreRefusedAndNothingIsWritten) {
  const std::vector<unsigned char> previous{'o', 'l', 'd'};
  struct Case {
    const char* name;
    // Sets up the folder; returns the inputs (opened from the paths given) and the output.
    std::function<std::vector<std::string>(const zevatest::TempDir&, std::string& output)> setUp;
    std::string message;  // "%0" and "%1" stand for the paths of the first and second input
  };
  zw::Synth continuous(smallRecording(kStartA));
  // Starts well after the last sweep of the first recording, so time cannot be the reason for the
  // refusal and only the clash with the output is left.
  zw::Synth later(smallRecording(continuous.sweeps().back().to + 10 * kSecond));
  zw::Synth triggered(smallRecording(kStartA, true));
  // Starts at the end of the first sweep, not of the last, so it runs into the later sweeps of the
  // other recording.
  zw::Synth overlapping(smallRecording(triggered.sweeps().front().to, true));
  const Case cases[] = {
    {"the output is the second input",
     [&](const zevatest::TempDir& dir, std::string& output) {
       continuous.writeTo(dir.file("a.zev"));
       later.writeTo(dir.file("b.zev"));
       output = dir.file("b.zev");
       return std::vector<std::string>{dir.file("a.zev"), dir.file("b.zev")};
     },
     "Output file is one of the input files: %1"},
#if !defined(_WIN32)  // Wine makes no symbolic links (Windows lets few users make them)
    {"the output is a link to an input",
     [&](const zevatest::TempDir& dir, std::string& output) {
       continuous.writeTo(dir.file("a.zev"));
       output = dir.file("link.zev");
       // The link target is relative to the folder of the link. The output path differs from the
       // input path as text, so comparing strings would not find this clash.
       std::filesystem::create_symlink("a.zev", std::filesystem::u8path(output));
       return std::vector<std::string>{dir.file("a.zev")};
     },
     "Output file is one of the input files: %0"},
#endif
    {"an input given twice",
     [&](const zevatest::TempDir& dir, std::string& output) {
       continuous.writeTo(dir.file("a.zev"));
       // An old output with known bytes shows whether the refusal came before anything was written
       // to it.
       output = dir.write("merged.zev", previous);
       return std::vector<std::string>{dir.file("a.zev"), dir.file("a.zev")};
     },
     "File given twice: %0 and %1"},
    {"an input under a second name",
     [&](const zevatest::TempDir& dir, std::string& output) {
       continuous.writeTo(dir.file("a.zev"));
       // A hard link is a full second name for the same file, with no link to resolve. Only the
       // identity of the file shows that both paths lead to the same data.
       std::filesystem::create_hard_link(std::filesystem::u8path(dir.file("a.zev")),
                                         std::filesystem::u8path(dir.file("same.zev")));
       output = dir.write("merged.zev", previous);
       return std::vector<std::string>{dir.file("a.zev"), dir.file("same.zev")};
     },
     "File given twice: %0 and %1"},
    {"triggered recordings that overlap",
     [&](const zevatest::TempDir& dir, std::string& output) {
       triggered.writeTo(dir.file("a.zev"));
       overlapping.writeTo(dir.file("b.zev"));
       output = dir.write("merged.zev", previous);
       // The later recording is given first, yet the message names %1 before %0: it follows the
       // order in time, not the order of the arguments.
       return std::vector<std::string>{dir.file("b.zev"), dir.file("a.zev")};
     },
     "Triggered recordings overlap in time: %1 and %0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zevatest::TempDir dir;
    std::string output;
    const std::vector<std::string> paths = c.setUp(dir, output);
    // Owns the opened files, while inputs holds plain pointers to them. The objects are on the
    // heap, so growth of this vector does not move them. Being declared after dir, they are
    // destroyed before it.
    std::vector<std::unique_ptr<CZEVAStreamFile>> opened;
    std::vector<CZEVAStreamFile*> inputs;
    std::vector<std::vector<unsigned char>> before;
    for (const std::string& p : paths) {
      opened.push_back(std::make_unique<CZEVAStreamFile>());
      ASSERT_EQ(opened.back()->OpenFile(p.c_str()), 0);
      inputs.push_back(opened.back().get());
      before.push_back(zevatest::readFile(p));
    }
    // Taken after setUp has made the files and before the merge. If the output is an input or a
    // link to one, this reads the same bytes as that input.
    const std::vector<unsigned char> outputBefore = zevatest::readFile(output);
    const std::vector<std::string> namesBefore = namesIn(dir.path());

    CZEVAStreamFile out;
    // EXPECT rather than ASSERT, so the checks for damaged files still run if the merge is wrongly
    // accepted.
    EXPECT_EQ(mergeInto(out, inputs, output), 1);
    std::string expected = c.message;
    for (int k = 0; k < 2; ++k) {
      const std::string mark = "%" + std::to_string(k);
      const std::size_t at = expected.find(mark);
      // The second path is read only if the message contains %1. The link case has one input and
      // uses only %0, so for k = 1 nothing is found and paths[1] is not touched.
      if (at != std::string::npos) expected.replace(at, 2, paths[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(lastMergeError(), expected);
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(zevatest::readFile(paths[i]), before[i]) << paths[i];
    EXPECT_EQ(zevatest::readFile(output), outputBefore);
    EXPECT_EQ(namesIn(dir.path()), namesBefore);
  }
}

// The boundary of the overlap check: a start equal to the previous end counts as following, not as
// overlapping.
TEST(MergeSafety, TriggeredRecordingsThatFollowEachOtherStillMerge) {
  zevatest::TempDir dir;
  zw::Synth a(smallRecording(kStartA, true));
  zw::Synth b(smallRecording(a.sweeps().back().to, true));  // starts where the first one stops
  Input ia = writeAndOpen(dir, "a.zev", a);
  Input ib = writeAndOpen(dir, "b.zev", b);
  ASSERT_TRUE(ia.ok && ib.ok);
  CZEVAStreamFile out;
  ASSERT_EQ(mergeInto(out, {ia.file.get(), ib.file.get()}, dir.file("m.zev")), 0) << lastMergeError();
}

TEST(MergeSafety, ACanceledMergeKeepsTheOldOutputAndLeavesNoTemporaryFile) {
  zevatest::TempDir dir;
  zw::Synth a(smallRecording(kStartA));
  Input ia = writeAndOpen(dir, "a.zev", a);
  ASSERT_TRUE(ia.ok);
  const std::string output = dir.write("merged.zev", {'o', 'l', 'd'});
  const std::vector<std::string> namesBefore = namesIn(dir.path());
  ReportScope scope;
  // The callback has no argument for user data, so the stopping point is set through scope, which
  // must exist before the merge starts and until it ends.
  scope.reports.stopAt = "Generating index";  // the data has been written by then
  CZEVAStreamFile out;
  EXPECT_EQ(mergeInto(out, {ia.file.get()}, output, recordReport), 1);
  EXPECT_EQ(lastMergeError(), "Merging canceled.");
  EXPECT_EQ(zevatest::readFile(output), (std::vector<unsigned char>{'o', 'l', 'd'}));
  EXPECT_EQ(namesIn(dir.path()), namesBefore);
}

TEST(MergeSafety, TheMergedIndexNamesTheFinalFileAndALinkStays) {
#if defined(_WIN32)
  // Ends the test at run time only; the code below is still compiled on Windows.
  GTEST_SKIP() << "Wine makes no symbolic links (Windows lets few users make them)";
#endif
  zevatest::TempDir dir;
  zw::Synth a(smallRecording(kStartA));
  Input ia = writeAndOpen(dir, "a.zev", a);
  ASSERT_TRUE(ia.ok);
  const std::string target = dir.write("target.zev", {'o', 'l', 'd'});
  const std::string link = dir.file("link.zev");
  std::filesystem::create_symlink("target.zev", std::filesystem::u8path(link));
  CZEVAStreamFile out;
  ASSERT_EQ(mergeInto(out, {ia.file.get()}, link), 0) << lastMergeError();
  // read_symlink returns the stored text, so it must be the relative name given above. It throws
  // if the merge has replaced the link with a regular file.
  EXPECT_EQ(std::filesystem::read_symlink(std::filesystem::u8path(link)).generic_u8string(), "target.zev")
      << "the link is kept";
  CZEVAStreamFile m;
  // Opened by the real name, not through the link, to show that the merged data reached the
  // target.
  ASSERT_EQ(m.OpenFile(target.c_str()), 0);
  ASSERT_EQ(m.GetWithIndex(), 1);
  // strnlen stops at the size of the field, so a name that fills it without a closing zero is not
  // read past its end. The expected text is the path of the target, neither the link nor a
  // temporary name.
  EXPECT_EQ(
      std::string(m.GetIndex()->m_szFileName, strnlen(m.GetIndex()->m_szFileName, sizeof m.GetIndex()->m_szFileName)),
      target);
}

}  // namespace
