#include "Output.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace zevatool {

void printJson(const json& doc) {
  // Invalid UTF-8 from a file's text fields is replaced rather than failing the output.
  std::cout << doc.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
}

std::string cellText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "-";
  if (v.is_number_float()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", v.get<double>());
    return buf;
  }
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

void printKeyValues(const json& obj, int indent) {
  std::size_t width = 0;
  for (auto it = obj.begin(); it != obj.end(); ++it) width = std::max(width, it.key().size());
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const json& v = it.value();
    if (v.is_object()) {
      std::cout << pad << it.key() << ":\n";
      printKeyValues(v, indent + 2);
    } else if (v.is_array() && !v.empty() && v.front().is_object()) {
      std::cout << pad << it.key() << ":\n";
      std::vector<std::string> cols;
      for (auto c = v.front().begin(); c != v.front().end(); ++c) cols.push_back(c.key());
      std::ostringstream dummy;
      // Indent the table by printing it with the pad as a prefix of each line.
      std::streambuf* old = std::cout.rdbuf(dummy.rdbuf());
      printTable(v, cols);
      std::cout.rdbuf(old);
      std::istringstream lines(dummy.str());
      std::string line;
      while (std::getline(lines, line)) std::cout << pad << "  " << line << '\n';
    } else {
      std::cout << pad << it.key() << std::string(width - it.key().size() + 2, ' ') << cellText(v) << '\n';
    }
  }
}

void printTable(const json& rows, const std::vector<std::string>& columns) {
  std::vector<std::vector<std::string>> cells;
  std::vector<std::size_t> width;
  for (const std::string& c : columns) width.push_back(c.size());
  for (const json& r : rows) {
    std::vector<std::string> line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const auto it = r.find(columns[i]);
      line.push_back(it == r.end() ? "" : cellText(*it));
      width[i] = std::max(width[i], line.back().size());
    }
    cells.push_back(std::move(line));
  }
  const auto emit = [&](const std::vector<std::string>& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
      out += line[i];
      if (i + 1 < line.size()) out += std::string(width[i] - line[i].size() + 2, ' ');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    std::cout << out << '\n';
  };
  emit(columns);
  for (const auto& line : cells) emit(line);
}

std::string dumpJson(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string svgEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters are not allowed in XML 1.0.
        if (static_cast<unsigned char>(c) < 0x20) out += ' ';
        else out += c;
    }
  }
  return out;
}

}  // namespace zevatool
