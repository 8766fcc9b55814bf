// The job module JQ: MAIN prepares the screen and runs INIT_DBF, the pass
// that sets KOPIE to 2 wherever it holds 1 or less.
#include "job/jq.hpp"

#include "console/colour.hpp"
#include "console/screen.hpp"
#include "job/locks.hpp"
#include "job/message_window.hpp"
#include "platform/hot_path.hpp"
#include "runtime/arithmetic.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/compare.hpp"
#include "runtime/number_format.hpp"
#include "runtime/settings.hpp"
#include "table/dbcmd.hpp"

namespace jq {

namespace {

constexpr const char* kModule = "JQ";

}  // namespace

void MAIN() {
  ProcFrame frame("MAIN", kModule);
  frame.at(1);
  SET(args(105, "LOWER"));
  frame.at(2);
  SET(args(106, "LOWER"));
  frame.at(3);
  SET(args(112, true));
  frame.at(4);
  SETCOLOR("");
  frame.at(5);
  SCROLL();
  frame.at(6);
  SETPOS(0, 0);
  // The data-entry system's pending list would be cleared here; this
  // program has no data entry, so there is nothing to clear.
  frame.at(8);
  INIT_DBF();
  frame.at(9);
}

JQ_HOT_PATH Item INIT_DBF() {
  ProcFrame frame("INIT_DBF", kModule);
  // The constants of the loop, built once rather than once per record.
  const Item one(1);
  const Item two(2);
  frame.at(1);
  Item n = Item(0);
  frame.at(2);
  if (NET_USE(Item("jq"), Item("jq"), Item(false), Item(1)).as_logical()) {
    frame.at(3);
    if (FIELDPOS(Item("KOPIE")).as_int64() != 0) {
      // The open left the table on its first record; deleted records are
      // visited like any other.
      while (frame.at(4), !EOF().as_logical()) {
        frame.at(5);
        if (!item_greater(field_get("KOPIE"), one)) {
          frame.at(6);
          if (REC_LOCK(one).as_logical()) {
            // The lock made the engine read the record again: another
            // program may have changed KOPIE while the job waited for the
            // lock, and its value stands unless it is still 1 or less.
            frame.at(7);
            if (!item_greater(field_get("KOPIE"), one)) field_put("KOPIE", two);
            frame.at(8);
            DBUNLOCK();
          }
          // Counted whether or not the lock was obtained.
          frame.at(9);
          n = item_add(n, one);
        }
        frame.at(10);
        DBSKIP(one);
      }
    }
  }
  frame.at(11);
  DBCLOSEAREA();
  frame.at(12);
  _OKNO_(args(item_add(item_add(Item("Zmienielem"), STR(args(n, 6))), Item(" pozycji")), 5));
  frame.at(13);
  return Item();
}

}  // namespace jq
