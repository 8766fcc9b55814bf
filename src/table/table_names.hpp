// File names as the table engine forms them: folder, base name and
// extension, the default extensions, and the folder search of an open.
#pragma once

#include <string>
#include <string_view>

namespace jq {

struct SplitName {
  std::string_view folder;     // up to and including the last separator
  std::string_view base;       // without extension
  std::string_view extension;  // from the last point of the file part, or empty
};
// Both separators and a drive colon end the folder part: names come from
// Windows programs as well.
SplitName split_file_name(std::string_view name);

// The name with `extension` (".dbf") added when it has none.
std::string with_default_extension(std::string_view name, std::string_view extension);
// The name with its extension replaced (".dbt" beside a table).
std::string with_extension(std::string_view name, std::string_view extension);

// For a name without a folder: the first of the default folder (setting 7)
// and the search path folders (setting 6, separated by ";") in which the
// file exists, prefixed to the name. Otherwise the name unchanged.
std::string find_in_folders(const std::string& name);

}  // namespace jq
