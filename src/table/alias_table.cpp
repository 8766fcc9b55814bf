// Registered aliases and the names known without registering.
#include "table/alias_table.hpp"

#include <map>

#include "runtime/text.hpp"

namespace jq {

namespace {

// Never destroyed: work areas that outlive it at process exit release
// their aliases from their destructors.
std::map<std::string, int, std::less<>>& aliases() {
  static auto* table = new std::map<std::string, int, std::less<>>;
  return *table;
}

// Only blank characters are removed from either end, not tabs, and the result is upper-cased: " ab
// " becomes "AB".
std::string normalised(std::string_view text) {
  std::string_view trimmed = trim_right_blanks(text);
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  return to_upper_ascii(trimmed);
}

// Builtin names are "A" to "K" (for example "C" gives 3) and "M" (gives 0); any other letter gives
// nothing. An all-digit name gives its number, so "007" gives 7, and any value past 65535 is held
// at 65536.
std::optional<int> builtin_area(const std::string& name) {
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'A' && c <= 'K') return c - 'A' + 1;
    if (c == 'M') return 0;
  }
  if (name.empty()) return std::nullopt;
  long long number = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
    if (number > 65535) number = 65536;  // names no area that can exist
  }
  return static_cast<int>(number);
}

}  // namespace

// Registered aliases are searched first. acquire refuses any name that already names an area, so a
// builtin name is never registered over.
std::optional<int> area_named(std::string_view text) {
  const std::string name = normalised(text);
  auto it = aliases().find(name);
  if (it != aliases().end()) return it->second;
  return builtin_area(name);
}

bool AliasRegistration::acquire(const std::string& alias, int area) {
  // The alias held so far is dropped before the new name is checked. If the new name is refused,
  // the object ends up holding nothing.
  release();
  const std::string name = normalised(alias);
  // The name is already normalised here, and this check also refuses builtin names such as "B" or
  // "12".
  if (area_named(name)) return false;
  aliases().emplace(name, area);
  alias_ = name;
  held_ = true;
  return true;
}

void AliasRegistration::release() {
  if (!held_) return;
  aliases().erase(alias_);
  held_ = false;
}

bool alias_is_legal(std::string_view alias) {
  std::size_t i = 0;
  while (i < alias.size() && alias[i] == ' ') ++i;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (i == alias.size() || !letter(alias[i])) return false;
  // The check stops at the first blank, so "  _x1 rest" is legal, while "1ab" and "a-b" are not.
  for (++i; i < alias.size() && alias[i] != ' '; ++i) {
    if (!letter(alias[i]) && !(alias[i] >= '0' && alias[i] <= '9')) return false;
  }
  return true;
}

void clear_aliases() { aliases().clear(); }

}  // namespace jq
