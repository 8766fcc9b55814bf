// INKEY and the looks at the keyboard while the job works.
#pragma once

#include <span>

#include "runtime/item.hpp"

namespace jq {

// INKEY([seconds [, mask]]): the next key code, 0 if none. No argument:
// no wait. A number of seconds waits at most that long (at least a
// millisecond), less than a millisecond waits for a key; the number of
// arguments matters (one non-number waits, two only with a number first).
Item INKEY(std::span<const Item> arguments = {});

// The statement hook: between the job's statements, looks at the console
// at most every few milliseconds, reading the clock only now and then (a
// decrement otherwise). Alt+C and the break key cancel the run at once;
// other keys wait in the type-ahead buffer for the next INKEY.
void poll_console();

// False when keys can never come (no terminal, or it hung up), so that a
// caller that would wait for an answer without a time limit does not
// spin.
bool keyboard_present();

// One look at the console as INKEY makes it: the next code from the
// device, with the cancel keys handled and anything else buffered.
void poll_keyboard(int event_mask);

}  // namespace jq
