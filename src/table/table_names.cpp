// Table file names and the folder search.
#include "table/table_names.hpp"

#include "platform/fs.hpp"
#include "runtime/file_name.hpp"
#include "runtime/settings.hpp"

namespace jq {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The separator setting is added only when the folder does not already end in a separator. An
// empty folder leaves the name as it is.
std::string in_folder(std::string_view folder, const std::string& name) {
  if (folder.empty()) return name;
  std::string joined(folder);
  if (!is_separator(joined.back())) joined.push_back(setting_character(Set::dir_separator));
  return joined + name;
}

}  // namespace

// Scans back to the last separator; the extension starts at the last point after it. So "a.b\c"
// has no extension and "x.tar.gz" gives ".gz", while ".dbf" alone has an empty base.
SplitName split_file_name(std::string_view name) {
  std::size_t file_start = 0;
  for (std::size_t i = name.size(); i > 0; --i) {
    if (is_separator(name[i - 1])) {
      file_start = i;
      break;
    }
  }
  SplitName split;
  split.folder = name.substr(0, file_start);
  const std::string_view file = name.substr(file_start);
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    split.base = file;
  } else {
    split.base = file.substr(0, dot);
    split.extension = file.substr(dot);
  }
  return split;
}

std::string with_default_extension(std::string_view name, std::string_view extension) {
  std::string result(name);
  if (split_file_name(name).extension.empty()) result += extension;
  return result;
}

std::string with_extension(std::string_view name, std::string_view extension) {
  const SplitName split = split_file_name(name);
  // The old extension is cut by its length; a name without one just gets the new extension
  // appended.
  std::string result(name.substr(0, name.size() - split.extension.size()));
  return result + std::string(extension);
}

std::string find_in_folders(const std::string& name) {
  // A name with any folder part is returned untouched. With neither setting set, no file is tested
  // at all.
  if (!split_file_name(name).folder.empty()) return name;
  const std::string& default_folder = setting_text(Set::default_folder);
  const std::string& path = setting_text(Set::path);
  if (default_folder.empty() && path.empty()) return name;

  const std::string here = in_folder(default_folder, name);
  // An empty default folder tests the bare name. The existence test uses the converted name, but
  // the unconverted one is returned.
  if (platform::file_exists(convert_file_name(here))) return here;
  std::size_t start = 0;
  // Using <= means the segment after the last ';' is still examined. Empty segments, as from ";;"
  // or a trailing ';', are skipped.
  while (start <= path.size()) {
    std::size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view folder = std::string_view(path).substr(start, end - start);
    if (!folder.empty()) {
      const std::string candidate = in_folder(folder, name);
      if (platform::file_exists(convert_file_name(candidate))) return candidate;
    }
    start = end + 1;
  }
  // Found nowhere: the bare name comes back unchanged.
  return name;
}

}  // namespace jq
