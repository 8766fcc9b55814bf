// The Windows console's key reading from tables of console input records,
// as Windows and wine report them: the translation of one key record, the
// repeat count, the Alt+keypad entry, mouse records, and the reader that
// takes them one per call. Plain C++: built and run on every target.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <string>
#include <vector>

#include "console/key_table.hpp"
#include "console/win32/alt_numpad.hpp"
#include "console/win32/key_reader.hpp"
#include "console/win32/key_translation.hpp"

namespace jq::win32 {
namespace {

// Short names for the control-key state bits, used by every record below; left and right Ctrl and
// Alt stay apart because several cases expect a different code for right Alt than for left Alt.
constexpr std::uint32_t kShift = control::kShift;
constexpr std::uint32_t kCtrl = control::kLeftCtrl;
constexpr std::uint32_t kRightCtrl = control::kRightCtrl;
constexpr std::uint32_t kAlt = control::kLeftAlt;
constexpr std::uint32_t kRightAlt = control::kRightAlt;
constexpr std::uint32_t kAltGr = control::kRightAlt | control::kLeftCtrl;  // as Windows reports AltGr
constexpr std::uint32_t kEnhanced = control::kEnhancedKey;
constexpr std::uint32_t kCaps = control::kCapsLock;
constexpr std::uint32_t kNum = control::kNumLock;

// Virtual keys of the keypad digits with Num Lock on.
constexpr int kNumpad0 = 0x60;

// A key-down record in KeyRecord's field order: pressed, repeat, virtual key, scan code,
// character, state. The character is narrowed to std::uint8_t, so 0xA5 or 255 arrive as the
// unsigned bytes 165 and 255. The repeat is 1 unless a case passes 0 or 3 to test the repeat
// count.
KeyRecord down(int virtual_key, int scan_code, int character, std::uint32_t state = 0, int repeat = 1) {
  return KeyRecord{true, repeat, virtual_key, scan_code, static_cast<std::uint8_t>(character), state};
}
// A key-up record, always with a repeat of 1; in the sequences below such records give no code.
KeyRecord up(int virtual_key, int scan_code, int character, std::uint32_t state = 0) {
  return KeyRecord{false, 1, virtual_key, scan_code, static_cast<std::uint8_t>(character), state};
}

// One record and the single code translate_key must give for it; what names the case when it
// fails.
struct TranslationCase {
  const char* what;
  KeyRecord record;
  int code;
};

// Pairs of cases often differ in one thing only: a modifier, or how Windows and wine fill in the
// character and the enhanced flag. For example, "Escape (Windows)" carries character 27 and
// "Escape (wine)" carries 0, and both expect 27.
const TranslationCase kTranslations[] = {
    // Characters: the console reports them shifted already; Caps Lock
    // changes nothing here.
    {"T", down('T', 0x14, 'T', kShift), 84},
    {"t", down('T', 0x14, 't'), 116},
    {"N", down('N', 0x31, 'N', kShift), 78},
    {"n", down('N', 0x31, 'n'), 110},
    {"T with Caps Lock", down('T', 0x14, 'T', kCaps), 84},
    {"space", down(' ', 0x39, ' '), 32},
    {"Ctrl+space", down(' ', 0x39, ' ', kCtrl), 32},
    {"1", down('1', 0x02, '1'), 49},
    {"keypad 5 with Num Lock", down(kNumpad0 + 5, 0x4C, '5', kNum), 53},
    {"keypad decimal point", down(vk::kPadDecimal, 0x53, '.', kNum), 46},
    // Ctrl with a letter: reported as 1 to 26, read by the row 96 above.
    {"Ctrl+A", down('A', 0x1E, 1, kCtrl), 1},
    {"Ctrl+C", down('C', 0x2E, 3, kCtrl), 3},
    {"Ctrl+T", down('T', 0x14, 20, kCtrl), 20},
    {"right Ctrl+Z", down('Z', 0x2C, 26, kRightCtrl), 26},
    {"Ctrl+minus", down(0xBD, 0x0C, '-', kCtrl), 398},
    // Alt with characters.
    {"Alt+C", down('C', 0x2E, 'c', kAlt), 302},
    {"Alt+Shift+C", down('C', 0x2E, 'C', kAlt | kShift), 302},
    {"Alt+D", down('D', 0x20, 'd', kAlt), 288},
    {"Alt+X", down('X', 0x2D, 'x', kAlt), 301},
    {"Alt+1", down('1', 0x02, '1', kAlt), 376},
    {"Alt+minus", down(0xBD, 0x0C, '-', kAlt), 386},
    {"Alt+plus has no Alt code", down(0xBB, 0x0D, '+', kAlt | kShift), 43},
    {"right Alt+C", down('C', 0x2E, 'c', kRightAlt), 302},
    {"right Alt+minus has no code of its own", down(0xBD, 0x0C, '-', kRightAlt), 45},
    // National characters typed with AltGr arrive as code-page bytes.
    {"AltGr+a (a ogonek)", down('A', 0x1E, 0xA5, kAltGr), 0xA5},
    {"AltGr+z (z dot)", down('Z', 0x2C, 0xBE, kAltGr), 0xBE},
    {"byte 128", down('A', 0x1E, 0x80, kAltGr), 128},
    {"byte 255", down('A', 0x1E, 0xFF, kAltGr), 255},
    {"AltGr+q at sign", down('Q', 0x10, '@', kAltGr), 64},
    // Keys that give no code.
    {"Alt alone", down(vk::kAlt, scan::kAlt, 0, kAlt), 0},
    {"Shift alone", down(vk::kShift, 0x2A, 0, kShift), 0},
    {"Ctrl alone", down(vk::kControl, 0x1D, 0, kCtrl), 0},
    {"Ctrl+2 (no character)", down('2', 0x03, 0, kCtrl), 0},
    // Special keys by virtual key. Escape with character 0 and arrows
    // without the enhanced flag are how wine reports them.
    {"Escape (Windows)", down(vk::kEscape, 0x01, 27), 27},
    {"Escape (wine)", down(vk::kEscape, 0x01, 0), 27},
    {"Alt+Escape", down(vk::kEscape, 0x01, 0, kAlt), 257},
    {"Shift+Escape", down(vk::kEscape, 0x01, 27, kShift), 27},
    {"right Alt+Escape", down(vk::kEscape, 0x01, 0, kRightAlt), 421},
    {"Enter", down(vk::kEnter, 0x1C, 13), 13},
    {"keypad Enter", down(vk::kEnter, 0x1C, 13, kEnhanced), 13},
    {"Ctrl+Enter", down(vk::kEnter, 0x1C, 10, kCtrl), 10},
    {"Alt+Enter", down(vk::kEnter, 0x1C, 13, kAlt), 284},
    {"Shift+Enter", down(vk::kEnter, 0x1C, 13, kShift), 434},
    {"Up (Windows)", down(vk::kUp, 0x48, 0, kEnhanced), 5},
    {"Up (wine)", down(vk::kUp, 0x48, 0), 5},
    {"Down (wine)", down(vk::kDown, 0x50, 0), 24},
    {"Left (wine)", down(vk::kLeft, 0x4B, 0), 19},
    {"Right (Windows)", down(vk::kRight, 0x4D, 0, kEnhanced), 4},
    {"Ctrl+Left", down(vk::kLeft, 0x4B, 0, kCtrl | kEnhanced), 26},
    {"Ctrl+Right (wine)", down(vk::kRight, 0x4D, 0, kCtrl), 2},
    {"Alt+Up", down(vk::kUp, 0x48, 0, kAlt | kEnhanced), 408},
    {"Shift+Up", down(vk::kUp, 0x48, 0, kShift | kEnhanced), 425},
    {"Shift+Ctrl+Up gives the plain code", down(vk::kUp, 0x48, 0, kShift | kCtrl | kEnhanced), 5},
    {"Home", down(vk::kHome, 0x47, 0, kEnhanced), 1},
    {"End", down(vk::kEnd, 0x4F, 0, kEnhanced), 6},
    {"Page Up", down(vk::kPageUp, 0x49, 0), 18},
    {"Page Down", down(vk::kPageDown, 0x51, 0), 3},
    {"Ctrl+Page Down", down(vk::kPageDown, 0x51, 0, kCtrl), 30},
    {"Insert", down(vk::kInsert, 0x52, 0), 22},
    {"Shift+Insert", down(vk::kInsert, 0x52, 0, kShift), 428},
    {"Delete", down(vk::kDelete, 0x53, 0), 7},
    {"Alt+Delete", down(vk::kDelete, 0x53, 0, kAlt | kEnhanced), 419},
    {"Delete reporting a point is the point", down(vk::kDelete, 0x53, '.'), 46},
    {"Backspace", down(vk::kBackspace, 0x0E, 8), 8},
    {"Ctrl+Backspace", down(vk::kBackspace, 0x0E, 127, kCtrl), 127},
    {"Alt+Backspace", down(vk::kBackspace, 0x0E, 8, kAlt), 270},
    {"Shift+Backspace", down(vk::kBackspace, 0x0E, 8, kShift), 8},
    {"Tab", down(vk::kTab, 0x0F, 9), 9},
    {"Shift+Tab", down(vk::kTab, 0x0F, 9, kShift), 271},
    {"Ctrl+Tab", down(vk::kTab, 0x0F, 9, kCtrl), 404},
    {"Alt+Tab", down(vk::kTab, 0x0F, 9, kAlt), 421},
    {"Shift+Ctrl+Tab", down(vk::kTab, 0x0F, 0, kShift | kCtrl), 423},
    {"Shift+Ctrl+A gives the reported character", down('A', 0x1E, 1, kShift | kCtrl), 1},
    {"F1", down(vk::kF1, 0x3B, 0), 28},
    {"F2", down(vk::kF1 + 1, 0x3C, 0), -1},
    {"F10", down(vk::kF1 + 9, 0x44, 0), -9},
    {"F11", down(vk::kF1 + 10, 0x57, 0), -40},
    {"F12", down(vk::kF12, 0x58, 0), -41},
    {"F13 gives no key", down(vk::kF12 + 1, 0x64, 0), 0},
    {"Shift+F1", down(vk::kF1, 0x3B, 0, kShift), -10},
    {"Ctrl+F1", down(vk::kF1, 0x3B, 0, kCtrl), -20},
    {"Alt+F1", down(vk::kF1, 0x3B, 0, kAlt), -30},
    {"right Alt+F12", down(vk::kF12, 0x58, 0, kRightAlt), -47},
    // The keypad's operators, and the slash key standing in for the
    // keypad's when the console marks it enhanced.
    {"keypad *", down(vk::kPadMultiply, 0x37, '*'), 42},
    {"Alt+keypad *", down(vk::kPadMultiply, 0x37, '*', kAlt), 311},
    {"Ctrl+keypad *", down(vk::kPadMultiply, 0x37, '*', kCtrl), 406},
    {"keypad +", down(vk::kPadAdd, 0x4E, '+'), 43},
    {"Alt+keypad +", down(vk::kPadAdd, 0x4E, '+', kAlt), 334},
    {"keypad -", down(vk::kPadSubtract, 0x4A, '-'), 45},
    {"Ctrl+keypad -", down(vk::kPadSubtract, 0x4A, '-', kCtrl), 398},
    {"Alt+keypad -", down(vk::kPadSubtract, 0x4A, '-', kAlt), 330},
    {"keypad /", down(vk::kPadDivide, 0x35, '/', kEnhanced), 47},
    {"Ctrl+keypad /", down(vk::kPadDivide, 0x35, '/', kCtrl | kEnhanced), 405},
    {"enhanced slash key", down(vk::kSlash, 0x35, '/', kEnhanced), 47},
    {"Alt+enhanced slash key", down(vk::kSlash, 0x35, '/', kAlt | kEnhanced), 420},
    {"enhanced slash key reporting ?", down(vk::kSlash, 0x35, '?', kShift | kEnhanced), 47},
    {"slash key", down(vk::kSlash, 0x35, '/'), 47},
    {"Alt+slash key", down(vk::kSlash, 0x35, '/', kAlt), 309},
    {"question mark", down(vk::kSlash, 0x35, '?', kShift), 63},
};

// The tables run as loops inside one test each: under wine every test is a
// process of its own, and a table of a hundred records would start a
// hundred. A failure names its case.
TEST(Win32KeyTranslationTest, EachRecordGivesItsCode) {
  // EXPECT_EQ goes on after a failure, so one run reports every wrong case, each tagged with its
  // what.
  for (const TranslationCase& c : kTranslations) {
    EXPECT_EQ(translate_key(c.record), c.code) << c.what;
  }
}

// The special keys as the Windows console reports them, by Windows' own
// virtual-key codes (VK_F1...) and scan codes, and the codes INKEY must
// give for them by the modifier held: plain, left Alt, Ctrl, Shift, right
// Alt. A 0 stands for the plain column's code.
struct SpecialKeyRow {
  // Printed in failure messages only.
  const char* key;
  // Windows' virtual-key code of the key, as the row's name gives it: 0x70 is listed as F1, for
  // example.
  int virtual_key;
  int scan_code;
  // Index 0, the plain column, is never 0 in the table: the test uses it in place of any other
  // column that holds 0.
  std::array<int, 5> codes;
};

// One row traced: Escape gives 27 plain, 257 with left Alt, 27 with Ctrl, 27 with Shift (its 0
// falls back to the plain code) and 421 with right Alt. That 421 is also Tab's left-Alt code, so
// two keys can share a code.
const SpecialKeyRow kSpecialKeyTable[] = {
    {"F1", 0x70, 0x3B, {28, -30, -20, -10, -30}},     {"F2", 0x71, 0x3C, {-1, -31, -21, -11, -31}},
    {"F3", 0x72, 0x3D, {-2, -32, -22, -12, -32}},     {"F4", 0x73, 0x3E, {-3, -33, -23, -13, -33}},
    {"F5", 0x74, 0x3F, {-4, -34, -24, -14, -34}},     {"F6", 0x75, 0x40, {-5, -35, -25, -15, -35}},
    {"F7", 0x76, 0x41, {-6, -36, -26, -16, -36}},     {"F8", 0x77, 0x42, {-7, -37, -27, -17, -37}},
    {"F9", 0x78, 0x43, {-8, -38, -28, -18, -38}},     {"F10", 0x79, 0x44, {-9, -39, -29, -19, -39}},
    {"F11", 0x7A, 0x57, {-40, -46, -44, -42, -46}},   {"F12", 0x7B, 0x58, {-41, -47, -45, -43, -47}},
    {"Up", 0x26, 0x48, {5, 408, 397, 425, 408}},      {"Down", 0x28, 0x50, {24, 416, 401, 427, 416}},
    {"Left", 0x25, 0x4B, {19, 411, 26, 424, 411}},    {"Right", 0x27, 0x4D, {4, 413, 2, 426, 413}},
    {"Insert", 0x2D, 0x52, {22, 418, 402, 428, 418}}, {"Delete", 0x2E, 0x53, {7, 419, 403, 429, 419}},
    {"Home", 0x24, 0x47, {1, 407, 29, 430, 407}},     {"End", 0x23, 0x4F, {6, 415, 23, 431, 415}},
    {"Page Up", 0x21, 0x49, {18, 409, 31, 432, 409}}, {"Page Down", 0x22, 0x51, {3, 417, 30, 433, 417}},
    {"Backspace", 0x08, 0x0E, {8, 270, 127, 0, 270}}, {"Tab", 0x09, 0x0F, {9, 421, 404, 271, 421}},
    {"Escape", 0x1B, 0x01, {27, 257, 27, 0, 421}},    {"Enter", 0x0D, 0x1C, {13, 284, 10, 434, 284}},
    {"keypad *", 0x6A, 0x37, {42, 311, 406, 0, 311}}, {"keypad +", 0x6B, 0x4E, {43, 334, 400, 0, 334}},
    {"keypad -", 0x6D, 0x4A, {45, 330, 398, 0, 330}}, {"keypad /", 0x6F, 0x35, {47, 420, 405, 0, 420}},
};

// Every combination is checked: 30 rows, 7 control-key states per row across the five columns, 2
// settings of the enhanced flag and 3 characters, 1260 checks in all.
TEST(Win32KeyTranslationTest, EverySpecialKeyGivesTheCodesOfTheKeyTable) {
  // The control-key states of each column: either Ctrl key, and right Alt
  // alone or as Windows reports AltGr (right Alt with left Ctrl).
  const std::vector<std::uint32_t> column_states[5] = {{0}, {kAlt}, {kCtrl, kRightCtrl}, {kShift}, {kRightAlt, kAltGr}};
  for (const SpecialKeyRow& row : kSpecialKeyTable) {
    for (std::size_t column = 0; column < row.codes.size(); ++column) {
      // The 0 fallback: Backspace's Shift column holds 0, so it expects 8, as "Shift+Backspace" in
      // kTranslations does.
      const int code = row.codes[column] != 0 ? row.codes[column] : row.codes[0];
      // The Ctrl column runs both kCtrl and kRightCtrl, and the right Alt column runs both
      // kRightAlt and kAltGr. The left Ctrl bit inside kAltGr must therefore not turn the key into
      // its Ctrl code.
      for (std::uint32_t state : column_states[column]) {
        // Whatever the enhanced flag and the character: wine and Windows
        // differ in both.
        for (std::uint32_t flag : {0u, kEnhanced}) {
          // 0, 27 and 200 cover no character, an escape character and a high byte; none may change
          // a special key's code, so the virtual key alone decides.
          for (int character : {0, 27, 200}) {
            // State and flag print as plain numbers, which is enough to find the combination that
            // failed.
            EXPECT_EQ(translate_key(down(row.virtual_key, row.scan_code, character, state | flag)), code)
                << row.key << ", column " << column << ", state " << state << ", flag " << flag << ", character "
                << character;
          }
        }
      }
    }
  }
}

// modifiers_of folds the state bits into four flags. Either Ctrl sets ctrl, but left and right Alt
// stay separate, because the tables give right Alt codes of its own (right Alt+Escape 421 against
// Alt+Escape 257).
TEST(Win32KeyTranslationTest, ModifiersFromTheControlKeyState) {
  EXPECT_TRUE(modifiers_of(kShift).shift);
  EXPECT_TRUE(modifiers_of(kCtrl).ctrl);
  EXPECT_TRUE(modifiers_of(kRightCtrl).ctrl);
  EXPECT_TRUE(modifiers_of(kAlt).left_alt);
  EXPECT_FALSE(modifiers_of(kAlt).right_alt);
  EXPECT_TRUE(modifiers_of(kRightAlt).right_alt);
  EXPECT_FALSE(modifiers_of(kRightAlt).left_alt);
  // The enhanced-key bit goes in with the lock bits: it must not set a modifier either.
  const Modifiers locks = modifiers_of(kCaps | kNum | control::kScrollLock | kEnhanced);
  EXPECT_FALSE(locks.shift || locks.ctrl || locks.left_alt || locks.right_alt) << "lock keys are no modifiers";
}

// A console input queue: records wait until the reader takes them, at
// most as many as it asks for at once.
class Queue final : public RecordSource {
 public:
  // add wraps key and mouse records through InputRecord::of, so one queue can hold both kinds in
  // the order a console would report them.
  void add(const InputRecord& record) { waiting_.push_back(record); }
  void add(const KeyRecord& record) { add(InputRecord::of(record)); }
  void add(const MouseRecord& record) { add(InputRecord::of(record)); }

  // codes() loops on this count to know when the queue has drained.
  int waiting() override { return static_cast<int>(waiting_.size()); }
  // Copies records from the front, at most into.size() of them, and returns how many it copied.
  // With 100 records waiting and a 32-record span, 32 are taken and 68 stay.
  int read(std::span<InputRecord> into) override {
    // Counts every call, including one that copies nothing; tests use it to check how many reads a
    // burst took.
    ++reads;
    int n = 0;
    while (!waiting_.empty() && static_cast<std::size_t>(n) < into.size()) {
      into[static_cast<std::size_t>(n++)] = waiting_.front();
      waiting_.pop_front();
    }
    // The largest batch handed out in a single call, checked against the reader's buffer size.
    largest_read = std::max(largest_read, n);
    return n;
  }

  int reads = 0;
  int largest_read = 0;

 private:
  // A deque, so records leave in the order they were added, as from a console queue.
  std::deque<InputRecord> waiting_;
};

// Every non-zero code the reader gives until the queue and the reader are
// both empty; `calls` counts the read_key calls that took.
std::vector<int> codes(ConsoleKeyReader& reader, Queue& queue, int mask = kEventKeyboard, int* calls = nullptr) {
  // Calls read_key while records wait or the reader still holds some, keeping only non-zero codes.
  // The zeros that key-ups, modifier keys and filtered mouse records give are dropped, so a case
  // lists just the codes it expects.
  std::vector<int> out;
  int n = 0;
  while (queue.waiting() > 0 || reader.has_pending()) {
    ++n;
    if (int code = reader.read_key(mask, queue); code != 0) out.push_back(code);
    // A reader that never stops reporting pending records would hang the test; after 10000 calls
    // the loop ends and the codes so far are compared.
    if (n > 10000) break;
  }
  // The call count is written only when a caller asks for it.
  if (calls != nullptr) *calls = n;
  return out;
}

// A fresh reader and queue for every list, so an unfinished Alt entry from one case cannot carry
// into the next.
std::vector<int> codes_of(const std::vector<KeyRecord>& records) {
  ConsoleKeyReader reader;
  Queue queue;
  for (const KeyRecord& r : records) queue.add(r);
  return codes(reader, queue);
}

// Windows reports the keypad digits with Num Lock on as VK_NUMPADn and,
// while Alt is held, with no character.
KeyRecord pad_down(int digit) {
  // A keypad digit pressed while Alt is held: virtual key kNumpad0 plus the digit, the digit's
  // scan code from kKeypadDigitScans, character 0 and left Alt in the state. The digit indexes
  // that table; every use here passes 0 to 9.
  return down(kNumpad0 + digit, kKeypadDigitScans[static_cast<std::size_t>(digit)], 0, kAlt);
}
KeyRecord pad_up(int digit) {
  // The matching release. The entry counts a digit when it is released, not when it is pressed.
  return up(kNumpad0 + digit, kKeypadDigitScans[static_cast<std::size_t>(digit)], 0, kAlt);
}
// Alt pressed. In the cases below the number typed comes out only on kAltUpEndingEntry, whose
// state carries control::kAltNumpadEnd; a plain kAltUp gives nothing.
const KeyRecord kAltDown = down(vk::kAlt, scan::kAlt, 0, kAlt);
const KeyRecord kAltUp = up(vk::kAlt, scan::kAlt, 0);
const KeyRecord kAltUpEndingEntry = up(vk::kAlt, scan::kAlt, 0, control::kAltNumpadEnd);

// A list of records and the non-zero codes it gives, in order. An empty codes list means every
// record gives 0.
struct SequenceCase {
  const char* what;
  std::vector<KeyRecord> records;
  std::vector<int> codes;
};

// The number grows digit by digit and is taken modulo 256. Digits 3, 0, 0 give 3, 30, 300, and 300
// − 256 = 44. Digits 2, 5, 5 give 255. Digits 2, 5, 6 give 256, which wraps to 0, and codes()
// drops a 0, so that case expects nothing.
std::vector<SequenceCase> sequence_cases() {
  // Each call builds the vectors afresh; the test takes them by value once per run.
  return {
      {"Alt, keypad 6 and 5, Alt released gives 65",
       {kAltDown, pad_down(6), pad_up(6), pad_down(5), pad_up(5), kAltUpEndingEntry},
       {65}},
      {"the number is taken modulo 256 digit by digit",
       {kAltDown, pad_down(3), pad_up(3), pad_down(0), pad_up(0), pad_down(0), pad_up(0), kAltUpEndingEntry},
       {44}},
      {"255",
       {kAltDown, pad_down(2), pad_up(2), pad_down(5), pad_up(5), pad_down(5), pad_up(5), kAltUpEndingEntry},
       {255}},
      {"a number of 256 gives no key",
       {kAltDown, pad_down(2), pad_up(2), pad_down(5), pad_up(5), pad_down(6), pad_up(6), kAltUpEndingEntry},
       {}},
      {"Alt held down repeats and is still one entry",
       {kAltDown, kAltDown, pad_down(9), kAltDown, pad_up(9), pad_down(7), pad_up(7), kAltUpEndingEntry},
       {97}},
      {"Alt alone gives nothing", {kAltDown, kAltUp}, {}},
      {"Alt alone marked as an entry gives nothing", {kAltDown, kAltUpEndingEntry}, {}},
      {"without the console's mark the release gives nothing",
       {kAltDown, pad_down(6), pad_up(6), pad_down(5), pad_up(5), kAltUp},
       {}},
      {"a digit typed after an unmarked release is a digit again",
       {kAltDown, kAltUp, down(kNumpad0 + 5, 0x4C, '5', kNum), up(kNumpad0 + 5, 0x4C, '5', kNum)},
       {53}},
      // Alt+C as Windows and wine both report it: Alt goes down first.
      {"Alt+C", {kAltDown, down('C', 0x2E, 'c', kAlt), up('C', 0x2E, 'c', kAlt), kAltUp}, {302}},
      {"another key ends the entry and is read itself",
       {kAltDown, pad_down(6), pad_up(6), down('X', 0x2D, 'x', kAlt), up('X', 0x2D, 'x', kAlt), kAltUpEndingEntry},
       {301}},
      {"an enhanced key ends the entry and is read itself",
       {kAltDown, pad_down(4), pad_up(4), down(vk::kUp, 0x48, 0, kAlt | kEnhanced),
        up(vk::kUp, 0x48, 0, kAlt | kEnhanced), kAltUpEndingEntry},
       {408}},
      // Wine reports the grey arrows without the enhanced flag, so with Alt
      // held they are keypad digits, as keypad 8 with Num Lock off is.
      {"Alt with an arrow that is not marked enhanced is keypad entry",
       {kAltDown, down(vk::kUp, 0x48, 0, kAlt), up(vk::kUp, 0x48, 0, kAlt), kAltUp},
       {}},
      {"Num Lock off: Alt, keypad 6 (Right), keypad 5 gives 65",
       {kAltDown, down(vk::kRight, 0x4D, 0, kAlt), up(vk::kRight, 0x4D, 0, kAlt), down(0x0C, 0x4C, 0, kAlt),
        up(0x0C, 0x4C, 0, kAlt), kAltUpEndingEntry},
       {65}},
      {"keypad digits without Alt are characters",
       {down(kNumpad0 + 1, 0x4F, '1', kNum), up(kNumpad0 + 1, 0x4F, '1', kNum), down(kNumpad0 + 2, 0x50, '2', kNum)},
       {49, 50}},
      {"right Alt (enhanced) with a letter",
       {down(vk::kAlt, scan::kAlt, 0, kAltGr | kEnhanced), down('A', 0x1E, 0xA5, kAltGr), up('A', 0x1E, 0xA5, kAltGr),
        up(vk::kAlt, scan::kAlt, 0, kEnhanced)},
       {0xA5}},
      {"key-up records give no key", {up('A', 0x1E, 'a'), up(vk::kEnter, 0x1C, 13)}, {}},
      {"repeat count 3 gives three codes", {down('A', 0x1E, 'a', 0, 3), up('A', 0x1E, 'a')}, {97, 97, 97}},
      {"repeat count 0 gives one code", {down('A', 0x1E, 'a', 0, 0)}, {97}},
      {"a repeated special key", {down(vk::kDown, 0x50, 0, 0, 4), down(vk::kEnter, 0x1C, 13)}, {24, 24, 24, 24, 13}},
      {"letters, Enter, Escape, arrows, F1 as wine sends them",
       {down('A', 0x1E, 'a'), up('A', 0x1E, 'a'), down(vk::kShift, 0x2A, 0, kShift), down('T', 0x14, 'T', kShift),
        up('T', 0x14, 'T', kShift), up(vk::kShift, 0x2A, 0), down(vk::kEnter, 0x1C, 13), up(vk::kEnter, 0x1C, 13),
        down(vk::kEscape, 0x01, 0), up(vk::kEscape, 0x01, 0), down(vk::kUp, 0x48, 0), up(vk::kUp, 0x48, 0),
        down(vk::kLeft, 0x4B, 0), up(vk::kLeft, 0x4B, 0), down(vk::kF1, 0x3B, 0), up(vk::kF1, 0x3B, 0)},
       {97, 84, 13, 27, 5, 19, 28}},
  };
}

// Each case runs on its own reader through codes_of; the failure names the case.
TEST(Win32KeySequenceTest, EachSequenceOfRecordsGivesItsCodes) {
  for (const SequenceCase& c : sequence_cases()) {
    EXPECT_EQ(codes_of(c.records), c.codes) << c.what;
  }
}

// The entry on its own, step by step: Alt down is not consumed but starts the entry; keypad 6 down
// is consumed with the number still 0; its release makes the number 6; the marked Alt release ends
// the entry and hands out 6.
TEST(Win32AltNumpadTest, TheEntryKeepsItsStateBetweenRecords) {
  AltNumpadEntry entry;
  EXPECT_FALSE(entry.feed(kAltDown).consumed) << "Alt going down is read as a key too (it gives none)";
  EXPECT_TRUE(entry.active());
  EXPECT_EQ(entry.number(), 0);
  EXPECT_TRUE(entry.feed(pad_down(6)).consumed);
  EXPECT_EQ(entry.number(), 0) << "digits count when released";
  EXPECT_TRUE(entry.feed(pad_up(6)).consumed);
  EXPECT_EQ(entry.number(), 6);
  // The Outcome of the ending record carries the number as its code and marks the record consumed.
  const AltNumpadEntry::Outcome end = entry.feed(kAltUpEndingEntry);
  EXPECT_TRUE(end.consumed);
  EXPECT_EQ(end.code, 6);
  EXPECT_FALSE(entry.active());
  EXPECT_FALSE(entry.feed(pad_down(6)).consumed) << "after the entry a digit is a key again";
}

// Three records are added before the first call. The down record has a repeat of 2, so it gives
// 'a' on two calls before the reader moves on.
TEST(Win32KeyReaderTest, OneRecordPerCallAndTheRepeatKeepsTheRecordCurrent) {
  ConsoleKeyReader reader;
  Queue queue;
  queue.add(down('A', 0x1E, 'a', 0, 2));
  queue.add(up('A', 0x1E, 'a'));
  queue.add(down('B', 0x30, 'b'));
  // This first call pulls all three records in one read and gives the first 'a'.
  EXPECT_EQ(reader.read_key(kEventKeyboard, queue), 'a');
  // One repeat of the record is still left, so the reader reports it as pending.
  EXPECT_TRUE(reader.has_pending());
  EXPECT_EQ(reader.read_key(kEventKeyboard, queue), 'a');
  // The key-up takes a call of its own and gives 0: one record per call.
  EXPECT_EQ(reader.read_key(kEventKeyboard, queue), 0) << "the key-up record";
  EXPECT_EQ(reader.read_key(kEventKeyboard, queue), 'b');
  EXPECT_FALSE(reader.has_pending());
  EXPECT_EQ(reader.read_key(kEventKeyboard, queue), 0) << "nothing waits";
  // No later call reads from the queue again.
  EXPECT_EQ(queue.reads, 1) << "the three records came in one read";
}

// 100 key-downs against a buffer of kBufferRecords: reads of 32, 32, 32 and 4 make 4 reads, the
// largest 32. Every letter uses scan code 0x1E and differs only in virtual key and character.
TEST(Win32KeyReaderTest, ReadsAtMost32RecordsAndLosesNoneOfALongBurst) {
  ConsoleKeyReader reader;
  Queue queue;
  std::vector<int> typed;
  for (int i = 0; i < 100; ++i) {
    const int ch = 'a' + i % 26;
    queue.add(down(std::toupper(ch), 0x1E, ch));
    typed.push_back(ch);
  }
  // The codes come back in the order typed, none lost across the four batches.
  EXPECT_EQ(codes(reader, queue), typed);
  EXPECT_EQ(queue.largest_read, ConsoleKeyReader::kBufferRecords);
  EXPECT_EQ(queue.reads, 4);
}

// An entry split across two drains of the queue: the first drain sees only Alt and keypad 6 going
// down and gives nothing.
TEST(Win32KeyReaderTest, AnEntrySpreadOverTwoReadsStillGivesItsCode) {
  ConsoleKeyReader reader;
  Queue queue;
  queue.add(kAltDown);
  queue.add(pad_down(6));
  EXPECT_EQ(codes(reader, queue), std::vector<int>{});
  // The entry's state stayed in the reader: the 6 released here and the 5 make 65 on the marked
  // Alt release, and 'z' follows as a key of its own.
  queue.add(pad_up(6));
  queue.add(pad_down(5));
  queue.add(pad_up(5));
  queue.add(kAltUpEndingEntry);
  queue.add(down('Z', 0x2C, 'z'));
  EXPECT_EQ(codes(reader, queue), (std::vector<int>{65, 'z'}));
}

// A record that is not a key takes one call and gives 0; the next record is still read on the call
// after.
TEST(Win32KeyReaderTest, OtherRecordsGiveNoKeyAndDoNotHideTheNext) {
  ConsoleKeyReader reader;
  Queue queue;
  queue.add(InputRecord{});  // a focus record
  queue.add(down(vk::kEnter, 0x1C, 13));
  EXPECT_EQ(reader.read_key(kEventKeyboard, queue), 0);
  EXPECT_EQ(reader.read_key(kEventKeyboard, queue), 13);
}

// Takes row then column, as CursorPosition does, but MouseRecord stores the column first.
MouseRecord mouse_at(int row, int column, std::uint32_t buttons, std::uint32_t flags) {
  return MouseRecord{column, row, buttons, flags, 0};
}

// One mouse case: mask selects which mouse events give codes, and codes lists the codes expected
// in order.
struct MouseCase {
  const char* what;
  int mask;
  std::vector<MouseRecord> records;
  std::vector<int> codes;
};

// Short names for the button and event flags of a mouse record.
constexpr std::uint32_t kLeft = mouse::kLeftButton;
constexpr std::uint32_t kRight = mouse::kRightButton;
constexpr std::uint32_t kMoved = mouse::kMoved;
constexpr std::uint32_t kTwice = mouse::kDoubleClick;

// "The release of the button pressed last": right down gives 1004, and the release with no buttons
// held is taken as the right release, 1005; then left down 1002 and its release 1003. Under the
// mask kEventKeyboard every mouse record gives 0; the mask 255 lets every event through.
std::vector<MouseCase> mouse_cases() {
  return {
      {"keyboard only: no mouse codes",
       kEventKeyboard,
       {mouse_at(1, 1, kLeft, 0), mouse_at(1, 1, 0, 0), mouse_at(2, 2, 0, kMoved)},
       {}},
      {"everything: click, move, release",
       255,
       {mouse_at(1, 1, kLeft, 0), mouse_at(1, 2, kLeft, kMoved), mouse_at(1, 2, 0, 0)},
       {1002, 1001, 1003}},
      {"double clicks",
       255,
       {mouse_at(1, 1, kLeft, 0), mouse_at(1, 1, 0, 0), mouse_at(1, 1, kLeft, kTwice), mouse_at(1, 1, 0, 0),
        mouse_at(3, 3, kRight, 0), mouse_at(3, 3, 0, 0), mouse_at(3, 3, kRight, kTwice), mouse_at(3, 3, 0, 0)},
       {1002, 1003, 1006, 1003, 1004, 1005, 1007, 1005}},
      {"left down only",
       kEventLeftDown,
       {mouse_at(1, 1, 0, kMoved), mouse_at(1, 1, kLeft, 0), mouse_at(1, 1, 0, 0), mouse_at(1, 1, kRight, 0)},
       {1002}},
      {"the release of the button pressed last",
       kEventLeftUp | kEventRightUp | kEventLeftDown | kEventRightDown,
       {mouse_at(1, 1, kRight, 0), mouse_at(1, 1, 0, 0), mouse_at(1, 1, kLeft, 0), mouse_at(1, 1, 0, 0)},
       {1004, 1005, 1002, 1003}},
      {"a release before any press gives nothing", kEventLeftUp | kEventRightUp, {mouse_at(1, 1, 0, 0)}, {}},
      {"a move is no release",
       kEventLeftDown | kEventLeftUp,
       {mouse_at(1, 1, kLeft, 0), mouse_at(1, 2, 0, kMoved)},
       {1002}},
  };
}

// A fresh reader and queue per case, with the case's mask passed through codes().
TEST(Win32MouseTest, EachSequenceOfRecordsGivesItsCodes) {
  for (const MouseCase& c : mouse_cases()) {
    ConsoleKeyReader reader;
    Queue queue;
    for (const MouseRecord& r : c.records) queue.add(r);
    EXPECT_EQ(codes(reader, queue, c.mask), c.codes) << c.what;
  }
}

// The position of a mouse record is kept for mouse_position, and only when the mask looks at mouse
// events.
TEST(Win32MouseTest, ThePositionIsKeptForTheMouseRowAndColumn) {
  ConsoleKeyReader reader;
  Queue queue;
  queue.add(mouse_at(13, 27, kLeft, 0));
  EXPECT_EQ(reader.read_key(255, queue), 1002);
  // Row 13, column 27, as mouse_at was given them; MouseRecord's column-first order does not show
  // here.
  EXPECT_EQ(reader.mouse_position(), (CursorPosition{13, 27}));
  queue.add(mouse_at(20, 5, 0, kMoved));
  EXPECT_EQ(reader.read_key(kEventKeyboard, queue), 0);
  EXPECT_EQ(reader.mouse_position(), (CursorPosition{13, 27})) << "a mask without mouse bits does not look";
}

// Built with false, the reader gives no code for a mouse record even under mask 255; the key after
// it is still read.
TEST(Win32MouseTest, WithoutMouseInputMouseRecordsGiveNothing) {
  ConsoleKeyReader reader(false);
  Queue queue;
  queue.add(mouse_at(1, 1, kLeft, 0));
  queue.add(down('A', 0x1E, 'a'));
  EXPECT_EQ(codes(reader, queue, 255), std::vector<int>{'a'});
}

}  // namespace
}  // namespace jq::win32
