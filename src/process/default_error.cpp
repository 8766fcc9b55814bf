#include "process/default_error.hpp"

#include <array>
#include <string>
#include <vector>

#include "console/alert.hpp"
#include "console/colour.hpp"
#include "console/screen.hpp"
#include "process/error_log.hpp"
#include "process/unattended_notice.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/number_format.hpp"
#include "runtime/raise.hpp"
#include "runtime/run_state.hpp"
#include "table/dbcmd.hpp"

namespace jq {

namespace {

constexpr int kSharingViolation = 32;

std::string routine_text(const std::string& name, int line) { return name + "(" + number_text(Item(line)) + ")"; }

// Asks until a choice is made: Escape (0) shows the same dialog again. NIL
// (the no-alert switch) counts as no choice, and so does a break key
// pressed while the dialog waited (the dialog then returns the choice that
// happened to be highlighted, which nobody chose).
std::string ask(const std::string& message, const std::vector<Item>& choices) {
  for (;;) {
    Item chosen = ALERT(std::array<Item, 2>{Item(message), Item(choices)});
    if (quit_requested() || !chosen.is_number()) return "";
    const std::int64_t index = chosen.as_int64();
    if (index >= 1 && static_cast<std::size_t>(index) <= choices.size()) {
      return choices[static_cast<std::size_t>(index) - 1].as_string();
    }
    if (index != 0) return "";
  }
}

// The quit path: the console lines, the error log (and, without a screen,
// the line that says where it went), error level 1, quit.
Item quit_after(const ErrorObject& error, std::string message, const std::string& os_part) {
  if (!os_part.empty()) message += " " + os_part;
  QOUT(args(message));
  QOUT({});
  QOUT(args("Error at ...:", routine_text(error.procname.value_or(""), error.procline.value_or(0)) + " in Module:",
            error.modulename));
  auto frames = active_frames();
  const std::size_t raiser = error.stack_depth;
  for (std::size_t i = raiser >= 1 ? raiser - 1 : 0; i-- > 0;) {
    QOUT(args("Called from :", routine_text(frames[i].name, frames[i].line) + " in Module:", frames[i].module));
  }
  // LOGERROR's work, keeping where the report went for a run that has no
  // screen: there the console lines above reached nobody.
  const ErrorLogOutcome report = write_error_log(error);
  if (MAXCOL().as_int64() <= 0) write_unattended_notice(message, report);
  ERRORLEVEL(args(1));
  QOUT({});
  __QUIT();
  return Item(false);
}

}  // namespace

void ERRORSYS() { ERRORBLOCK(DEFERROR); }

Item DEFERROR(ErrorObject& error) {
  if (error.gencode == kGenZeroDivisor) return Item(0);
  if (error.gencode == kGenOpen && error.oscode == kSharingViolation && error.can_default) {
    NETERR(Item(true));
    return Item(false);
  }
  if (error.gencode == kGenAppendLock && error.can_default) {
    NETERR(Item(true));
    return Item(false);
  }

  std::string message = ERRORMESSAGE(error).as_string();
  const std::string os_part = error.oscode != 0 ? "(DOS Error " + number_text(Item(error.oscode)) + ")" : "";
  if (error.args) message += " Arguments: (" + ARGUMENTS(error).as_string() + ")";

  if (MAXCOL().as_int64() > 0) {
    std::vector<Item> choices{Item("Quit")};
    if (error.can_retry) choices.emplace_back("Retry");
    if (error.can_default) choices.emplace_back("Default");
    const std::string chosen = ask(os_part.empty() ? message : message + ";" + os_part, choices);
    // A break while the dialog was up ends the run as a break does
    // everywhere: the cancel report is out, the quit is requested, and the
    // shutdown follows as the handler returns, with the error level of the
    // moment and no error log.
    if (quit_requested()) return Item(false);
    if (chosen == "Retry") return Item(true);
    if (chosen == "Default") return Item(false);
  } else {
    std::string text = message + ";";
    if (!os_part.empty()) text += os_part + ";";
    text += routine_text(error.procname.value_or(""), error.procline.value_or(0)) + " in module: " + error.modulename;
    ALERT(args(text));
  }
  return quit_after(error, message, os_part);
}

}  // namespace jq
