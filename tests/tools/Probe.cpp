// The probe document of a recording against the layout's own records: one contact per
// electrode record with its position, shape, id and the slot of the channel that recorded it;
// and zeva layout --probe writes exactly that document.
#include <algorithm>
#include "LayoutBlocks.h"
#include "ToolRunner.h"

#include <set>

using namespace zevatest;
using nlohmann::json;

namespace {

json parse(const std::string& text) {
  try {
    return json::parse(text);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "no JSON document: " << e.what() << "\n" << text.substr(0, 400);
    return json();
  }
}

// Checks the document's structure and every contact against the layout records (electrodes
// in hardware id order) and the stream's channels.
void expectProbeOf(const json& d, const CKXLayout& layout, CZEVAStream* stream, bool decoratedIds) {
  ASSERT_TRUE(d.is_object());
  // The format family and its version (the exact text is the checked example output).
  EXPECT_EQ(d.size(), 3u);
  EXPECT_EQ(std::count(d.begin(), d.end(), json("probeinterface")), 1);
  ASSERT_TRUE(d["version"].is_string());
  EXPECT_FALSE(d["version"].get<std::string>().empty());
  ASSERT_EQ(d["probes"].size(), 1u);
  const json& p = d["probes"][0];
  EXPECT_EQ(p["ndim"], 2);
  EXPECT_EQ(p["si_units"], "um");
  std::vector<CKXLayout::CChannelLayout> electrodes;
  for (int h = 0; h < layout.GetCount(); ++h)
    if (layout.m_ChannelList[static_cast<std::size_t>(h)].m_SubType == MeaSubTypeElectrode)
      electrodes.push_back(layout.m_ChannelList[static_cast<std::size_t>(h)]);
  const std::size_t n = electrodes.size();
  for (const char* key : {"contact_positions", "contact_plane_axes", "contact_shapes", "contact_shape_params",
                          "contact_ids", "shank_ids", "device_channel_indices"}) {
    ASSERT_TRUE(p[key].is_array()) << key;
    ASSERT_EQ(p[key].size(), n) << key;
  }
  ASSERT_EQ(p["contact_annotations"]["hardware_id"].size(), n);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < n; ++i) {
    const CKXLayout::CChannelLayout& r = electrodes[i];
    SCOPED_TRACE(r.m_szName);
    EXPECT_EQ(p["contact_annotations"]["hardware_id"][i], r.m_iHWID);
    EXPECT_EQ(p["contact_annotations"]["mea_number"][i], r.m_iMeaNumber);
    EXPECT_EQ(p["contact_positions"][i], json::array({r.m_iPosX, r.m_iPosY}));
    EXPECT_EQ(p["contact_plane_axes"][i], json::parse("[[1, 0], [0, 1]]"));
    if (r.m_iExtendX == r.m_iExtendY) {
      EXPECT_EQ(p["contact_shapes"][i], "circle");
      EXPECT_DOUBLE_EQ(p["contact_shape_params"][i]["radius"].get<double>(), r.m_iExtendX / 2.0);
    } else {
      EXPECT_EQ(p["contact_shapes"][i], "rect");
      EXPECT_EQ(p["contact_shape_params"][i]["width"], r.m_iExtendX);
      EXPECT_EQ(p["contact_shape_params"][i]["height"], r.m_iExtendY);
    }
    const std::string id = p["contact_ids"][i];
    EXPECT_EQ(id, decoratedIds ? r.m_szDecoratedName : r.m_szName);
    ids.insert(id);
    // The device channel index is the slot whose channel carries the contact's hardware id.
    const long slot = p["device_channel_indices"][i];
    long want = -1;
    for (long c = 0; stream && c < stream->GetChannelCount() && want < 0; ++c)
      if (stream->GetChannel(static_cast<short>(c))->GetHWID() == r.m_iHWID) want = c;
    EXPECT_EQ(slot, want);
  }
  EXPECT_EQ(ids.size(), n);  // contact ids are unique
}

TEST(Probe, SixtyElectrodesJoinTheirChannelsAndTheToolWritesTheSameDocument) {
  REQUIRE_TOOL();
  TempDir dir;
  zevawriter::SynthOptions o;
  o.withDigital = true;
  o.durationSeconds(0.1);
  for (int version : {11, 0}) {  // the layout of the channels in the file; the built-in one
    SCOPED_TRACE(version);
    o.headerVersion = version;
    const std::string path = writeSynth(dir, "p" + std::to_string(version) + ".zev", zevawriter::Synth(o));
    CZEVAStreamFile f;
    ASSERT_EQ(f.OpenFile(path.c_str()), 0);
    ASSERT_EQ(zeva::electrodeStreamOf(f), 0);
    const std::string doc = zeva::probeDocument(f);
    const json d = parse(doc);
    expectProbeOf(d, *f.GetLayout(), f.GetStream(0), false);
    // Every contact was recorded: its channel has the contact's name.
    const json& p = d["probes"][0];
    ASSERT_EQ(p["contact_ids"].size(), 60u);
    for (std::size_t i = 0; i < 60; ++i)
      EXPECT_EQ(p["contact_ids"][i],
                f.GetStream(0)->GetChannel(p["device_channel_indices"][i].get<short>())->GetName());
    EXPECT_EQ(p["contact_ids"][0], "47");
    EXPECT_EQ(p["contact_positions"][0], json::array({3000, 6000}));

    const ToolResult r = runTool(dir, {"layout", path, "--probe", "probe.json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(dir.file("probe.json")), doc);
    f.CloseFile();
  }
}

TEST(Probe, RepeatedNamesShapesTextsAndUnrecordedElectrodes) {
  TempDir dir;
  {
    // Two arrays on the built-in 128-channel layout carry the same names: ids are decorated.
    zevawriter::SynthOptions o;
    o.electrodeChannels = 120;
    o.analogChannels = 0;
    o.durationSeconds(0.05);
    zevawriter::Synth synth(o);
    synth.description().header.sourceType = 2;
    synth.description().header.totalChannels = 128;
    synth.description().layoutChunk.clear();
    const std::string path = writeSynth(dir, "dual.zev", synth);
    CZEVAStreamFile f;
    ASSERT_EQ(f.OpenFile(path.c_str()), 0);
    const json d = parse(zeva::probeDocument(f));
    expectProbeOf(d, *f.GetLayout(), f.GetStream(0), true);
    EXPECT_EQ(d["probes"][0]["contact_ids"][60], "47B");
    f.CloseFile();
  }
  {
    // A configured layout: a rectangular electrode, a circle of odd extent, a name that JSON
    // must escape, a Latin-1 name, and an electrode no channel recorded.
    zevawriter::SynthOptions o;
    o.electrodeChannels = 3;
    o.analogChannels = 0;
    o.withSpikes = false;
    o.durationSeconds(0.05);
    zevawriter::Synth synth(o);
    zevawriter::LayoutChunk chunk;
    chunk.total = chunk.electrodes = 4;
    const char* names[] = {"E1", "say \"E2\"\\",
                           "E\xe9"
                           "3",
                           "spare"};
    for (int i = 0; i < 4; ++i) {
      zevawriter::LayoutRecord r;
      r.hwid = i;
      r.subType = 0;
      r.name = r.decoratedName = names[i];
      r.meaNumber = 0;
      r.posX = 100 * i;
      r.posY = -50;
      r.extendX = i == 0 ? 30 : 25;
      r.extendY = i == 0 ? 20 : 25;
      chunk.records.push_back(r);
    }
    synth.description().layoutChunk = zevawriter::layoutChunk(chunk).bytes();
    const std::string path = writeSynth(dir, "configured.zev", synth);
    CZEVAStreamFile f;
    ASSERT_EQ(f.OpenFile(path.c_str()), 0);
    const json d = parse(zeva::probeDocument(f));
    const json& p = d["probes"][0];
    ASSERT_EQ(p["contact_ids"].size(), 4u);
    EXPECT_EQ(p["contact_ids"][1], "say \"E2\"\\");
    EXPECT_EQ(p["contact_ids"][2],
              "E\xc3\xa9"
              "3");
    EXPECT_EQ(p["contact_shapes"][0], "rect");
    EXPECT_EQ(p["contact_shape_params"][1]["radius"], 12.5);
    EXPECT_EQ(p["device_channel_indices"], json::array({0, 1, 2, -1}));
    EXPECT_EQ(p["contact_positions"][3], json::array({300, -50}));
    f.CloseFile();
  }
  // No layout: a probe without contacts, still a valid document.
  const json empty = parse(zeva::probeDocument(CKXLayout(), nullptr));
  EXPECT_EQ(empty["probes"][0]["contact_ids"], json::array());
}

}  // namespace
