/*
 * Turns the settings of one stream into a tree of named SettingsValue nodes. describeSettings
 * looks up the kind of the stream, takes the info object from it and passes that to the function
 * for its class, while describe owns the object and deletes it. Those functions build the tree
 * from the inside out with Node, whose add and append send plain results through the value
 * overloads, so the C++ type of a getter decides the type in the tree. The member names given
 * there are what find looks up later.
 */
#include "settings/SettingsDescription.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "detail/StreamKinds.h"
#include "stream/ZEVAInfoAverage.h"
#include "stream/ZEVAInfoBurstParameter.h"
#include "stream/ZEVAInfoChannelTool.h"
#include "stream/ZEVAInfoFilter.h"
#include "stream/ZEVAInfoParam.h"
#include "stream/ZEVAInfoSpike.h"
#include "stream/ZEVAInfoSpikeParameter.h"
#include "stream/ZEVAInfoTrigger.h"
#include "stream/ZEVAStream.h"

namespace zeva {

// Searches the direct children alone, in order, and gives the first match. Elements added with
// append have an empty name and are reached by position. The pointer leads into children, so it is
// good until that vector changes or goes away.
const SettingsValue* SettingsValue::find(const std::string& member) const {
  for (const SettingsValue& c : children)
    if (c.name == member) return &c;
  return nullptr;
}

namespace {

using Type = SettingsValue::Type;

// Values from the C++ type of what the getters give: bool, integers, floating point, text.
SettingsValue value(bool b) {
  SettingsValue v;
  v.type = Type::Bool;
  v.boolean = b;
  return v;
}
// bool is left out, so a flag is stored as Bool and not as the integer 1. Character types do count
// as integral: a char 'A' is stored as 65. An enum does not and has to be cast first; an unscoped
// one would otherwise convert to the bool overload.
template <typename T,
          typename std::enable_if<std::is_integral<T>::value && !std::is_same<T, bool>::value, int>::type = 0>
SettingsValue value(T i) {
  SettingsValue v;
  v.type = Type::Integer;
  v.integer = static_cast<long long>(i);
  return v;
}
template <typename T, typename std::enable_if<std::is_floating_point<T>::value, int>::type = 0>
SettingsValue value(T d) {
  SettingsValue v;
  v.type = Type::Real;
  v.real = static_cast<double>(d);
  return v;
}
SettingsValue value(const std::string& s) {
  SettingsValue v;
  v.type = Type::Text;
  v.text = s;
  return v;
}
// Without this overload a C string would become a Bool, since the language prefers turning a
// pointer into bool to building a std::string. A null pointer gives an empty text.
SettingsValue value(const char* s) { return value(std::string(s ? s : "")); }
SettingsValue null() { return SettingsValue(); }

// A group or a list whose members are added one after the other.
class Node {
 public:
  explicit Node(Type type) { m_v.type = type; }
  // Returns the node itself so that calls can be chained. Names are not checked: one used twice
  // gives two children, of which find sees the first.
  Node& add(const char* name, SettingsValue v) {
    v.name = name;
    m_v.children.push_back(std::move(v));
    return *this;
  }
  // The sub-node comes by value. An lvalue, which is also what a chain of add calls gives, is
  // copied, so finished lists are passed with std::move.
  Node& add(const char* name, Node n) { return add(name, n.take()); }
  template <typename T>
  Node& add(const char* name, const T& v) {
    return add(name, value(v));
  }
  Node& append(SettingsValue v) { return add("", std::move(v)); }
  Node& append(Node n) { return append(n.take()); }
  template <typename T>
  Node& append(const T& v) {
    return append(value(v));
  }
  // Leaves the node without its content, so it has to be the last call on it.
  SettingsValue take() { return std::move(m_v); }

 private:
  SettingsValue m_v;
};

Node group() { return Node(Type::Group); }
Node list() { return Node(Type::List); }

Node timeWindow(const CMTimeWindowProperty& w) {
  // The chain ends in a reference to the temporary group, so a plain return would copy the tree;
  // std::move takes it out before the temporary dies at the end of the statement.
  return std::move(group()
                       .add("choice", w.GetWindowChoice())
                       .add("time1", w.GetTime1())
                       .add("time2", w.GetTime2())
                       .add("start_trigger_id", w.GetStartTriggerID())
                       .add("stop_trigger_id", w.GetStopTriggerID())
                       .add("text1", w.GetText1())
                       .add("text2", w.GetText2()));
}

Node filter(const CZEVAInfoFilter& info) {
  const CMFilterProperty& p = info.m_FilterProperty;
  Node params = list();
  // Runs to the longer of values and names, each read behind its own bounds check. With 3 names
  // and 2 values the third entry has its name and a null value, which sets a missing value apart
  // from 0. Units beyond both lengths are not listed.
  for (std::size_t i = 0; i < p.m_arrParamValues.size() || i < p.m_arrParamNames.size(); ++i)
    params.append(group()
                      .add("name", i < p.m_arrParamNames.size() ? p.m_arrParamNames[i] : std::string())
                      .add("unit", i < p.m_arrParamUnits.size() ? p.m_arrParamUnits[i] : std::string())
                      .add("value", i < p.m_arrParamValues.size() ? value(p.m_arrParamValues[i]) : null()));
  Node coefficients = list();
  for (double c : p.m_SGCoeff.m_arrCoeff) coefficients.append(c);
  Node n = group();
  n.add("filter_name", info.GetFilterName())
      .add("filter_type", info.GetFilterType())
      .add("iir", info.IsIIRFilter())
      .add("savitzky_golay", info.IsSavitzkyGolayFilter())
      .add("pass_type", info.GetPassType())
      .add("pass_type_name", info.GetPassTypeAsString())
      .add("lower_cutoff_hz", info.GetLowerCutoff())
      .add("upper_cutoff_hz", info.GetUpperCutoff())
      .add("parameters", std::move(params))
      .add("center_frequency_hz", info.GetCenterFrequency())
      .add("q_factor", info.GetQFactor())
      .add("downsampling_enabled", info.IsDownsamplingEnabled())
      .add("downsampling_frequency_hz", info.GetDownsamplingFrequency())
      .add("sg_points_left", info.GetSGNumDataPointsLeft())
      .add("sg_points_right", p.m_SGCoeff.m_iNumDataPointsRight)
      .add("sg_samples", info.GetSGNumSamples())
      .add("sg_order", info.GetSGOrder())
      .add("sg_coefficients", std::move(coefficients));
  return n;
}

Node trigger(const CZEVAInfoTrigger& info) {
  const CMMEATriggerProperty& p = info.m_TriggerProperty;
  Node unnamed = list();
  // The elements carry no names, so their order is what identifies them: position 0 is
  // m_iUnnamed2, position 1 m_iUnnamed10 and position 6 m_iUnnamed21.
  for (int v :
       {p.m_iUnnamed2, p.m_iUnnamed10, p.m_iUnnamed11, p.m_iUnnamed12, p.m_iUnnamed13, p.m_iUnnamed14, p.m_iUnnamed21})
    unnamed.append(v);
  Node n = group();
  // The comparisons with 0 make these flags Bool in the tree, whatever number type the getter
  // gives.
  n.add("input_buffer_id", info.GetInputBufferID())
      .add("channel", info.GetChannel())
      .add("triggered_stream_id", info.GetTriggeredStreamId())
      .add("dead_time", info.GetDeadTime())
      .add("level", info.GetLevel())
      .add("level_tenths", p.GetLevel())
      .add("level2_tenths", p.m_iLevel2)
      .add("slope", info.GetSlope())
      .add("window_start", p.GetWindowStart())
      .add("window_end", p.GetWindowEnd())
      .add("digital_trigger", info.IsDigitalTrigger() != 0)
      .add("digital_trigger_value", info.GetDigitalTriggerValue())
      .add("digital_trigger_type", info.GetDigitalTriggerType())
      .add("digital_trigger_mask", info.GetDigitalTriggerMask())
      .add("parameter_trigger", info.IsParameterTrigger() != 0)
      .add("trial_synchronization", info.TrialSynchronization() != 0)
      .add("parameter", info.GetParameter())
      .add("parameter_unit", info.GetParameterUnit())
      .add("unnamed", std::move(unnamed));
  return n;
}

Node spikes(CZEVAInfoSpike& info) {
  const CMSpikeProperty& p = info.m_SpikeProperty;
  Node channels = list();
  for (const auto& entry : p.m_mapChannels) {
    const CMSpikeChInfo* c = entry.second.get();
    // Empty entries, here and among the units, are skipped, so a list can be shorter than its map.
    // Tell a channel by its hwid and a unit by its unit_id, not by the position.
    if (!c) continue;
    Node units = list();
    for (const auto& u : c->m_mapUnits) {
      if (!u.second) continue;
      units.append(group()
                       .add("unit_id", u.second->GetUnitID())
                       .add("window_time", u.second->GetWndTime())
                       .add("window_min", u.second->GetWndMin())
                       .add("window_max", u.second->GetWndMax()));
    }
    channels.append(group()
                        .add("hwid", c->GetChannelHWID())
                        .add("group_id", c->GetChGroupID())
                        .add("threshold_level", c->GetThresholdLevel())
                        .add("threshold_slope", c->GetThresholdSlope())
                        .add("slope_delta_v", c->GetSlopeDeltaV())
                        .add("slope_min", c->GetSlopeMin())
                        .add("slope_max", c->GetSlopeMax())
                        .add("units", std::move(units)));
  }
  Node unitIds = list();
  const short count = info.GetSpikeUnitCount();
  for (short i = 0; i < count; ++i) unitIds.append(info.GetSpikeUnitID(i));
  Node n = group();
  n.add("input_buffer_id", info.GetInputBufferID())
      .add("detect_method", info.GetDetectMethod())
      .add("sort_method", info.GetSortMethod())
      .add("cut_out_type", static_cast<int>(p.GetCutOutType()))
      .add("std_dev_factor", p.GetStdDevFactor())
      .add("pre_trigger_us", info.GetPreTrigger_us())
      .add("post_trigger_us", info.GetPostTrigger_us())
      .add("dead_time_us", info.GetDeadTime_us())
      .add("unit_ids", std::move(unitIds))
      .add("channels", std::move(channels));
  return n;
}

Node average(const CZEVAInfoAverage& info) {
  const CMEvokedProperty& p = info.m_EvokedProperty;
  Node n = group();
  n.add("trigger_buffer_id", info.GetTriggerBufferID())
      .add("max_time_window_count", info.GetMaxTimeWindowCount())
      .add("unnamed", p.m_iUnnamed)
      .add("time_window_start", info.GetTimeWindowStartTime())
      .add("time_window_extent", info.GetTimeWindowWindowExtend())
      .add("time_window", timeWindow(*p.GetTimeWindow()));
  return n;
}

Node analyzer(const CZEVAInfoParam& info) {
  // The result values a record can hold, by the choice whose position gives them.
  static const char* const kPositionNames[] = {"min",       "max",  "tmin",   "tmax", "height", "width",
                                               "amplitude", "area", "number", "rate", "slope"};
  const CMIAnalyzerProperty& a = info.m_AnalyzerProperty;
  Node params = list();
  // Each choice gets an entry, computed or not, so the position in the list equals "choice".
  // "selected" comes from the parameter's own record and "computed" from the analyzer property.
  for (int i = 0; i < AN_NCHOICES; ++i) {
    const AnalyzerParams& p = info.m_arrParams[i];
    std::string unit, prefixed;
    p.m_UnitType.GetUnitString(unit);
    p.m_UnitType.GetUnitString(prefixed, p.m_iExponent);
    params.append(group()
                      .add("choice", i)
                      .add("name", p.m_strName)
                      .add("selected", p.m_iSelected != 0)
                      .add("computed", a.GetChoice(i))
                      .add("position", info.m_arrPos[i])
                      .add("size_bytes", a.GetSize(i))
                      .add("unit_type", p.m_UnitType.GetUnitType())
                      .add("unit", unit)
                      .add("unit_with_prefix", prefixed)
                      .add("exponent", p.m_iExponent)
                      .add("factor", p.m_dFactor)
                      .add("range_min", p.m_fRangeMin)
                      .add("range_max", p.m_fRangeMax));
  }
  Node positions = group();
  // Gives entries of m_arrPos again under names: min is index 0 and slope index 10. The bound has
  // to equal the number of names, and their order has to follow the choices.
  for (int i = 0; i < 11; ++i) positions.add(kPositionNames[i], info.m_arrPos[i]);
  Node unnamed = list();
  unnamed.append(a.m_iUnnamed1).append(a.m_iUnnamed2).append(a.m_iUnnamed3);
  Node n = group();
  n.add("input_buffer_name", info.InputBufferName())
      .add("analyzer_type", a.GetAnalyzerType())
      .add("num_time_windows", info.NumTimeWindows())
      .add("channel_size_bytes", info.m_wChannelSize)
      .add("positions", std::move(positions))
      .add("parameters", std::move(params))
      .add("time_window", timeWindow(info.m_TimeWindowProperty))
      .add("unnamed", std::move(unnamed))
      .add("unnamed_text", a.m_strUnnamedText);
  return n;
}

// Works for a class with these getters: describeSettings uses it directly for spike parameters,
// burstParameters as its first step. "id" is the index of the parameter, and the position in
// "units_selected" is the index of the unit, so a UnitCount of 3 gives positions 0 to 2.
template <class Info>
Node parameterList(const Info& info) {
  Node params = list();
  for (unsigned long i = 0; i < info.ParameterCount(); ++i)
    params.append(group()
                      .add("id", i)
                      .add("name", info.ParameterName(i))
                      .add("unit", info.ParameterUnit(i))
                      .add("exponent", info.ParameterExponent(i))
                      .add("factor", info.ParameterFactor(i))
                      .add("selected", info.ParameterSelected(i) != 0));
  Node units = list();
  for (unsigned long u = 0; u < info.UnitCount(); ++u) units.append(info.UnitSelected(u) != 0);
  Node n = group();
  n.add("input_buffer_name", info.InputBufferName())
      .add("unit_sort_method", info.UnitSortMethod())
      .add("parameters", std::move(params))
      .add("units_selected", std::move(units));
  return n;
}

Node burstParameters(const CZEVAInfoBurstParameter& info) {
  // Adds to the group of the common description, so the members of the spike form are found under
  // the same names here.
  Node n = parameterList(info);
  Node criteria = list();
  for (int c : info.m_BurstAnalyzerProperty.m_arrBurstCriteria) criteria.append(c);
  n.add("burst_criteria", std::move(criteria));
  return n;
}

Node channelTool(const CZEVAInfoChannelTool& info) {
  Node n = group();
  n.add("input_buffer_name", info.InputBufferName())
      .add("reference_channel_name", info.RefChannelName())
      .add("unnamed", info.m_ChannelToolProperty.m_wUnnamed);
  return n;
}

// The info object of the stream, owned and deleted through its own class.
template <class Info, class Describe>
bool describe(void* info, SettingsValue& out, Describe describeInfo) {
  // A void pointer cannot be deleted, so Info has to be the class the object really has. Owning it
  // before describing it means that it is freed even when building the tree throws, for example
  // for lack of memory.
  std::unique_ptr<Info> owned(static_cast<Info*>(info));
  out = describeInfo(*owned).take();
  return true;
}

}  // namespace

bool describeSettings(CZEVAStream& stream, SettingsValue& out) {
  // Cleared first, so that a false result leaves no settings of an earlier stream.
  out = SettingsValue();
  const StreamKind* kind = streamKind(stream.GetDataType());
  // Checked before GetInfo, because an object from that call has to be deleted through its class,
  // and here none is known.
  if (!kind || kind->infoClass == InfoClass::None) return false;
  void* info = stream.GetInfo();
  if (!info) return false;
  // Each case has to name the class that belongs to its infoClass, as the cast in describe checks
  // nothing. A new class needs a case here and a function that describes it.
  switch (kind->infoClass) {
    case InfoClass::Filter: return describe<CZEVAInfoFilter>(info, out, filter);
    case InfoClass::Trigger: return describe<CZEVAInfoTrigger>(info, out, trigger);
    case InfoClass::Spike: return describe<CZEVAInfoSpike>(info, out, spikes);
    case InfoClass::Average: return describe<CZEVAInfoAverage>(info, out, average);
    case InfoClass::Param: return describe<CZEVAInfoParam>(info, out, analyzer);
    case InfoClass::SpikeParameter:
      // parameterList is a template, so its argument is spelled out; Describe could not be deduced
      // from the bare name.
      return describe<CZEVAInfoSpikeParameter>(info, out, parameterList<CZEVAInfoSpikeParameter>);
    case InfoClass::BurstParameter: return describe<CZEVAInfoBurstParameter>(info, out, burstParameters);
    case InfoClass::ChannelTool: return describe<CZEVAInfoChannelTool>(info, out, channelTool);
    case InfoClass::None: break;
  }
  return false;
}

}  // namespace zeva
