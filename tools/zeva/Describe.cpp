#include "Describe.h"

#include <cmath>
#include <set>

namespace zevatool {

std::string utf8(const std::string& s) {
  // Validate as UTF-8.
  bool valid = true;
  for (std::size_t i = 0; i < s.size() && valid;) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) valid = false;
    for (std::size_t k = 1; valid && k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) valid = false;
    i += n ? n : 1;
  }
  if (valid) return s;
  std::string out;
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

namespace {

std::string unitSign(int sign) {
  const char c = static_cast<char>(sign);
  if (c == '\0' || c == ' ') return "";
  return utf8(std::string(1, c));
}

// NaN and infinities as null, so that the JSON stays valid.
json num(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// The library's settings tree as JSON: groups as objects (members in their order), lists as
// arrays, texts as UTF-8.
json settingsValueJson(const zeva::SettingsValue& v) {
  using Type = zeva::SettingsValue::Type;
  switch (v.type) {
    case Type::Null: return nullptr;
    case Type::Bool: return v.boolean;
    case Type::Integer: return v.integer;
    case Type::Real: return num(v.real);
    case Type::Text: return utf8(v.text);
    case Type::Group: {
      json members = json::object();
      for (const zeva::SettingsValue& c : v.children) members[c.name] = settingsValueJson(c);
      return members;
    }
    case Type::List: {
      json entries = json::array();
      for (const zeva::SettingsValue& c : v.children) entries.push_back(settingsValueJson(c));
      return entries;
    }
  }
  return nullptr;
}

const char* sourceName(int type) {
  switch (type) {
    case MeaSourceGeneric: return "generic";
    case MeaSourceSingle60: return "one 60-electrode MEA";
    case MeaSourceDual60: return "two 60-electrode MEAs";
    case MeaSourceConfigured: return "configured layout";
    default: return "unknown";
  }
}

}  // namespace

json streamJson(CZEVAStream& s, long index) {
  return json{{"index", index},
              {"data_type", utf8(text(s.GetDataType()))},
              {"name", utf8(text(s.GetName()))},
              {"buffer_id", utf8(text(s.GetBufferID()))},
              {"stream_id", s.GetID()},
              {"header_version", s.GetHeaderVersion()},
              {"channels", s.GetChannelCount()},
              {"sample_rate_hz", s.GetMilliSamplesPerSecond() / 1000.0},
              {"unit", unitSign(s.GetUnitSign())},
              {"ad_bits", s.GetADBits()},
              {"ad_zero", s.GetADZero()},
              {"units_per_ad", num(s.GetUnitsPerAD())},
              {"comment", utf8(text(s.GetComment()))}};
}

json channelsJson(CZEVAStream& s) {
  json rows = json::array();
  for (long i = 0; i < channelSlots(s); ++i) {
    CZEVAChannel* c = s.GetChannel(static_cast<short>(i));
    if (!c) continue;
    json refs = json::array();
    for (long r = 0; r < c->GetReferenceCount(); ++r)
      refs.push_back({{"buffer_id", c->GetRefBufferID(r)}, {"channel_id", c->GetRefChannelID(r)}});
    const std::string name = utf8(text(c->GetName()));
    const std::string decorated = utf8(text(c->GetDecoratedName()));
    const std::string comment = utf8(text(c->GetComment()));
    rows.push_back({{"slot", i},
                    {"id", c->GetID()},
                    {"hwid", c->GetHWID()},
                    {"name", name},
                    {"decorated_name", decorated},
                    {"comment", comment},
                    {"group", c->GetGroupID()},
                    {"gain", c->GetGain()},
                    {"pos_x", c->GetPosX()},
                    {"pos_y", c->GetPosY()},
                    {"pos_z", c->GetPosZ()},
                    {"extent_x", c->GetExtendX()},
                    {"extent_y", c->GetExtendY()},
                    {"diameter", c->GetDiameter()},
                    {"display_x", c->GetDisplayX()},
                    {"display_y", c->GetDisplayY()},
                    {"display_extent_x", c->GetDisplayExtendX()},
                    {"display_extent_y", c->GetDisplayExtendY()},
                    {"low_hz", c->GetLowF()},
                    {"high_hz", c->GetHighF()},
                    {"references", refs.size()},
                    {"reference_list", refs}});
  }
  return rows;
}

json settingsJson(CZEVAStream& s) {
  zeva::SettingsValue values;
  if (!zeva::describeSettings(s, values)) return nullptr;
  return json{{"module", utf8(text(s.GetDataType()))}, {"values", settingsValueJson(values)}};
}

json layoutSummaryJson(CZEVAStreamFile& f) {
  json doc;
  CKXLayout* l = f.GetLayout();
  if (!l)
    return json{
        {"source_type", nullptr}, {"source_name", "none"}, {"channels", 0}, {"meas", json::array()}, {"amplifiers", 0}};
  doc["source_type"] = static_cast<int>(l->m_SourceType);
  doc["source_name"] = sourceName(l->m_SourceType);
  doc["channels"] = l->GetCount();
  doc["electrodes"] = l->m_iElec;
  doc["analog"] = l->m_iAnalog;
  doc["digital"] = l->m_iDigi;
  json meas = json::array();
  for (int m : l->GetMEAIndices()) {
    int electrodes = 0;
    for (const CKXLayout::CChannelLayout& r : l->GetChannelLayoutsForMea(m))
      electrodes += r.m_SubType == MeaSubTypeElectrode;
    meas.push_back({{"number", m},
                    {"name", utf8(l->GetNameOfConfigMEA(m))},
                    {"electrodes", electrodes},
                    {"channels", l->GetElectrodeChannelCount(m)},
                    {"amplifier", utf8(l->GetAmplifierNameForMEA(m))},
                    {"amplifiers", l->GetNumberOfAmpsForMEA(m)}});
  }
  doc["meas"] = meas;
  doc["amplifiers"] = l->GetTotalNumberOfAmps();
  return doc;
}

json layoutChannelsJson(CKXLayout& l) {
  static const char* const kinds[] = {"electrode", "analog", "digital"};
  json rows = json::array();
  const int n = std::min(l.GetCount(), static_cast<int>(l.m_ChannelList.size()));
  for (int i = 0; i < n; ++i) {
    const auto hw = static_cast<unsigned short>(i);
    const CKXLayout::CChannelLayout r = l.GetChannelLayout(hw);
    const int sub = l.GetMeaSubType(hw);
    int lo = 0, hi = 0, dx = 0, dy = 0, ex = 0, ey = 0, px = 0, py = 0, pz = 0;
    l.GetElectrodeFrequency(hw, lo, hi);
    l.GetElectrodeDisplayPoint(hw, dx, dy);
    l.GetElectrodeDisplayExtend(hw, ex, ey);
    l.GetElectrodePoint(hw, px, py, pz);
    rows.push_back({{"hwid", i},
                    {"kind", sub >= 0 && sub <= 2 ? kinds[sub] : "undefined"},
                    {"name", utf8(l.GetElectrodeName(hw))},
                    {"decorated_name", utf8(l.GetDecoratedElectrodeName(hw))},
                    {"mea", l.GetMeaNumber(hw)},
                    {"mea_name", utf8(l.GetMeaName(hw))},
                    {"amplifier", utf8(l.GetAmplifierName(hw))},
                    {"gain", l.GetGain(hw)},
                    {"low_hz", lo},
                    {"high_hz", hi},
                    {"electrode_type", l.GetElectrodeType(hw)},
                    {"pos_x", px},
                    {"pos_y", py},
                    {"pos_z", pz},
                    {"display_x", dx},
                    {"display_y", dy},
                    {"display_extent_x", ex},
                    {"display_extent_y", ey},
                    {"connected", l.IsConnected(hw)},
                    {"map_hwid", r.m_iMapHWID}});
  }
  return rows;
}

json stimulatorJson(CMMeaQ5StimulatorProperty& p) {
  json stimuli = json::array();
  for (int i = 0; i < NumberOfMeaQ5Stimuli; ++i)
    stimuli.push_back({{"stimulus", i + 1},
                       {"pre", p.GetPre(i)},
                       {"a1", p.GetA1(i)},
                       {"t1", p.GetT1(i)},
                       {"a2", p.GetA2(i)},
                       {"t2", p.GetT2(i)},
                       {"ipi", p.GetIPI(i)},
                       {"pulse_repeat", p.GetPulseRepeat(i)},
                       {"ibi", p.GetIBI(i)},
                       {"burst_repeat", p.GetBurstRepeat(i)},
                       {"repeat_mode", static_cast<int>(p.GetRepeatMode(i))},
                       {"trigger_type", static_cast<int>(p.GetTriggerType(i))},
                       {"trigger_source", p.GetTriggerSource(i)}});
  json list = json::array();
  for (const auto& entry : p.GetListModeEntries()) {
    json groups = json::object();
    for (const auto& g : entry.second) {
      json pairs = json::array();
      for (const auto& kv : g.second) pairs.push_back({kv.first, kv.second});
      groups[utf8(g.first)] = pairs;
    }
    list.push_back({{"name", utf8(entry.first)}, {"groups", groups}});
  }
  return json{{"mode", static_cast<int>(p.GetMode())},
              {"voltage_range_uv", p.GetVoltageRangeInMicroVolt()},
              {"voltage_resolution_uv", p.GetVoltageResolutionInMicroVolt()},
              {"current_range_na", p.GetCurrentRangeInNanoAmp()},
              {"current_resolution_na", p.GetCurrentResolutionInNanoAmp()},
              {"dac_resolution", p.GetDacResolution()},
              {"dac_offset", p.GetDacOffset()},
              {"channel_number", p.GetChannelNumber()},
              {"sync_number", p.GetSyncNumber()},
              {"trigger_number", p.GetTriggerNumber()},
              {"blanking", p.GetBlanking()},
              {"aps", p.GetAPS()},
              {"dedicated_stimulation_electrodes", p.GetDedicatedStimulationElectrodes()},
              {"list_mode", p.GetListMode()},
              {"use_ascii_file", p.GetUseAsciiFile()},
              {"ascii_file", utf8(p.GetAsciiPathFileName())},
              {"stimuli", stimuli},
              {"list_mode_entries", list}};
}

}  // namespace zevatool
