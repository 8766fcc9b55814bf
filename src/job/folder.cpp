#include "job/folder.hpp"

#include <string>

#include "job/message_window.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/disk.hpp"
#include "runtime/text.hpp"

namespace jq {

namespace {
constexpr const char* kModule = "_fun1";

// A prefix with a drive and fewer than 4 characters ("C:", "C:\") is the
// bare drive, which cannot be created.
bool is_bare_drive(const std::string& prefix) { return prefix.find(':') != std::string::npos && prefix.size() < 4; }
}  // namespace

Item FUN_FOLDER(const Item& path_item) {
  ProcFrame frame("FUN_FOLDER", kModule);
  frame.at(1);
  std::string path = path_item.as_string();
  if (is_empty_text(path)) return Item(true);
  frame.at(2);
  if (!path.empty() && path.front() == '\\') path.erase(0, 1);
  frame.at(3);
  if (!path.empty() && path.back() == '\\') path.pop_back();
  frame.at(4);
  if (path.size() >= 2 && path[1] == ':') {
    if (!DISKREADY(Item(path.substr(0, 1))).as_logical()) {
      frame.at(5);
      _OKNO_(args("Dysk " + path.substr(0, 1) + " nie gotowy", 2));
      return Item(false);
    }
  }
  frame.at(6);
  std::string prefix;
  for (char c : path) {
    frame.at(7);
    if (c == '\\' && !is_bare_drive(prefix)) DIRMAKE(Item(prefix));
    // Blanks are left out of the folder names.
    if (c != ' ') prefix += c;
  }
  frame.at(8);
  DIRMAKE(Item(prefix));
  return Item(true);
}

}  // namespace jq
