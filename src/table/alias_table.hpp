// The process-wide alias table: which work area each registered alias
// names, plus the names every program knows without registering them (the
// letters A to K for areas 1 to 11, M for area 0, and digits for the area
// of that number).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jq {

// The area a text names, or nothing. The text is compared upper-cased and
// without surrounding blanks.
std::optional<int> area_named(std::string_view text);

// The alias stays registered while this object lives.
class AliasRegistration {
 public:
  AliasRegistration() = default;
  ~AliasRegistration() { release(); }
  AliasRegistration(const AliasRegistration&) = delete;
  AliasRegistration& operator=(const AliasRegistration&) = delete;

  // False when the alias already names an area.
  bool acquire(const std::string& alias, int area);
  void release();
  const std::string& alias() const { return alias_; }

 private:
  std::string alias_;
  bool held_ = false;
};

// An alias may start (after leading blanks) with a letter or "_", followed
// by letters, digits and "_" up to the end or the first blank.
bool alias_is_legal(std::string_view alias);

// Forgets every registered alias (test reset).
void clear_aliases();

}  // namespace jq
