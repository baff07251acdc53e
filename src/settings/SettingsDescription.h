// zeva::describeSettings: the settings of a stream's processing module as one tree of named
// values. An addition beyond the published API (docs/additions.md): the zeva tool
// prints it as JSON and the Python module returns it as dicts, so that both give the same
// fields under the same names.
#pragma once

#include <string>
#include <vector>

#include "ZEVAApi.h"

class CZEVAStream;

namespace zeva {

struct ZEVA_API SettingsValue {
  enum class Type { Null, Bool, Integer, Real, Text, Group, List };

  std::string name;  // within a group; empty for the entries of a list and for the root
  Type type = Type::Null;
  bool boolean = false;
  long long integer = 0;
  double real = 0.0;
  std::string text;                     // as stored in the file (not necessarily UTF-8)
  std::vector<SettingsValue> children;  // the members of a group (named), the entries of a list

  // The member of a group with this name; null when there is none.
  const SettingsValue* find(const std::string& member) const;
};

// Reads the module settings of the stream (what CZEVAStream::GetInfo decodes) into `out`, a
// group whose members are the module's values. False, with `out` a Null value, when the
// stream has no settings: raw data types without a module, or a settings block that GetInfo
// cannot read.
ZEVA_API bool describeSettings(CZEVAStream& stream, SettingsValue& out);

}  // namespace zeva
