/*
 * Runs two drive and folder operations of the runtime: each opens a call-stack frame named for
 * itself in the disk module, then hands the work to the platform layer.
 */
#include "runtime/disk.hpp"

#include "platform/fs.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/file_name.hpp"

namespace jq {

namespace {
constexpr const char* kModule = "disk";

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

Item DISKREADY(const Item& drive) {
  ProcFrame frame("DISKREADY", kModule);
  const std::string& text = drive.as_string();
  // Anything other than a leading ASCII letter is passed on as the '\0' character.
  const char letter = !text.empty() && is_letter(text[0]) ? text[0] : '\0';
  return Item(platform::drive_ready(letter));
}

Item DIRMAKE(const Item& name) {
  ProcFrame frame("DIRMAKE", kModule);
  const int code = platform::make_directory(convert_file_name(name.as_string()));
  // The platform result is negated, so an OS code of 5 comes back as -5 and success stays 0.
  return Item(-code);
}

}  // namespace jq
