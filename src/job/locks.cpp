#include "job/locks.hpp"

#include "console/keyboard.hpp"
#include "console/screen.hpp"
#include "job/message_window.hpp"
#include "platform/hot_path.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/compare.hpp"
#include "runtime/text.hpp"
#include "table/dbcmd.hpp"

namespace jq {

namespace {

constexpr const char* kModule = "locks";

// The pause between attempts: INKEY ends it early on a key and consumes
// that key, which is how a user hurries a waiting helper.
void pause_seconds(double seconds) { INKEY(args(seconds)); }

// The attempts after a first one that failed, half a second apart until
// the budget is spent. Out of the pass's text: a pass whose locks are
// granted at once never comes here.
template <class Attempt>
[[gnu::noinline]] Item keep_trying(ProcFrame& frame, const Item& wait, Attempt attempt) {
  frame.at(2);
  double budget = wait.as_double();
  const bool forever = budget == 0;
  while (frame.at(3), forever || budget > 0) {
    frame.at(4);
    if (attempt()) return Item(true);
    frame.at(5);
    pause_seconds(0.5);
    frame.at(6);
    budget -= 0.5;
  }
  frame.at(7);
  return Item(false);
}

// REC_LOCK, FIL_LOCK and ADD_REC share one shape: one attempt at once,
// then attempts half a second apart until the budget is spent.
template <class Attempt>
JQ_HOT_PATH Item retry_half_seconds(ProcFrame& frame, const Item& wait, Attempt attempt) {
  frame.at(1);
  if (attempt()) return Item(true);
  return keep_trying(frame, wait, attempt);
}

}  // namespace

Item NET_USE(const Item& file, const Item& alias, const Item& exclusive, const Item& wait) {
  ProcFrame frame("NET_USE", kModule);
  frame.at(1);
  Item saved = SAVESCREEN(15, 30, 20, 72);
  frame.at(2);
  if (exclusive.as_logical()) {
    const Item upper(to_upper_ascii(file.as_string()));
    if (!item_equals(upper, Item("ROB\\")) && !item_equals(upper, Item("STRUKT"))) {
      frame.at(3);
      _OKNO_(args("Otwieram plik " + file.as_string() + ".dbf", "..."));
    }
  }
  frame.at(4);
  double budget = wait.as_double();
  const bool forever = budget == 0;
  while (frame.at(5), forever || budget > 0) {
    frame.at(6);
    DBUSEAREA(Item(false), Item(), file, alias, Item(!exclusive.as_logical()), Item(false), Item());
    frame.at(7);
    if (!NETERR().as_logical()) {
      RESTSCREEN(15, 30, 20, 72, saved);
      return Item(true);
    }
    frame.at(8);
    pause_seconds(1);
    frame.at(9);
    budget -= 1;
  }
  frame.at(10);
  RESTSCREEN(15, 30, 20, 72, saved);
  return Item(false);
}

JQ_HOT_PATH Item REC_LOCK(const Item& wait) {
  ProcFrame frame("REC_LOCK", kModule);
  return retry_half_seconds(frame, wait, [] { return RLOCK().as_logical(); });
}

Item FIL_LOCK(const Item& wait) {
  ProcFrame frame("FIL_LOCK", kModule);
  return retry_half_seconds(frame, wait, [] { return FLOCK().as_logical(); });
}

Item ADD_REC(const Item& wait) {
  ProcFrame frame("ADD_REC", kModule);
  return retry_half_seconds(frame, wait, [] {
    DBAPPEND();
    return !NETERR().as_logical();
  });
}

}  // namespace jq
