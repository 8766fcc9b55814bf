// The table's name as the side-file checks compare with it.
#include "platform/side_file_guard.hpp"

#include "platform/fs.hpp"

namespace jq::platform {

namespace {

std::string& guarded_name() {
  static std::string name;
  return name;
}

}  // namespace

void keep_side_files_off(const std::string& table_name) { guarded_name() = table_name; }

const std::string& side_file_guard() { return guarded_name(); }

}  // namespace jq::platform
