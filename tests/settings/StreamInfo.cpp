// The info objects of whole data files: each stream's private block, read by the reader of
// its data type through CZEVAStream::GetInfo.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "Recording.h"
#include "SettingsBlocks.h"
#include "TempDir.h"
#include "settings/SettingsDescription.h"
#include "stream/ZEVAInfoAverage.h"
#include "stream/ZEVAInfoBurstParameter.h"
#include "stream/ZEVAInfoChannelTool.h"
#include "stream/ZEVAInfoFilter.h"
#include "stream/ZEVAInfoParam.h"
#include "stream/ZEVAInfoSpike.h"
#include "stream/ZEVAInfoSpikeParameter.h"
#include "stream/ZEVAInfoTrigger.h"
#include "stream/ZEVAStream.h"
#include "stream/ZEVAStreamFile.h"

using zevawriter::Bytes;

namespace {
// One stream as a test wants it in the file. The data type selects the reader behind GetInfo, the
// header version must be the one the block was built for, and the block holds the raw bytes from
// the tag on. An empty block gives a stream without settings.
struct StreamDesc {
  std::string dataType;
  std::uint16_t headerVersion;
  Bytes block;
};

// Turns a description into a writer stream. The one-based n supplies the name suffix, the stream
// number and the buffer ID, so streams of the same data type stay distinct.
zevawriter::Stream describe(const StreamDesc& s, int n) {
  zevawriter::Stream st;
  st.dataType = s.dataType;
  st.headerVersion = s.headerVersion;
  st.name = s.dataType + " " + std::to_string(n);
  st.number = static_cast<std::int16_t>(n);
  char id[16];
  // Four letters and four hex digits give an ID of exactly 8 characters for n up to 65535: n = 26
  // becomes strm001a. Large n do occur, because the cut-block test writes one stream per prefix
  // length.
  std::snprintf(id, sizeof id, "strm%04x", n);
  st.bufferId = id;
  st.adBits = 16;
  st.adZero = 32768;
  st.unitsPerAD = 0.000000059604644775;
  st.privateBlock = s.block;
  return st;
}

// Writes a data file with the given streams and opens it.
class InfoFile {
 public:
  // Builds, writes and opens the file in one go. A version word carries the major number in its
  // upper 16 bits, so the default means 3 with 6 in the lower half. gtest's fatal assertions
  // cannot be used in a constructor, so the open result is kept and each test has to assert on
  // result() before it touches a stream.
  explicit InfoFile(const std::vector<StreamDesc>& descs, std::uint32_t softwareMajor = (3u << 16) | 6u,
                    std::uint32_t softwareMinor = 0) {
    zevawriter::Recording r;
    r.header.softwareVersionMajor = softwareMajor;
    r.header.softwareVersionMinor = softwareMinor;
    // Stream i gets number i + 1, while stream(i) counts from zero: the first description is
    // stream(0) with number 1.
    for (std::size_t i = 0; i < descs.size(); ++i) r.addStream(describe(descs[i], static_cast<int>(i + 1)));
    const std::string path = m_dir.write("settings.zev", r.build());
    m_result = m_file.OpenFile(path.c_str());
  }
  int result() const { return m_result; }
  // The tests never delete the returned stream, unlike the info objects they get from it.
  CZEVAStream* stream(long i) { return m_file.GetStream(i); }
  CZEVAStreamFile& file() { return m_file; }

 private:
  // Members are destroyed in reverse order, so the stream file goes before the directory object
  // whose file it has open. Keep the directory first.
  zevatest::TempDir m_dir;
  CZEVAStreamFile m_file;
  int m_result;
};

// Copies the first n bytes. n must not exceed the writer's size, since the end iterator is not
// checked; n = 0 gives an empty block.
Bytes cut(const zevawriter::ByteWriter& w, std::size_t n) { return Bytes(w.bytes().begin(), w.bytes().begin() + n); }

// Switches on choices 0, 2 and 8 and gives them the positions 0, 1 and 2. The gaps between the
// choices tell a choice number from a position: choice 2 has to come back with position 1.
zevawriter::AnalyzerSettings analyzer() {
  zevawriter::AnalyzerSettings s;
  s.choices[0] = s.choices[2] = s.choices[8] = 1;
  s.positions[0] = 0;
  s.positions[2] = 1;
  s.positions[8] = 2;
  return s;
}
// Slot 7 of the fixed words is the channel, which GetChannel returns as 5. The parameter fields
// set here reach the file only when triggerBlock is called with true.
zevawriter::TriggerSettingsRecord trigger() {
  zevawriter::TriggerSettingsRecord t;
  t.fixed[7] = 5;
  t.parameterTrigger = 1;
  t.parameter = "Max";
  t.trialSynchronization = 1;
  return t;
}
// One channel with one unit. The 0.5f is the value the tests read back as the unit's window time.
zevawriter::SpikeSettings spikes() {
  zevawriter::SpikeSettings s;
  zevawriter::SpikeChannel c;
  c.hwid = 3;
  c.units = {{3, 1, -1, 1, 0.5f, 255, 255}};
  s.channels = {c};
  return s;
}
// Shared by the spike and the burst parameter blocks. Only the first parameter is named here; the
// "Rate" expected at index 1 does not come from this function. The two unit flags differ so that
// an index off by one is noticed.
zevawriter::ParamAnalyzerSettings paramAnalyzer() {
  zevawriter::ParamAnalyzerSettings s;
  zevawriter::AnalyzerParamRecord r;
  r.name = "ISI2";
  r.unitKind = 3;
  s.params = {r};
  s.unitFlags = {0, 1};
  s.inputBufferName = "spks0001";
  return s;
}
zevawriter::FilterSettings filter() {
  zevawriter::FilterSettings f;
  // The fraction shows how the cutoff becomes an integer: 300.7 is expected as 300, where rounding
  // would give 301.
  f.paramValues = {300.7f};
  return f;
}
zevawriter::EvokedSettings evoked() {
  zevawriter::EvokedSettings e;
  e.maxCount = 5;
  e.windowText = "w";
  e.startTime = 0.25f;
  return e;
}
zevawriter::ChannelToolSettings chat() {
  zevawriter::ChannelToolSettings c;
  c.inputBufferName = "elec0001";
  c.refChannelName = "E12";
  return c;
}

// Every kind of stream with a whole block, in this order.
std::vector<StreamDesc> allKinds() {
  // The position in this list is the stream index used throughout the tests below, so a new kind
  // belongs at the end. Each header version appears twice, in the description and in the builder
  // call, and both must agree. The trigger block is written with its parameter fields, which fits
  // the default software major version 3 of InfoFile.
  return {{"params", 5, zevawriter::analyzerBlock(analyzer(), 5).bytes()},
          {"trigger", 6, zevawriter::triggerBlock(trigger(), 6, true).bytes()},
          {"chat", 1, zevawriter::channelToolBlock(chat()).bytes()},
          {"filter", 3, zevawriter::filterBlock(filter(), 3).bytes()},
          {"spikes", 7, zevawriter::spikeBlock(spikes(), 7).bytes()},
          {"average", 1, zevawriter::evokedBlock(evoked()).bytes()},
          {"spkparam", 1, zevawriter::spikeParameterBlock(paramAnalyzer()).bytes()},
          {"bstparam", 1, zevawriter::burstParameterBlock(paramAnalyzer()).bytes()}};
}
}  // namespace

// Checks for each kind that GetInfo picks the right reader and that values set in the sample
// settings arrive. The static_cast has no run-time check, so the class named for each index must
// follow the order of allKinds().
TEST(StreamInfo, EachDataTypeGivesItsInfoClass) {
  InfoFile f(allKinds());
  ASSERT_EQ(f.result(), 0);

  // The caller owns what GetInfo returns, hence the unique_ptr of the concrete class.
  std::unique_ptr<CZEVAInfoParam> param(static_cast<CZEVAInfoParam*>(f.stream(0)->GetInfo()));
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->MinPos(), 0);
  EXPECT_EQ(param->TMinPos(), 1);
  EXPECT_EQ(param->NumberPos(), 2);
  EXPECT_EQ(param->m_wChannelSize, 14);
  // Ranges from the stream's A/D format: 16 bits around 32768 at 0.0596 uV per step.
  EXPECT_FLOAT_EQ(param->m_arrParams[0].m_fRangeMin, -2000.0f);
  // 32768 steps of about 0.0596 uV come to about 1953 uV, so the expected limit of 2000 is not the
  // bare product of the A/D values.
  EXPECT_FLOAT_EQ(param->m_arrParams[0].m_fRangeMax, 2000.0f);

  std::unique_ptr<CZEVAInfoTrigger> trg(static_cast<CZEVAInfoTrigger*>(f.stream(1)->GetInfo()));
  ASSERT_NE(trg, nullptr);
  EXPECT_EQ(trg->GetChannel(), 5);
  EXPECT_EQ(trg->IsParameterTrigger(), 1);  // the file's software major version is 3
  EXPECT_STREQ(trg->GetParameter(), "Max");
  EXPECT_EQ(trg->TrialSynchronization(), 1);

  std::unique_ptr<CZEVAInfoChannelTool> cht(static_cast<CZEVAInfoChannelTool*>(f.stream(2)->GetInfo()));
  ASSERT_NE(cht, nullptr);
  EXPECT_EQ(cht->RefChannelName(), "E12");

  std::unique_ptr<CZEVAInfoFilter> flt(static_cast<CZEVAInfoFilter*>(f.stream(3)->GetInfo()));
  ASSERT_NE(flt, nullptr);
  EXPECT_EQ(flt->GetCutoff(), 300);
  EXPECT_EQ(flt->GetFilterType(), 2);

  std::unique_ptr<CZEVAInfoSpike> spk(static_cast<CZEVAInfoSpike*>(f.stream(4)->GetInfo()));
  ASSERT_NE(spk, nullptr);
  EXPECT_EQ(spk->GetPreTrigger_us(), 1000);
  EXPECT_FLOAT_EQ(spk->GetSpikeUnitWndTime(3, 1), 0.5f);

  std::unique_ptr<CZEVAInfoAverage> avg(static_cast<CZEVAInfoAverage*>(f.stream(5)->GetInfo()));
  ASSERT_NE(avg, nullptr);
  EXPECT_EQ(avg->GetMaxTimeWindowCount(), 5);
  EXPECT_FLOAT_EQ(avg->GetTimeWindowStartTime(), 0.25f);

  std::unique_ptr<CZEVAInfoSpikeParameter> spp(static_cast<CZEVAInfoSpikeParameter*>(f.stream(6)->GetInfo()));
  ASSERT_NE(spp, nullptr);
  EXPECT_STREQ(spp->ParameterName(0), "ISI2");
  EXPECT_STREQ(spp->ParameterName(1), "Rate");
  EXPECT_EQ(spp->UnitSelected(1), 1);

  std::unique_ptr<CZEVAInfoBurstParameter> bsp(static_cast<CZEVAInfoBurstParameter*>(f.stream(7)->GetInfo()));
  ASSERT_NE(bsp, nullptr);
  EXPECT_STREQ(bsp->InputBufferName(), "spks0001");
  // This value is not set by paramAnalyzer(); it comes from the defaults behind the burst block
  // and has to follow them if they change.
  EXPECT_EQ(bsp->m_BurstAnalyzerProperty.m_arrBurstCriteria[3], 20000);

  // Info objects are plain values: they outlive the file.
  f.file().CloseFile();
  // One number and one text are read after closing, because a text pointer into the stream's
  // private block would dangle here while a copied number would not.
  EXPECT_EQ(flt->GetCutoff(), 300);
  EXPECT_STREQ(trg->GetParameter(), "Max");
}

// Each result goes into its own unique_ptr, so an object cached and handed out twice would not
// only fail the pointer comparison but also be deleted twice.
TEST(StreamInfo, EveryCallBuildsANewObject) {
  InfoFile f(allKinds());
  ASSERT_EQ(f.result(), 0);
  std::unique_ptr<CZEVAInfoFilter> a(static_cast<CZEVAInfoFilter*>(f.stream(3)->GetInfo()));
  std::unique_ptr<CZEVAInfoFilter> b(static_cast<CZEVAInfoFilter*>(f.stream(3)->GetInfo()));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->GetFilterName(), b->GetFilterName());
  EXPECT_EQ(a->GetLowerCutoff(), b->GetLowerCutoff());
  std::unique_ptr<CZEVAInfoParam> p(static_cast<CZEVAInfoParam*>(f.stream(0)->GetInfo()));
  std::unique_ptr<CZEVAInfoParam> q(static_cast<CZEVAInfoParam*>(f.stream(0)->GetInfo()));
  ASSERT_NE(p, nullptr);
  ASSERT_NE(q, nullptr);
  EXPECT_NE(p.get(), q.get());
  for (int i = 0; i < AN_NCHOICES; ++i) EXPECT_EQ(p->m_arrPos[i], q->m_arrPos[i]);
}

TEST(StreamInfo, StreamsWithoutSettingsWrongTagsAndUnknownTypesGiveNull) {
  // Starts with a readable 8-character tag, so the analog and digital streams are refused for
  // their data type and not for lack of a tag.
  const Bytes bytes = {'P', 'A', 'R', 'A', 'M', 'F', 'L', 'T', 1, 2, 3, 4};
  // Each entry has its own reason for null: data types without settings, a block carrying another
  // kind's tag, an unknown type with a whole block, an empty block, a type name in the wrong case,
  // and 7 bytes, one short of a tag.
  InfoFile f({{"analog", 1, bytes},
              {"digital", 1, bytes},
              {"filter", 3, zevawriter::triggerBlock(trigger(), 3, false).bytes()},
              {"params", 5, zevawriter::filterBlock(filter(), 3).bytes()},
              {"images", 1, zevawriter::filterBlock(filter(), 3).bytes()},
              {"trigger", 6, {}},
              {"Filter", 3, zevawriter::filterBlock(filter(), 3).bytes()},
              {"chat", 1, {'P', 'A', 'R', 'A', 'M', 'C', 'H'}}});
  ASSERT_EQ(f.result(), 0);
  // The bound is the number of descriptions above and must grow with them.
  for (long i = 0; i < 8; ++i) EXPECT_EQ(f.stream(i)->GetInfo(), nullptr) << f.stream(i)->GetDataType();
}

namespace {
// Deletes an info object through the class of its data type.
void release(const std::string& type, void* info) {
  // Deleting through a void pointer is undefined, so the type name restores the class first. At
  // most one name matches, null is harmless to delete, and a type missing from this list would
  // leak.
  if (type == "params") delete static_cast<CZEVAInfoParam*>(info);
  if (type == "trigger") delete static_cast<CZEVAInfoTrigger*>(info);
  if (type == "chat") delete static_cast<CZEVAInfoChannelTool*>(info);
  if (type == "filter") delete static_cast<CZEVAInfoFilter*>(info);
  if (type == "spikes") delete static_cast<CZEVAInfoSpike*>(info);
  if (type == "average") delete static_cast<CZEVAInfoAverage*>(info);
  if (type == "spkparam") delete static_cast<CZEVAInfoSpikeParameter*>(info);
  if (type == "bstparam") delete static_cast<CZEVAInfoBurstParameter*>(info);
}
}  // namespace

// One file per module kind, whose streams carry every prefix of a whole block: none of them
// yields an info object, and none is read past its end (the sanitizer build checks this).
// The one exception is an analyzer block that ends right after the length of its input
// buffer name, which early software wrote and which is whole.
TEST(StreamInfo, BlocksCutShortGiveNull) {
  // Length at which a shortened analyzer block counts as whole. It is built from the same settings
  // as the "params" entry, so the number can be compared with cut lengths of that block.
  const std::size_t analyzerWholeAt = zevawriter::analyzerBlockEndingAtNameLength(analyzer(), 8).size();
  for (const StreamDesc& kind : allKinds()) {
    SCOPED_TRACE(kind.dataType);
    zevawriter::ByteWriter whole;
    whole.raw(kind.block.data(), kind.block.size());
    std::vector<StreamDesc> cuts;
    // Stream n holds exactly the first n bytes, so index and cut length are the same number. With
    // the whole block added after the loop, a block of 12 bytes would give 13 streams, 0 to 12.
    for (std::size_t n = 0; n < whole.size(); ++n) cuts.push_back({kind.dataType, kind.headerVersion, cut(whole, n)});
    cuts.push_back(kind);
    InfoFile f(cuts);
    ASSERT_EQ(f.result(), 0);
    // Makes sure every prefix became a stream before the loop below uses lengths as indices.
    ASSERT_EQ(f.file().GetStreamCount(), static_cast<long>(cuts.size()));
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      void* info = f.stream(static_cast<long>(n))->GetInfo();
      const bool isWhole = n == kind.block.size() || (kind.dataType == "params" && n == analyzerWholeAt);
      EXPECT_EQ(info != nullptr, isWhole) << "cut to " << n << " bytes";
      // Runs for unexpected objects too, so a failed expectation does not add a leak report.
      release(kind.dataType, info);
    }
  }
}

TEST(StreamInfo, TriggerFieldsFollowTheOpenedFilesSoftwareVersion) {
  {
    // Written by major version 2: no parameter-trigger fields although the header version is 5.
    InfoFile f({{"trigger", 5, zevawriter::triggerBlock(trigger(), 5, false).bytes()}}, 2u << 16);
    ASSERT_EQ(f.result(), 0);
    // The block really lacks the fields. A reader that went by header version 5 alone would look
    // for them past the end, so a non-null result shows that the software version was consulted.
    std::unique_ptr<CZEVAInfoTrigger> t(static_cast<CZEVAInfoTrigger*>(f.stream(0)->GetInfo()));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->IsParameterTrigger(), 0);
    EXPECT_STREQ(t->GetParameter(), "");
  }
  {
    // A file whose version words are both 0 still has readable trigger settings.
    InfoFile f({{"trigger", 4, zevawriter::triggerBlock(trigger(), 4, false).bytes()}}, 0, 0);
    ASSERT_EQ(f.result(), 0);
    std::unique_ptr<CZEVAInfoTrigger> t(static_cast<CZEVAInfoTrigger*>(f.stream(0)->GetInfo()));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetChannel(), 5);
  }
}

// Each stream decodes its trigger settings by the version of its own file, whichever file was
// opened last in the process (the version globals tell that one).
TEST(StreamInfo, TriggerFieldsFollowTheirOwnFileWhenSeveralAreOpen) {
  // The two blocks differ only in the parameter fields, and the file without them is opened last.
  // Decoding by the globals would therefore treat the first file as major version 2 and lose its
  // fields.
  InfoFile withFields({{"trigger", 5, zevawriter::triggerBlock(trigger(), 5, true).bytes()}}, 3u << 16);
  InfoFile without({{"trigger", 5, zevawriter::triggerBlock(trigger(), 5, false).bytes()}}, 2u << 16);
  ASSERT_EQ(withFields.result(), 0);
  ASSERT_EQ(without.result(), 0);
  EXPECT_EQ(lSoftwareVersionMajor, 2L << 16) << "the file opened last";
  // The second round shows that decoding one file's stream leaves nothing behind that changes how
  // the other is decoded.
  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<CZEVAInfoTrigger> a(static_cast<CZEVAInfoTrigger*>(withFields.stream(0)->GetInfo()));
    std::unique_ptr<CZEVAInfoTrigger> b(static_cast<CZEVAInfoTrigger*>(without.stream(0)->GetInfo()));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->IsParameterTrigger(), 1);
    EXPECT_STREQ(a->GetParameter(), trigger().parameter.c_str());
    EXPECT_EQ(b->IsParameterTrigger(), 0);
    EXPECT_STREQ(b->GetParameter(), "");
  }
}

namespace {
// The value at a path of member names and list indices ("channels/0/units/0/window_time").
const zeva::SettingsValue* at(const zeva::SettingsValue& root, const std::string& path) {
  const zeva::SettingsValue* v = &root;
  std::size_t from = 0;
  // Ends when a step finds nothing or when from has passed the end. For "positions/tmin", 14
  // characters long, the slashes are taken at 9 and 14, so from runs 0, 10, 15 and the loop stops.
  // An empty path still looks up one empty name.
  while (v && from <= path.size()) {
    // Without a further slash, find returns npos; min turns that into the path's end so that the
    // last step is cut out like the others.
    const std::size_t slash = std::min(path.find('/', from), path.size());
    const std::string step = path.substr(from, slash - from);
    if (v->type == zeva::SettingsValue::Type::List) {
      // A list step must be a number, as stoul throws otherwise. An index beyond the list gives
      // null, which the caller asserts on.
      const std::size_t i = std::stoul(step);
      v = i < v->children.size() ? &v->children[i] : nullptr;
    } else {
      v = v->find(step);
    }
    from = slash + 1;
  }
  return v;
}
}  // namespace

// The settings tree gives what the info object of each module kind holds, with the type of
// each value kept (integers, reals, flags, texts), and nothing for streams without settings.
TEST(SettingsDescription, EachModuleKindAsOneTree) {
  using Type = zeva::SettingsValue::Type;
  InfoFile f(allKinds());
  ASSERT_EQ(f.result(), 0);
  // The number serves integers, reals and flags (nonzero is true); the text is set for Text
  // entries only. The stream index follows allKinds().
  const struct {
    long stream;
    const char* path;
    Type type;
    double number;
    const char* text;
  } cases[] = {
      {0, "channel_size_bytes", Type::Integer, 14, nullptr},
      {0, "positions/tmin", Type::Integer, 1, nullptr},
      {0, "parameters/0/range_min", Type::Real, -2000, nullptr},
      {0, "parameters/2/position", Type::Integer, 1, nullptr},
      {1, "channel", Type::Integer, 5, nullptr},
      {1, "parameter_trigger", Type::Bool, 1, nullptr},
      {1, "parameter", Type::Text, 0, "Max"},
      {2, "reference_channel_name", Type::Text, 0, "E12"},
      {2, "input_buffer_name", Type::Text, 0, "elec0001"},
      {3, "lower_cutoff_hz", Type::Integer, 300, nullptr},
      {3, "filter_type", Type::Integer, 2, nullptr},
      {4, "pre_trigger_us", Type::Integer, 1000, nullptr},
      {4, "channels/0/hwid", Type::Integer, 3, nullptr},
      {4, "channels/0/units/0/window_time", Type::Real, 0.5, nullptr},
      {5, "max_time_window_count", Type::Integer, 5, nullptr},
      {5, "time_window_start", Type::Real, 0.25, nullptr},
      {5, "time_window/text1", Type::Text, 0, "w"},
      {6, "parameters/0/name", Type::Text, 0, "ISI2"},
      {6, "parameters/1/name", Type::Text, 0, "Rate"},
      {6, "units_selected/1", Type::Bool, 1, nullptr},
      {7, "input_buffer_name", Type::Text, 0, "spks0001"},
      {7, "burst_criteria/3", Type::Integer, 20000, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(f.stream(c.stream)->GetDataType()) + " " + c.path);
    zeva::SettingsValue root;
    ASSERT_TRUE(zeva::describeSettings(*f.stream(c.stream), root));
    ASSERT_EQ(root.type, Type::Group);
    const zeva::SettingsValue* v = at(root, c.path);
    ASSERT_NE(v, nullptr);
    // Has to be fatal: the switch below reads the member that belongs to the expected type, which
    // says nothing if the value has another one.
    ASSERT_EQ(v->type, c.type);
    switch (c.type) {
      case Type::Integer: EXPECT_EQ(v->integer, static_cast<long long>(c.number)); break;
      case Type::Real: EXPECT_FLOAT_EQ(static_cast<float>(v->real), static_cast<float>(c.number)); break;
      case Type::Bool: EXPECT_EQ(v->boolean, c.number != 0); break;
      case Type::Text: EXPECT_EQ(v->text, c.text); break;
      // A case of a type without a comparison fails here instead of passing unchecked.
      default: FAIL() << "no expected value for this type";
    }
  }

  const Bytes bytes = {'P', 'A', 'R', 'A', 'M', 'F', 'L', 'T', 1, 2, 3, 4};
  InfoFile none({{"analog", 1, bytes}, {"trigger", 6, {}}, {"images", 1, bytes}});
  ASSERT_EQ(none.result(), 0);
  for (long i = 0; i < 3; ++i) {
    zeva::SettingsValue v;
    // Starts from a wrong type on purpose, so that the Null expected below proves that a failed
    // call resets its output.
    v.type = Type::List;
    EXPECT_FALSE(zeva::describeSettings(*none.stream(i), v));
    EXPECT_EQ(v.type, Type::Null);
    EXPECT_TRUE(v.children.empty());
  }
}
