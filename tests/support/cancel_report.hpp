// The cancel report on the error stream, read back: an empty line,
// "Cancelled at: " with the innermost routine and its line, then each
// caller with its line, innermost first.
#pragma once

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

namespace jq::test {

// The routines the report names, innermost first; empty when the report
// does not have that form. `report` starts with the report's empty line.
inline std::vector<std::string> cancel_chain(const std::string& report) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = report.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (start != report.size() || lines.size() < 2 || !lines[0].empty()) return {};
  std::vector<std::string> names;
  std::smatch m;
  if (!std::regex_match(lines[1], m, std::regex(R"(Cancelled at: (\S+) \((\d+)\))"))) return {};
  names.push_back(m[1].str());
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (!std::regex_match(lines[i], m, std::regex(R"((\S+) \((\d+)\))"))) return {};
    names.push_back(m[1].str());
  }
  return names;
}

// The last names of the chain, the outermost last.
inline std::vector<std::string> outermost(const std::vector<std::string>& chain, std::size_t n) {
  return chain.size() < n ? chain : std::vector<std::string>(chain.end() - static_cast<std::ptrdiff_t>(n), chain.end());
}

}  // namespace jq::test
