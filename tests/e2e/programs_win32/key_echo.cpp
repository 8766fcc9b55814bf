// Test-only Windows program for the console's end-to-end tests under wine.
// It starts the console as jqjob does, shows its size and binding on the
// screen, then takes keys with INKEY(0) and writes the code of each one to
// keys.txt in the current folder (one per line, flushed at once) and on row
// 10, until "q", the end of the keyboard (INKEY(0) gives 0 at once when
// there is none) or a cancel. The first argument picks a variant:
// "nocancel" turns the cancel setting off, so Alt+C reaches INKEY as 302.
#include <fstream>
#include <string>
#include <vector>

#include "console/colour.hpp"
#include "console/console.hpp"
#include "console/keyboard.hpp"
#include "console/screen.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/run_state.hpp"
#include "runtime/settings.hpp"
#include "runtime/switches.hpp"

namespace {

using jq::Item;

void draw() {
  jq::SETCOLOR(Item(""));
  jq::SCROLL();
  jq::DISPOUTAT(Item(0), Item(0), Item("key echo"), Item("GR+/B"));
  jq::DISPOUTAT(
      Item(1), Item(0),
      Item("maxrow=" + std::to_string(jq::MAXROW().as_int64()) + " maxcol=" + std::to_string(jq::MAXCOL().as_int64())));
  jq::SETPOS(Item(8), Item(5));
}

void keys() {
  jq::ProcFrame frame("KEYS", "key_echo");
  for (;;) {
    frame.at(1);
    const int code = static_cast<int>(jq::INKEY(jq::args(0)).as_int64());
    frame.at(2);
    std::ofstream("keys.txt", std::ios::app) << code << "\n";
    jq::DISPOUTAT(Item(10), Item(0), Item("key=" + std::to_string(code) + "      "));
    jq::SETPOS(Item(8), Item(5));
    if (code == 'q' || code == 0) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  jq::set_argument_vector(std::vector<std::string>(argv, argv + argc));
  const std::string variant = argc > 1 ? argv[1] : "";
  jq::create_settings();
  jq::start_console();
  if (variant == "nocancel") jq::SET(jq::args(jq::Set::cancel, false));
  draw();
  int exit_code = 0;
  try {
    keys();
  } catch (const jq::QuitUnwind&) {
    exit_code = 3;
  }
  jq::stop_console();
  return exit_code;
}
