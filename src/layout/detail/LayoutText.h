// Text helpers that the parts of CKXLayout share (record and queries, built-in layouts,
// definition files, configured layouts). Not installed.
#pragma once

#include <cstring>
#include <string>

namespace zeva {
namespace detail {

// The text of a name field, never beyond the field.
inline std::string FieldText(const char (&field)[257]) { return std::string(field, strnlen(field, sizeof field)); }

inline std::string IntText(int v) { return std::to_string(v); }

}  // namespace detail
}  // namespace zeva
