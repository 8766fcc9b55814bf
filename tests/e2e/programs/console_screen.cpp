// Test-only program for the console's end-to-end tests: draws the job's
// window, both frames and coloured text, then shows the code of every key
// typed until "q" (or until the run is cancelled), and gives the terminal
// back. "alert" as the first argument shows an ALERT instead and prints its
// result on standard output after the console stopped.
#include <cstdio>
#include <string>

#include "console/alert.hpp"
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
  jq::SETPOS(Item(0), Item(0));
  jq::DISPOUTAT(Item(0), Item(0), Item("console e2e"), Item("GR+/B"));
  jq::DISPBOX(Item(2), Item(2), Item(5), Item(20), Item(1));
  jq::DISPOUTAT(Item(3), Item(4), Item("single"));
  jq::SETCOLOR(Item("W+/R"));
  jq::SCROLL(Item(15), Item(30), Item(19), Item(72));
  jq::DISPBOX(Item(15), Item(30), Item(19), Item(72), Item(2));
  jq::DEVPOS(Item(17), Item(40));
  jq::DEVOUT(Item("Zmienielem      3 pozycji"));
  jq::SETCOLOR(Item(""));
  jq::SETPOS(Item(8), Item(5));
}

int keys() {
  jq::ProcFrame frame("KEYS", "console_screen");
  for (;;) {
    frame.at(1);
    int code = static_cast<int>(jq::INKEY(jq::args(0)).as_int64());
    if (jq::quit_requested()) return 0;
    std::string text = "key=" + std::to_string(code) + "      ";
    jq::DISPOUTAT(Item(10), Item(0), Item(text));
    jq::SETPOS(Item(8), Item(5));
    if (code == 'q') return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  jq::set_argument_vector(std::vector<std::string>(argv, argv + argc));
  jq::create_settings();
  jq::start_console();
  int result = 0;
  if (argc > 1 && std::string(argv[1]) == "alert") {
    draw();
    Item choice = jq::ALERT(jq::args("Nie ma pliku jq.dbf;Co robic?", std::vector<Item>{"Quit", "Retry", "Default"}));
    jq::stop_console();
    std::printf("alert=%lld\n", static_cast<long long>(choice.as_int64()));
    return 0;
  }
  draw();
  try {
    result = keys();
  } catch (const jq::QuitUnwind&) {
  }
  jq::stop_console();
  std::printf("ended quit=%d\n", jq::quit_requested() ? 1 : 0);
  return result;
}
