/*
 * Converts a file name in three steps. Leading spaces and trailing blanks are trimmed when asked
 * and enabled, and each backslash becomes the configured separator. Then the file-case setting is
 * applied after the last separator and the dir-case setting before it.
 */
#include "runtime/file_name.hpp"

#include "runtime/settings.hpp"
#include "runtime/text.hpp"

namespace jq {

namespace {
void apply_case(std::string& text, std::size_t from, std::size_t to, std::int64_t mode) {
  for (std::size_t i = from; i < to; ++i) {
    if (mode == kCaseLower) text[i] = lower_ascii(text[i]);
    if (mode == kCaseUpper) text[i] = upper_ascii(text[i]);
  }
}
}  // namespace

std::string convert_file_name(std::string_view name, bool trim) {
  std::string result;
  if (trim && setting_flag(Set::trim_file_name)) {
    result = std::string(trim_left_space(trim_right_blanks(name)));
  } else {
    result = std::string(name);
  }

  const char separator = setting_character(Set::dir_separator);
  if (separator != '\\') {
    for (char& c : result) {
      if (c == '\\') c = separator;
    }
  }

  // With separator '/', "Data\\Rep.txt" splits after "Data/": "Rep.txt" takes the file case and
  // "Data/" the directory case. A name with no separator is all file part.
  const std::size_t last = result.rfind(separator);
  const std::size_t file_start = last == std::string::npos ? 0 : last + 1;
  if (file_start < result.size()) apply_case(result, file_start, result.size(), setting_number(Set::file_case));
  if (file_start > 0) apply_case(result, 0, file_start, setting_number(Set::dir_case));
  return result;
}

}  // namespace jq
