/*
 * Draws the shared message window and the yes/no question window over rows 15 to 19, columns 30 to
 * 72. Each call first records the cursor and colours, then blanks and frames the area and writes
 * its text centred on row 17. At the end it puts the colours and cursor back. OKNO always restores
 * the screen; _OKNO_ restores it only when it waited.
 */
#include "job/message_window.hpp"

#include "console/colour.hpp"
#include "console/keyboard.hpp"
#include "console/screen.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/compare.hpp"
#include "runtime/text.hpp"

namespace jq {

namespace {

constexpr const char* kModule = "_fun1";

// The colour texts, passed exactly so: three of them carry their
// double quotes, which the colour parser skips.
constexpr const char* kDefaults = "";
constexpr const char* kPlainFrame = "0/7";
constexpr const char* kAlarmFrame = "W+/R";
constexpr const char* kPlainText = "\"W+/N\"";
constexpr const char* kNoticeText = "\"RG+/N\"";
constexpr const char* kAlarmText = "\"R+/N\"";
constexpr int kDoubleFrameNumber = 2;
constexpr int kSingleFrameNumber = 1;
constexpr std::int64_t kEnter = 13;

void blank_window() {
  SETCOLOR(kDefaults);
  SCROLL(15, 30, 19, 72);
  SETPOS(15, 30);
}

void write_centred(const Item& text) {
  DEVPOS(17, window_text_column(text.as_string().size()));
  DEVOUT(text);
}

void put_cursor_back(const Item& row, const Item& col) {
  DEVPOS(row, col);
  DEVOUT("");
}

}  // namespace

// With ten characters: (41 - 10) / 2 + 31 = 15 + 31 = column 46.
int window_text_column(std::size_t length) {
  // Integer division drops the fraction toward zero, so a text longer than
  // 41 characters starts in column 31 or further left.
  return (41 - static_cast<int>(length)) / 2 + 31;
}

Item _OKNO_(std::span<const Item> arguments) {
  ProcFrame frame("_OKNO_", kModule);
  const Item text = arguments.empty() ? Item() : arguments[0];
  frame.at(1);
  const Item row = ROW();
  const Item col = COL();
  frame.at(2);
  // The call is timed only with exactly two arguments and a numeric second one. With a non-numeric
  // second argument, or with three or more, the window stays on screen with no wait.
  const bool timed = arguments.size() == 2 && arguments[1].is_number();
  const bool restores = arguments.size() == 1 || timed;
  frame.at(3);
  Item saved;
  if (restores) saved = SAVESCREEN(15, 30, 20, 72);
  frame.at(4);
  const Item colours = SETCOLOR();
  frame.at(5);
  blank_window();
  frame.at(6);
  const double wait = timed ? arguments[1].as_double() : 0;
  // A wait of 1 keeps the plain colours. A wait of 0 draws the notice text and any other wait the
  // alarm text, both inside the alarm frame.
  if (timed && wait != 1) {
    SETCOLOR(kAlarmFrame);
    DISPBOX(15, 30, 19, 72, kDoubleFrameNumber);
    SETCOLOR(wait == 0 ? kNoticeText : kAlarmText);
  } else {
    SETCOLOR(kPlainFrame);
    DISPBOX(15, 30, 19, 72, kDoubleFrameNumber);
    SETCOLOR(kPlainText);
  }
  frame.at(7);
  write_centred(text);
  frame.at(8);
  if (arguments.size() == 1) {
    INKEY(args(1));
  } else if (timed) {
    // The caller's own wait item goes to INKEY as it is.
    INKEY(std::span<const Item>(&arguments[1], 1));
  }
  frame.at(9);
  SETCOLOR(colours);
  frame.at(10);
  if (restores) RESTSCREEN(15, 30, 20, 72, saved);
  frame.at(11);
  put_cursor_back(row, col);
  frame.at(12);
  return Item(true);
}

Item OKNO(std::span<const Item> arguments) {
  ProcFrame frame("OKNO", kModule);
  const Item question = arguments.size() > 0 ? arguments[0] : Item();
  const Item answer = arguments.size() > 1 ? arguments[1] : Item();
  frame.at(1);
  const Item row = ROW();
  const Item col = COL();
  frame.at(2);
  // A third argument equal to "T" answers yes without drawing anything.
  if (arguments.size() == 3 && item_equals(arguments[2], Item("T"))) return Item(true);
  frame.at(3);
  const Item saved = SAVESCREEN(15, 30, 20, 72);
  const Item colours = SETCOLOR();
  frame.at(4);
  blank_window();
  SETCOLOR(kPlainFrame);
  DISPBOX(15, 30, 19, 72, kDoubleFrameNumber);
  frame.at(5);
  // The question CZY DODAC, in any letter case, gets the notice colour.
  const bool notice = item_equals(Item(to_upper_ascii(question.as_string())), Item("CZY DODAC"));
  SETCOLOR(notice ? kNoticeText : kPlainText);
  write_centred(question);
  frame.at(6);
  SETCOLOR(kDefaults);
  SCROLL(18, 37, 20, 65);
  SETPOS(18, 37);
  DISPBOX(18, 37, 20, 65, kSingleFrameNumber);
  frame.at(7);
  Item working = answer;
  frame.at(8);
  SETCURSOR(1);
  frame.at(9);
  DEVPOS(19, 38);
  DEVOUT("      [T/N]  ? ");
  frame.at(10);
  SETCOLOR(ISCOLOR().as_logical() ? "W+/R" : "N/W");
  QQOUT(args(answer));
  // Puts the cursor back on the last character of the answer just shown.
  DEVPOS(19, COL().as_int64() - 1);
  DEVOUT("");
  frame.at(11);
  std::int64_t zn = 0;  // ZN: the last key code read
  // A blank default makes Enter do nothing.
  const bool has_default = !is_empty_text(answer.as_string());
  for (;;) {
    frame.at(11);
    // With no keyboard (no terminal, or it hung up) INKEY(0) returns at
    // once and no answer can ever come: the question takes its default
    // answer, as Enter would, or "N" when it has none.
    if (!keyboard_present()) {
      zn = has_default ? kEnter : 'N';
      break;
    }
    zn = INKEY(args(0)).as_int64();
    // Any other key is read and dropped.
    if (zn == 'T' || zn == 't' || zn == 'N' || zn == 'n') break;
    if (zn == kEnter && has_default) break;
  }
  frame.at(12);
  // Enter keeps the default text, so a default of T returns true. A letter replaces the default,
  // upper-cased.
  if (zn != kEnter) working = Item(std::string(1, upper_ascii(static_cast<char>(zn))));
  frame.at(13);
  SETCOLOR(colours);
  RESTSCREEN(15, 30, 20, 72, saved);
  put_cursor_back(row, col);
  frame.at(14);
  return Item(item_equals(working, Item("T")));
}

}  // namespace jq
