#include "console/keyboard.hpp"

#include <algorithm>
#include <cmath>

#include "console/console_state.hpp"
#include "console/key_table.hpp"
#include "platform/hot_path.hpp"
#include "runtime/run_state.hpp"
#include "runtime/settings.hpp"

namespace jq {

namespace {

// Idle rounds of a wait last at most this long; the device returns early
// when input arrives, so a key ends the wait at once.
constexpr int kIdleRoundMs = 20;
// While the job works, poll_console reads the clock at one statement in
// kStatementsPerReading, so that most statements cost a decrement, and
// looks at the console when kLookEveryMs have passed since its last look,
// so that the looks (a system call each on a real console) stay few
// however cheap the statements are. A look that is due waits at most
// kStatementsPerReading statements.
constexpr int kStatementsPerReading = 64;
constexpr std::int64_t kLookEveryMs = 5;
// Codes taken per look while the job works: enough to drain a burst of
// typing, few enough that one look stays short.
constexpr int kCodesPerLook = 16;
// A mask with none of these bits asks for no event at all.
constexpr int kAnyEventBits = 0x1FF;

enum class WaitKind { none, limited, forever };

struct WaitRule {
  WaitKind kind = WaitKind::none;
  std::int64_t milliseconds = 0;
};

WaitRule wait_rule(std::span<const Item> arguments) {
  if (arguments.empty()) return {};
  const Item& seconds = arguments[0];
  if (!seconds.is_number()) return arguments.size() == 1 ? WaitRule{WaitKind::forever} : WaitRule{};
  double ms = seconds.as_double() * 1000.0;
  if (!(ms >= 1.0)) return {WaitKind::forever};
  constexpr double kLongest = 1e15;
  return {WaitKind::limited, static_cast<std::int64_t>(std::min(ms, kLongest))};
}

int event_mask(std::span<const Item> arguments) {
  if (arguments.size() >= 2 && arguments[1].is_number()) {
    return static_cast<int>(arguments[1].as_int64());
  }
  return static_cast<int>(setting_number(Set::event_mask));
}

bool cancel_key(int code) { return code == key::kBreak || code == key::kAltC; }

void wait_for_key(const WaitRule& rule, int mask) {
  ConsoleState& s = console_state();
  ConsoleDevice& device = console_device();
  const std::int64_t end = device.now_ms() + rule.milliseconds;
  for (;;) {
    if (quit_requested()) return;
    poll_keyboard(mask);
    if (!s.typeahead.empty()) return;
    if (quit_requested()) return;
    int round = kIdleRoundMs;
    if (rule.kind == WaitKind::limited) {
      std::int64_t left = end - device.now_ms();
      if (left <= 0) return;
      round = static_cast<int>(std::min<std::int64_t>(left, kIdleRoundMs));
    } else if (!device.keyboard_present()) {
      return;
    }
    device.wait_for_input(round);
  }
}

}  // namespace

void poll_keyboard(int event_mask) {
  int code = console_device().read_key(event_mask);
  if (code == key::kNone) return;
  TypeaheadBuffer& typeahead = console_state().typeahead;
  if (cancel_key(code)) {
    if (setting_flag(Set::cancel)) {
      request_cancel();
      typeahead.store(3);
    } else if (code == key::kAltC) {
      typeahead.store(code);
    }
    return;
  }
  typeahead.store(code);
}

bool keyboard_present() { return console_device().keyboard_present(); }

Item INKEY(std::span<const Item> arguments) {
  ConsoleState& s = console_state();
  WaitRule rule = wait_rule(arguments);
  int mask = event_mask(arguments);
  if ((mask & kAnyEventBits) == 0) rule.kind = WaitKind::none;
  if (rule.kind == WaitKind::forever && !console_device().keyboard_present()) rule.kind = WaitKind::none;
  if (rule.kind != WaitKind::none) {
    wait_for_key(rule, mask);
    if (quit_requested()) return Item(0);
  }
  poll_keyboard(mask);
  return Item(s.typeahead.take());
}

namespace {

// A look at the console while the job works: keys wait in the type-ahead
// buffer, a cancel key stops the job.
void look_at_console(ConsoleState& s, std::int64_t now) {
  s.last_look_ms = now;
  if (!setting_flag(Set::cancel)) return;
  ConsoleDevice& device = *s.device;
  int mask = static_cast<int>(setting_number(Set::event_mask));
  for (int i = 0; i < kCodesPerLook; ++i) {
    int code = device.read_key(mask);
    if (code == key::kNone) return;
    if (cancel_key(code)) {
      request_cancel();
      return;
    }
    s.typeahead.store(code);
  }
}

// Every kStatementsPerReading-th statement: the clock, and a look when
// kLookEveryMs have passed since the last. Kept out of poll_console: inline
// there, its calls would make every statement save and restore registers
// for it, and the job's instruction budget (tests/budget) fails.
[[gnu::noinline]] void read_clock_and_look(ConsoleState& s) {
  s.statements_until_reading = kStatementsPerReading - 1;
  const std::int64_t now = s.device->now_ms();
  if (now - s.last_look_ms >= kLookEveryMs) look_at_console(s, now);
}

}  // namespace

JQ_HOT_PATH void poll_console() {
  // Runs at every statement of the job: most statements only count down.
  ConsoleState& s = console_state();
  if (s.statements_until_reading > 0) [[likely]] {
    --s.statements_until_reading;
    return;
  }
  read_clock_and_look(s);
}

}  // namespace jq
