// The settings of a stream's processing module as a dict: the library's settings tree
// (zeva::describeSettings), with the field names that the zeva tool prints too.
#include <string>
#include <utility>

#include "binding.h"
#include "settings/SettingsDescription.h"
#include "stream/StreamKind.h"

namespace zevapy {
namespace {

// Names that earlier releases of this module used, kept beside the new names for one
// release (see the README): new name, old name.
const std::pair<const char*, const char*> kOldNames[] = {
    {"center_frequency_hz", "center_frequency"},
    {"lower_cutoff_hz", "lower_cutoff"},
    {"upper_cutoff_hz", "upper_cutoff"},
    {"downsampling_enabled", "downsampling"},
    {"downsampling_frequency_hz", "downsampling_frequency"},
    {"reference_channel_name", "ref_channel_name"},
    {"channel_size_bytes", "channel_size"},
    {"size_bytes", "size"},
    {"unit_id", "unit"},
};

py::object toPython(const zeva::SettingsValue& v) {
  using Type = zeva::SettingsValue::Type;
  switch (v.type) {
    case Type::Null: return py::none();
    case Type::Bool: return py::bool_(v.boolean);
    case Type::Integer: return py::int_(v.integer);
    case Type::Real: return py::float_(v.real);
    case Type::Text: return fieldText(v.text.data(), v.text.size());
    case Type::Group: {
      py::dict d;
      for (const zeva::SettingsValue& c : v.children) d[py::str(c.name)] = toPython(c);
      for (const auto& [now, before] : kOldNames)
        if (d.contains(now) && !d.contains(before)) d[before] = d[now];
      // The analyzer's value range was one (min, max) pair.
      if (d.contains("range_min") && d.contains("range_max") && !d.contains("range"))
        d["range"] = py::make_tuple(d["range_min"], d["range_max"]);
      return std::move(d);
    }
    case Type::List: {
      py::list l;
      for (const zeva::SettingsValue& c : v.children) l.append(toPython(c));
      return std::move(l);
    }
  }
  return py::none();
}

py::object settings(Handle& h, long index) {
  Locked lock(h);
  CZEVAStream& s = streamAt(h, index);
  zeva::SettingsValue values;
  if (!zeva::describeSettings(s, values)) return py::none();
  return toPython(values);
}

// What the library knows about a data type (zeva::streamKind); None for an unknown one.
py::object streamKind(const std::string& dataType) {
  const zeva::StreamKind* k = zeva::streamKind(dataType.c_str());
  if (!k) return py::none();
  py::dict d;
  d["data_type"] = k->dataType;
  d["raw"] = k->raw;
  d["event_class"] = k->eventClassName;
  d["info_class"] = k->infoClassName ? py::object(py::str(k->infoClassName)) : py::object(py::none());
  d["display_name"] = k->displayName;
  return std::move(d);
}

}  // namespace

void bindSettings(py::module_& m) {
  auto file = py::reinterpret_borrow<py::class_<Handle, HandlePtr>>(m.attr("File"));
  file.def("settings", &settings);
  m.def("stream_kind", &streamKind, py::arg("data_type"),
        "What the library knows about a stream data type: raw or event data, the event and info "
        "classes, a display name; None for a data type it does not know.");
}

}  // namespace zevapy
