/*
 * Keeps the process argument vector and a list of switch bodies split from an environment variable
 * in one function-local static state, and answers name lookups over both. set_argument_vector
 * fills both lists, so lookups made before it find nothing. find_switch scans the "//" arguments
 * after element 0 first and the environment bodies second, returning the text after the first name
 * that matches. switch_present, switch_text and switch_number all go through that one scan;
 * switch_number then parses the text as a capped decimal.
 */
#include "runtime/switches.hpp"

#include <cstddef>
#include <string_view>

#include "platform/process.hpp"
#include "runtime/text.hpp"

namespace jq {

namespace {

struct SwitchState {
  std::vector<std::string> arguments;
  std::vector<std::string> environment_switches;  // without any leading "//"
};

SwitchState& state() {
  static SwitchState instance;
  return instance;
}

bool is_separator(char c) { return c == ' ' || c == ';' || c == ',' || c == '\t'; }

// Tokens are runs of bytes between separators, and only one leading "//" is stripped from each, so
// "a;;//X, Y" gives "a", "X" and "Y", while "////Z" gives "//Z".
std::vector<std::string> split_environment_switches(const std::string& value) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && is_separator(value[i])) ++i;
    std::size_t start = i;
    while (i < value.size() && !is_separator(value[i])) ++i;
    if (i > start) {
      std::string_view token(value.data() + start, i - start);
      if (token.substr(0, 2) == "//") token.remove_prefix(2);
      out.emplace_back(token);
    }
  }
  return out;
}

bool is_switch_argument(const std::string& argument) {
  // A lone "//" counts as a switch with an empty body, which matches only the empty name.
  return argument.size() >= 2 && argument.compare(0, 2, "//") == 0;
}

// A switch body (without "//") matches when the name is a prefix of it.
bool matches(std::string_view body, std::string_view name) {
  return body.size() >= name.size() && equals_ignoring_case(body.substr(0, name.size()), name);
}

// The value is everything after the name, one ":" directly after it skipped.
std::string value_after(std::string_view body, std::string_view name) {
  // The caller has already checked that the body is at least as long as the name, so this substr
  // never starts past the end.
  std::string_view value = body.substr(name.size());
  if (!value.empty() && value.front() == ':') value.remove_prefix(1);
  return std::string(value);
}

std::optional<std::string> find_switch(std::string_view name) {
  const SwitchState& s = state();
  // Starting at 1 keeps the program path in element 0 from being taken as a switch, even when it
  // begins with "//".
  for (std::size_t i = 1; i < s.arguments.size(); ++i) {
    if (!is_switch_argument(s.arguments[i])) continue;
    std::string_view body = std::string_view(s.arguments[i]).substr(2);
    // Matching is by prefix, so the value keeps any extra letters: body "INFOX:3" with name "INFO"
    // yields "X:3", because only a ":" directly after the name is skipped; body "INFO:3" yields
    // "3".
    if (matches(body, name)) return value_after(body, name);
  }
  for (const std::string& body : s.environment_switches) {
    if (matches(body, name)) return value_after(body, name);
  }
  return std::nullopt;
}

}  // namespace

void set_argument_vector(std::vector<std::string> arguments) {
  SwitchState& s = state();
  s.arguments = std::move(arguments);
  // CORVANE wins when it is set and not empty, even if it holds only
  // separators; VESPERA is read only otherwise.
  std::optional<std::string> source = platform::environment("CORVANE");
  // An empty CORVANE falls through to VESPERA; if neither is set, the environment list is emptied
  // rather than keeping an earlier call's switches.
  if (!source || source->empty()) source = platform::environment("VESPERA");
  s.environment_switches = source ? split_environment_switches(*source) : std::vector<std::string>{};
}

const std::vector<std::string>& argument_vector() { return state().arguments; }

std::vector<std::string> ordinary_arguments() {
  std::vector<std::string> out;
  const auto& arguments = state().arguments;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (!is_switch_argument(arguments[i])) out.push_back(arguments[i]);
  }
  return out;
}

bool switch_present(const char* name) { return find_switch(name).has_value(); }

std::optional<std::string> switch_text(const char* name) { return find_switch(name); }

std::int64_t switch_number(const char* name) {
  auto value = find_switch(name);
  if (!value) return -1;
  std::string_view text = *value;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  std::int64_t number = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Digits are still consumed once the value reaches 10^17, but no longer added, so the result
    // stays well inside int64: "123456789012345678901" stops growing at 123456789012345678.
    if (number < 100000000000000000) number = number * 10 + (text[i] - '0');
    ++i;
  }
  return negative ? -number : number;
}

}  // namespace jq
