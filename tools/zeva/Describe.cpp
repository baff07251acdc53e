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

json analyzerParamJson(const AnalyzerParams& p) {
  std::string unit;
  p.m_UnitType.GetUnitString(unit, p.m_iExponent);
  return json{{"name", utf8(p.m_strName)},
              {"selected", p.m_iSelected},
              {"unit_type", p.m_UnitType.GetUnitType()},
              {"unit", utf8(unit)},
              {"exponent", p.m_iExponent},
              {"factor", num(p.m_dFactor)},
              {"range_min", num(p.m_fRangeMin)},
              {"range_max", num(p.m_fRangeMax)}};
}

json timeWindowJson(const CMTimeWindowProperty& w) {
  return json{{"window_choice", w.GetWindowChoice()},
              {"time1", num(w.GetTime1())},
              {"time2", num(w.GetTime2())},
              {"start_trigger_id", w.GetStartTriggerID()},
              {"stop_trigger_id", w.GetStopTriggerID()},
              {"text1", utf8(w.GetText1())},
              {"text2", utf8(w.GetText2())}};
}

json filterJson(const CZEVAInfoFilter& info) {
  const CMFilterProperty& p = info.m_FilterProperty;
  json params = json::array();
  for (std::size_t i = 0; i < p.m_arrParamValues.size() || i < p.m_arrParamNames.size(); ++i)
    params.push_back({{"name", i < p.m_arrParamNames.size() ? utf8(p.m_arrParamNames[i]) : ""},
                      {"unit", i < p.m_arrParamUnits.size() ? utf8(p.m_arrParamUnits[i]) : ""},
                      {"value", i < p.m_arrParamValues.size() ? num(p.m_arrParamValues[i]) : json(nullptr)}});
  json coeff = json::array();
  for (double c : p.m_SGCoeff.m_arrCoeff) coeff.push_back(num(c));
  return json{{"filter_name", utf8(info.GetFilterName())},
              {"filter_type", info.GetFilterType()},
              {"iir", info.IsIIRFilter()},
              {"savitzky_golay", info.IsSavitzkyGolayFilter()},
              {"pass_type", info.GetPassType()},
              {"pass_type_name", info.GetPassTypeAsString()},
              {"lower_cutoff_hz", info.GetLowerCutoff()},
              {"upper_cutoff_hz", info.GetUpperCutoff()},
              {"parameters", params},
              {"center_frequency_hz", num(info.GetCenterFrequency())},
              {"q_factor", num(info.GetQFactor())},
              {"downsampling_enabled", info.IsDownsamplingEnabled()},
              {"downsampling_frequency_hz", info.GetDownsamplingFrequency()},
              {"sg_points_left", p.m_SGCoeff.m_iNumDataPointsLeft},
              {"sg_points_right", p.m_SGCoeff.m_iNumDataPointsRight},
              {"sg_samples", info.GetSGNumSamples()},
              {"sg_order", info.GetSGOrder()},
              {"sg_coefficients", coeff}};
}

json triggerJson(const CZEVAInfoTrigger& info) {
  const CMMEATriggerProperty& p = info.m_TriggerProperty;
  return json{{"input_buffer_id", utf8(info.GetInputBufferID())},
              {"channel", info.GetChannel()},
              {"triggered_stream_id", info.GetTriggeredStreamId()},
              {"dead_time", info.GetDeadTime()},
              {"level", info.GetLevel()},
              {"level_tenths", p.GetLevel()},
              {"level2_tenths", p.m_iLevel2},
              {"slope", info.GetSlope()},
              {"window_start", p.GetWindowStart()},
              {"window_end", p.GetWindowEnd()},
              {"digital_trigger", info.IsDigitalTrigger() != 0},
              {"digital_trigger_value", info.GetDigitalTriggerValue()},
              {"digital_trigger_type", info.GetDigitalTriggerType()},
              {"digital_trigger_mask", info.GetDigitalTriggerMask()},
              {"parameter_trigger", info.IsParameterTrigger() != 0},
              {"trial_synchronization", info.TrialSynchronization() != 0},
              {"parameter", utf8(info.GetParameter())},
              {"parameter_unit", utf8(info.GetParameterUnit())},
              {"unnamed", {p.m_iUnnamed2, p.m_iUnnamed10, p.m_iUnnamed11, p.m_iUnnamed12, p.m_iUnnamed13,
                           p.m_iUnnamed14, p.m_iUnnamed21}}};
}

json spikeJson(CZEVAInfoSpike& info) {
  const CMSpikeProperty& p = info.m_SpikeProperty;
  json channels = json::array();
  for (const auto& entry : p.m_mapChannels) {
    const CMSpikeChInfo* c = entry.second.get();
    if (!c) continue;
    json units = json::array();
    for (const auto& u : c->m_mapUnits) {
      if (!u.second) continue;
      units.push_back({{"unit_id", u.second->GetUnitID()},
                       {"window_time", num(u.second->GetWndTime())},
                       {"window_min", num(u.second->GetWndMin())},
                       {"window_max", num(u.second->GetWndMax())}});
    }
    channels.push_back({{"hwid", c->GetChannelHWID()},
                        {"group_id", c->GetChGroupID()},
                        {"threshold_level", num(c->GetThresholdLevel())},
                        {"threshold_slope", c->GetThresholdSlope()},
                        {"slope_delta_v", num(c->GetSlopeDeltaV())},
                        {"slope_min", num(c->GetSlopeMin())},
                        {"slope_max", num(c->GetSlopeMax())},
                        {"units", units}});
  }
  json unitIds = json::array();
  const short n = info.GetSpikeUnitCount();
  for (short i = 0; i < n; ++i) unitIds.push_back(info.GetSpikeUnitID(i));
  return json{{"input_buffer_id", utf8(text(info.GetInputBufferID()))},
              {"detect_method", info.GetDetectMethod()},
              {"sort_method", info.GetSortMethod()},
              {"cut_out_type", static_cast<int>(p.GetCutOutType())},
              {"std_dev_factor", num(p.GetStdDevFactor())},
              {"pre_trigger_us", info.GetPreTrigger_us()},
              {"post_trigger_us", info.GetPostTrigger_us()},
              {"dead_time_us", info.GetDeadTime_us()},
              {"unit_ids", unitIds},
              {"channels", channels}};
}

json averageJson(const CZEVAInfoAverage& info) {
  const CMEvokedProperty& p = info.m_EvokedProperty;
  json doc{{"trigger_buffer_id", utf8(info.GetTriggerBufferID())},
           {"max_time_window_count", info.GetMaxTimeWindowCount()},
           {"unnamed", p.m_iUnnamed}};
  if (p.GetTimeWindow()) {
    doc["time_window_start"] = num(info.GetTimeWindowStartTime());
    doc["time_window_extent"] = num(info.GetTimeWindowWindowExtend());
    doc["time_window"] = timeWindowJson(*p.GetTimeWindow());
  }
  return doc;
}

json paramJson(const CZEVAInfoParam& info) {
  static const char* const posNames[] = {"min", "max", "tmin", "tmax", "height", "width", "amplitude", "area",
                                         "number", "rate", "slope"};
  const CMIAnalyzerProperty& a = info.m_AnalyzerProperty;
  json choices = json::array();
  for (int i = 0; i < AN_NCHOICES; ++i) {
    json c = analyzerParamJson(info.m_arrParams[i]);
    c["choice"] = i;
    c["computed"] = a.GetChoice(i);
    c["size_bytes"] = a.GetSize(i);
    c["position"] = info.m_arrPos[i];
    choices.push_back(c);
  }
  json positions;
  for (int i = 0; i < 11; ++i) positions[posNames[i]] = info.m_arrPos[i];
  return json{{"input_buffer_name", utf8(info.InputBufferName())},
              {"analyzer_type", a.GetAnalyzerType()},
              {"time_windows", info.NumTimeWindows()},
              {"channel_size_bytes", info.m_wChannelSize},
              {"positions", positions},
              {"parameters", choices},
              {"time_window", timeWindowJson(info.m_TimeWindowProperty)},
              {"unnamed", {a.m_iUnnamed1, a.m_iUnnamed2, a.m_iUnnamed3}},
              {"unnamed_text", utf8(a.m_strUnnamedText)}};
}

template <class Info>
json parameterListJson(const Info& info) {
  json params = json::array();
  for (unsigned long i = 0; i < info.ParameterCount(); ++i)
    params.push_back({{"id", i},
                      {"name", utf8(text(info.ParameterName(i)))},
                      {"unit", utf8(info.ParameterUnit(i))},
                      {"exponent", info.ParameterExponent(i)},
                      {"factor", num(info.ParameterFactor(i))},
                      {"selected", info.ParameterSelected(i)}});
  json units = json::array();
  for (unsigned long u = 0; u < info.UnitCount(); ++u) units.push_back(info.UnitSelected(u));
  return json{{"input_buffer_name", utf8(text(info.InputBufferName()))},
              {"unit_sort_method", info.UnitSortMethod()},
              {"parameters", params},
              {"units_selected", units}};
}

json channelToolJson(const CZEVAInfoChannelTool& info) {
  return json{{"input_buffer_name", utf8(info.InputBufferName())},
              {"reference_channel_name", utf8(info.RefChannelName())},
              {"unnamed", info.m_ChannelToolProperty.m_wUnnamed}};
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
  StreamInfo info(s);
  if (!info) return nullptr;
  json doc;
  const std::string& t = info.type();
  if (t == "filter") doc = filterJson(*info.as<CZEVAInfoFilter>());
  else if (t == "trigger") doc = triggerJson(*info.as<CZEVAInfoTrigger>());
  else if (t == "spikes") doc = spikeJson(*info.as<CZEVAInfoSpike>());
  else if (t == "average") doc = averageJson(*info.as<CZEVAInfoAverage>());
  else if (t == "params") doc = paramJson(*info.as<CZEVAInfoParam>());
  else if (t == "spkparam") doc = parameterListJson(*info.as<CZEVAInfoSpikeParameter>());
  else if (t == "bstparam") {
    const CZEVAInfoBurstParameter& b = *info.as<CZEVAInfoBurstParameter>();
    doc = parameterListJson(b);
    json criteria = json::array();
    for (int c : b.m_BurstAnalyzerProperty.m_arrBurstCriteria) criteria.push_back(c);
    doc["burst_criteria"] = criteria;
  } else if (t == "chat") doc = channelToolJson(*info.as<CZEVAInfoChannelTool>());
  else return nullptr;
  return json{{"module", t}, {"values", doc}};
}

json layoutSummaryJson(CZEVAStreamFile& f) {
  json doc;
  CKXLayout* l = f.GetLayout();
  if (!l) return json{{"source_type", nullptr}, {"source_name", "none"}, {"channels", 0}, {"meas", json::array()}, {"amplifiers", 0}};
  doc["source_type"] = static_cast<int>(l->m_SourceType);
  doc["source_name"] = sourceName(l->m_SourceType);
  doc["channels"] = l->GetCount();
  doc["electrodes"] = l->m_iElec;
  doc["analog"] = l->m_iAnalog;
  doc["digital"] = l->m_iDigi;
  json meas = json::array();
  for (int m : l->GetMEAIndices()) {
    int electrodes = 0;
    for (const CKXLayout::CChannelLayout& r : l->GetChannelLayoutsForMea(m)) electrodes += r.m_SubType == MeaSubTypeElectrode;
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
