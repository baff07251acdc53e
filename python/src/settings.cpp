// The settings of a stream's processing module as a dict: the stream's info object
// (CZEVAStream::GetInfo) read out through its getters and those of its settings objects.
#include <memory>
#include <string>
#include <vector>

#include "binding.h"
#include "stream/ZEVAInfoAverage.h"
#include "stream/ZEVAInfoBurstParameter.h"
#include "stream/ZEVAInfoChannelTool.h"
#include "stream/ZEVAInfoFilter.h"
#include "stream/ZEVAInfoParam.h"
#include "stream/ZEVAInfoSpike.h"
#include "stream/ZEVAInfoSpikeParameter.h"
#include "stream/ZEVAInfoTrigger.h"

namespace zevapy {
namespace {

py::str text(const std::string& s) { return fieldText(s.data(), s.size()); }

// Unit text of a unit kind without a decimal prefix; empty for a kind the table lacks.
py::str unitText(const CUnitType& u) {
  std::string s;
  if (u.GetUnitType() >= 0 && u.GetUnitType() <= 8) u.GetUnitString(s);
  return text(s);
}

py::dict trigger(const CZEVAInfoTrigger& i) {
  const CMMEATriggerProperty& p = i.m_TriggerProperty;
  py::dict d;
  d["dead_time"] = i.GetDeadTime();
  d["level"] = i.GetLevel();
  d["level_tenths"] = p.GetLevel();
  d["slope"] = i.GetSlope();
  d["channel"] = i.GetChannel();
  d["window_start"] = p.GetWindowStart();
  d["window_end"] = p.GetWindowEnd();
  d["triggered_stream_id"] = i.GetTriggeredStreamId();
  d["digital_trigger"] = i.IsDigitalTrigger() != 0;
  d["digital_trigger_value"] = i.GetDigitalTriggerValue();
  d["digital_trigger_type"] = i.GetDigitalTriggerType();
  d["digital_trigger_mask"] = i.GetDigitalTriggerMask();
  d["input_buffer_id"] = libText(i.GetInputBufferID());
  d["parameter_trigger"] = i.IsParameterTrigger() != 0;
  d["trial_synchronization"] = i.TrialSynchronization() != 0;
  d["parameter"] = libText(i.GetParameter());
  d["parameter_unit"] = libText(i.GetParameterUnit());
  return d;
}

py::dict filter(const CZEVAInfoFilter& i) {
  const CMFilterProperty& p = i.m_FilterProperty;
  py::dict d;
  d["filter_name"] = text(i.GetFilterName());
  d["filter_type"] = i.GetFilterType();
  d["pass_type"] = i.GetPassType();
  d["pass_type_name"] = text(i.GetPassTypeAsString());
  d["iir"] = i.IsIIRFilter();
  d["savitzky_golay"] = i.IsSavitzkyGolayFilter();
  d["sg_points_left"] = i.GetSGNumDataPointsLeft();
  d["sg_samples"] = i.GetSGNumSamples();
  d["sg_order"] = i.GetSGOrder();
  d["sg_coefficients"] = p.GetSGCoeff().m_arrCoeff;
  d["center_frequency"] = i.GetCenterFrequency();
  d["q_factor"] = i.GetQFactor();
  d["downsampling"] = i.IsDownsamplingEnabled();
  d["downsampling_frequency"] = i.GetDownsamplingFrequency();
  d["lower_cutoff"] = i.GetLowerCutoff();
  d["upper_cutoff"] = i.GetUpperCutoff();
  py::list params;
  std::size_t n = p.m_arrParamNames.size();
  for (std::size_t k = 0; k < n; ++k) {
    py::dict e;
    e["name"] = text(p.m_arrParamNames[k]);
    e["unit"] = k < p.m_arrParamUnits.size() ? text(p.m_arrParamUnits[k]) : py::str("");
    e["value"] = k < p.m_arrParamValues.size() ? py::cast(p.m_arrParamValues[k]) : py::none();
    params.append(e);
  }
  d["parameters"] = params;
  return d;
}

py::dict channelTool(const CZEVAInfoChannelTool& i) {
  py::dict d;
  d["input_buffer_name"] = text(i.InputBufferName());
  d["ref_channel_name"] = text(i.RefChannelName());
  return d;
}

py::dict spikes(CZEVAInfoSpike& i) {
  const CMSpikeProperty& p = i.m_SpikeProperty;
  py::dict d;
  d["input_buffer_id"] = libText(i.GetInputBufferID());
  d["detect_method"] = i.GetDetectMethod();
  d["sort_method"] = i.GetSortMethod();
  d["cut_out_type"] = static_cast<int>(p.GetCutOutType());
  d["std_dev_factor"] = p.GetStdDevFactor();
  d["pre_trigger_us"] = i.GetPreTrigger_us();
  d["post_trigger_us"] = i.GetPostTrigger_us();
  d["dead_time_us"] = i.GetDeadTime_us();
  py::list channels;
  for (const auto& [hwid, ch] : p.m_mapChannels) {
    if (!ch) continue;
    py::dict c;
    c["hwid"] = ch->GetChannelHWID();
    c["group_id"] = ch->GetChGroupID();
    c["threshold_level"] = ch->GetThresholdLevel();
    c["threshold_slope"] = ch->GetThresholdSlope();
    c["slope_delta_v"] = ch->GetSlopeDeltaV();
    c["slope_min"] = ch->GetSlopeMin();
    c["slope_max"] = ch->GetSlopeMax();
    py::list units;
    for (const auto& [id, u] : ch->m_mapUnits) {
      if (!u) continue;
      py::dict e;
      e["unit"] = u->GetUnitID();
      e["window_min"] = u->GetWndMin();
      e["window_max"] = u->GetWndMax();
      e["window_time"] = u->GetWndTime();
      units.append(e);
    }
    c["units"] = units;
    channels.append(c);
  }
  d["channels"] = channels;
  py::list ids;
  short n = i.GetSpikeUnitCount();
  for (short k = 0; k < n; ++k) ids.append(i.GetSpikeUnitID(k));
  d["unit_ids"] = ids;
  return d;
}

py::dict average(const CZEVAInfoAverage& i) {
  py::dict d;
  d["time_window_start"] = i.GetTimeWindowStartTime();
  d["time_window_extent"] = i.GetTimeWindowWindowExtend();
  d["max_time_window_count"] = i.GetMaxTimeWindowCount();
  d["trigger_buffer_id"] = libText(i.GetTriggerBufferID());
  return d;
}

py::dict analyzer(const CZEVAInfoParam& i) {
  const CMIAnalyzerProperty& p = i.m_AnalyzerProperty;
  py::dict d;
  d["input_buffer_name"] = libText(i.InputBufferName());
  d["analyzer_type"] = p.GetAnalyzerType();
  d["num_time_windows"] = i.NumTimeWindows();
  d["channel_size"] = i.m_wChannelSize;
  py::dict tw;
  tw["choice"] = i.TimeWindowChoice();
  tw["time1"] = i.TimeWindowTime1();
  tw["time2"] = i.TimeWindowTime2();
  tw["start_trigger_id"] = i.TimeWindowStartTriggerID();
  tw["stop_trigger_id"] = i.TimeWindowStopTriggerID();
  d["time_window"] = tw;
  py::list params;
  for (int k = 0; k < AN_NCHOICES; ++k) {
    const AnalyzerParams& a = i.m_arrParams[k];
    py::dict e;
    e["choice"] = k;
    e["name"] = text(a.m_strName);
    e["selected"] = a.m_iSelected != 0;
    e["position"] = i.m_arrPos[k];
    e["size"] = p.GetSize(k);
    e["unit"] = unitText(a.m_UnitType);
    e["exponent"] = a.m_iExponent;
    e["factor"] = a.m_dFactor;
    e["range"] = py::make_tuple(a.m_fRangeMin, a.m_fRangeMax);
    params.append(e);
  }
  d["parameters"] = params;
  return d;
}

template <class Info>
py::dict parameterTable(const Info& i, const std::vector<AnalyzerParams>& table) {
  py::dict d;
  d["input_buffer_name"] = libText(i.InputBufferName());
  d["unit_sort_method"] = i.UnitSortMethod();
  py::list params;
  for (unsigned long k = 0; k < i.ParameterCount() && k < table.size(); ++k) {
    py::dict e;
    e["name"] = libText(i.ParameterName(k));
    e["unit"] = text(i.ParameterUnit(k));
    e["exponent"] = i.ParameterExponent(k);
    e["factor"] = i.ParameterFactor(k);
    e["selected"] = i.ParameterSelected(k) != 0;
    params.append(e);
  }
  d["parameters"] = params;
  py::list units;
  for (unsigned long k = 0; k < i.UnitCount(); ++k) units.append(i.UnitSelected(k) != 0);
  d["units_selected"] = units;
  return d;
}

py::object settings(Handle& h, long index) {
  Locked lock(h);
  CZEVAStream& s = streamAt(h, index);
  const std::string type = s.GetDataType() ? s.GetDataType() : "";
  void* info = s.GetInfo();
  if (!info) return py::none();
  if (type == "trigger") {
    std::unique_ptr<CZEVAInfoTrigger> i(static_cast<CZEVAInfoTrigger*>(info));
    return trigger(*i);
  }
  if (type == "filter") {
    std::unique_ptr<CZEVAInfoFilter> i(static_cast<CZEVAInfoFilter*>(info));
    return filter(*i);
  }
  if (type == "chat") {
    std::unique_ptr<CZEVAInfoChannelTool> i(static_cast<CZEVAInfoChannelTool*>(info));
    return channelTool(*i);
  }
  if (type == "spikes") {
    std::unique_ptr<CZEVAInfoSpike> i(static_cast<CZEVAInfoSpike*>(info));
    return spikes(*i);
  }
  if (type == "average") {
    std::unique_ptr<CZEVAInfoAverage> i(static_cast<CZEVAInfoAverage*>(info));
    return average(*i);
  }
  if (type == "params") {
    std::unique_ptr<CZEVAInfoParam> i(static_cast<CZEVAInfoParam*>(info));
    return analyzer(*i);
  }
  if (type == "spkparam") {
    std::unique_ptr<CZEVAInfoSpikeParameter> i(static_cast<CZEVAInfoSpikeParameter*>(info));
    return parameterTable(*i, i->m_SpikeAnalyzerProperty.m_arrSpikeParams);
  }
  if (type == "bstparam") {
    std::unique_ptr<CZEVAInfoBurstParameter> i(static_cast<CZEVAInfoBurstParameter*>(info));
    return parameterTable(*i, i->m_BurstAnalyzerProperty.m_arrBurstParams);
  }
  // GetInfo builds objects only for the types above.
  raiseError("no settings reader for data type '" + type + "'");
}

}  // namespace

void bindSettings(py::module_& m) {
  auto file = py::reinterpret_borrow<py::class_<Handle, HandlePtr>>(m.attr("File"));
  file.def("settings", &settings);
}

}  // namespace zevapy
