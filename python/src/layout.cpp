// The recording's channel layout and stimulator settings as plain Python values.
#include <vector>

#include "binding.h"
#include "layout/KXLayout.h"
#include "layout/ProbeDocument.h"
#include "layout/MMeaQ5StimulatorProperty.h"

namespace zevapy {
namespace {

// The text fields are fixed-size char arrays, so each goes to fieldText with its sizeof as the
// bound. Related numbers are grouped into tuples: position and extent have three parts, their
// display counterparts two. Everything lands in Python objects, so the record does not refer back
// to r.
py::dict channelRecord(const CKXLayout::CChannelLayout& r) {
  py::dict d;
  d["hwid"] = r.m_iHWID;
  // Enumerations are cast to int here and in the functions below, so Python gets the bare number
  // and no enum type has to be registered with pybind11.
  d["subtype"] = static_cast<int>(r.m_SubType);
  d["gain"] = r.m_iGain;
  d["lower_frequency"] = r.m_iLowerFrequency;
  d["upper_frequency"] = r.m_iUpperFrequency;
  d["name"] = fieldText(r.m_szName, sizeof r.m_szName);
  d["decorated_name"] = fieldText(r.m_szDecoratedName, sizeof r.m_szDecoratedName);
  d["alt_name"] = fieldText(r.m_szAltName, sizeof r.m_szAltName);
  d["mea_number"] = r.m_iMeaNumber;
  d["mea_name"] = fieldText(r.m_szMeaName, sizeof r.m_szMeaName);
  d["amplifier_name"] = fieldText(r.m_szAmplifierName, sizeof r.m_szAmplifierName);
  d["electrode_type"] = r.m_iElectrodeType;
  d["position"] = py::make_tuple(r.m_iPosX, r.m_iPosY, r.m_iPosZ);
  d["extent"] = py::make_tuple(r.m_iExtendX, r.m_iExtendY, r.m_iExtendZ);
  d["display_position"] = py::make_tuple(r.m_iDisplayX, r.m_iDisplayY);
  d["display_extent"] = py::make_tuple(r.m_iDisplayExtendX, r.m_iDisplayExtendY);
  d["map_hwid"] = r.m_iMapHWID;
  d["map_total"] = r.m_iMapTotal;
  return d;
}

// The whole dict is built with the handle locked and the file open, since l points into the open
// file's own data. The channel records keep the order of m_ChannelList.
py::dict layout(Handle& h) {
  Locked lock(h);
  requireOpen(h);
  const CKXLayout* l = h.file.GetLayout();
  py::dict d;
  d["source_type"] = static_cast<int>(l->m_SourceType);
  d["total"] = l->m_iTotal;
  d["electrodes"] = l->m_iElec;
  d["analogs"] = l->m_iAnalog;
  d["digitals"] = l->m_iDigi;
  py::list records;
  for (const CKXLayout::CChannelLayout& r : l->m_ChannelList) records.append(channelRecord(r));
  d["channels"] = records;
  d["mea_indices"] = l->GetMEAIndices();
  d["number_of_meas"] = l->GetNumberOfMEAs();
  d["total_number_of_amps"] = l->GetTotalNumberOfAmps();
  return d;
}

// Returns None, not an empty dict, unless the header is present, its stimulator flag is nonzero
// and the property object exists. Python callers must test for None before they index the result.
py::object stimulator(Handle& h) {
  Locked lock(h);
  requireOpen(h);
  const ZEVHDR* r = h.file.GetZEVHDR();
  if (!r || r->bStimulator == 0 || !h.file.m_pStimulatorProperty) return py::none();
  const CMMeaQ5StimulatorProperty& p = *h.file.m_pStimulatorProperty;
  py::dict d;
  py::list stimuli;
  for (int i = 0; i < NumberOfMeaQ5Stimuli; ++i) {
    py::dict s;
    s["pre"] = p.GetPre(i);
    s["a1"] = p.GetA1(i);
    s["t1"] = p.GetT1(i);
    s["a2"] = p.GetA2(i);
    s["t2"] = p.GetT2(i);
    s["ipi"] = p.GetIPI(i);
    s["pulse_repeat"] = p.GetPulseRepeat(i);
    s["ibi"] = p.GetIBI(i);
    s["burst_repeat"] = p.GetBurstRepeat(i);
    s["repeat_mode"] = static_cast<int>(p.GetRepeatMode(i));
    s["trigger_type"] = static_cast<int>(p.GetTriggerType(i));
    s["trigger_source"] = p.GetTriggerSource(i);
    stimuli.append(s);
  }
  d["stimuli"] = stimuli;
  d["voltage_range_uV"] = p.GetVoltageRangeInMicroVolt();
  d["voltage_resolution_uV"] = p.GetVoltageResolutionInMicroVolt();
  d["current_range_nA"] = p.GetCurrentRangeInNanoAmp();
  d["current_resolution_nA"] = p.GetCurrentResolutionInNanoAmp();
  d["dac_resolution"] = p.GetDacResolution();
  d["dac_offset"] = p.GetDacOffset();
  d["channel_number"] = p.GetChannelNumber();
  d["sync_number"] = p.GetSyncNumber();
  d["trigger_number"] = p.GetTriggerNumber();
  d["mode"] = static_cast<int>(p.GetMode());
  d["blanking"] = p.GetBlanking();
  d["aps"] = p.GetAPS();
  d["dedicated_stimulation_electrodes"] = p.GetDedicatedStimulationElectrodes();
  d["list_mode"] = p.GetListMode();
  d["use_ascii_file"] = p.GetUseAsciiFile();
  // The path is held in a local string so that the pointer and the length given to fieldText
  // describe the same text.
  std::string path = p.GetAsciiPathFileName();
  d["ascii_path"] = fieldText(path.data(), path.size());
  py::list entries;
  // Three levels are unpacked: an entry name, its groups by key, and each group's number-to-value
  // pairs. An entry "A" with group "g" holding 1 -> 5 becomes ("A", {"g": {1: 5}}). The outer
  // level is a list of tuples, so it keeps the container's order.
  for (const auto& [name, groups] : p.m_ListModeEntries) {
    py::dict g;
    for (const auto& [key, pairs] : groups) {
      py::dict m;
      for (const auto& [k, v] : pairs) m[py::int_(k)] = v;
      g[fieldText(key.data(), key.size())] = m;
    }
    entries.append(py::make_tuple(fieldText(name.data(), name.size()), g));
  }
  d["list_mode_entries"] = entries;
  return std::move(d);
}

// The electrodes as the library's probe document (JSON text), the one that `zeva layout
// --probe` writes.
std::string probe(Handle& h) {
  // The lock stays held while the GIL is released, so other Python threads run during the build
  // but the handle stays reserved. No Python object is touched until the string is converted after
  // the return.
  Locked lock(h);
  requireOpen(h);
  py::gil_scoped_release nogil;
  return zeva::probeDocument(h.file);
}

}  // namespace

// Looks up the File class on the module and adds methods to it, so the class must already be
// registered when this runs.
void bindLayout(py::module_& m) {
  auto file = py::reinterpret_borrow<py::class_<Handle, HandlePtr>>(m.attr("File"));
  file.def("layout", &layout);
  file.def("probe", &probe);
  file.def("stimulator", &stimulator);
}

}  // namespace zevapy
