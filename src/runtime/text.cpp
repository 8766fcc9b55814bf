/*
 * ASCII-only case conversion and comparison, plus trimming of whitespace from either end. The trim
 * functions return views into the caller's text rather than copies, so that text must outlive the
 * result.
 */
#include "runtime/text.hpp"

namespace jq {

std::string to_upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_ascii(c);
  return out;
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Both bytes are upper-cased before comparing, so "abc" equals "ABC". Bytes outside a–z and
    // A–Z must match exactly.
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  }
  return true;
}

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::string_view trim_left_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  return text.substr(i);
}

std::string_view trim_right_blanks(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

bool is_empty_text(std::string_view text) { return trim_left_space(text).empty(); }

}  // namespace jq
