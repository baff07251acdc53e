// Output of the zeva tool: JSON documents, key/value text, tables and SVG text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zevatool {

using json = nlohmann::ordered_json;

// Output: one JSON document, or text.
void printJson(const json& doc);
// Text form of a JSON object: one "key  value" line per member, nested objects indented.
void printKeyValues(const json& obj, int indent = 0);
// Text table of an array of objects with the given columns (keys); values printed compactly.
void printTable(const json& rows, const std::vector<std::string>& columns);
std::string cellText(const json& v);
// Compact JSON text (invalid UTF-8 replaced).
std::string dumpJson(const json& v);

// Text escaped for SVG (XML) content and attributes.
std::string svgEscape(const std::string& s);

}  // namespace zevatool
