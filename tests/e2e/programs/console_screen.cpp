// Test-only program for the console's end-to-end tests. It draws the job's
// window, both frames and coloured text, then shows the code of every key
// typed until "q", the end of the keyboard (INKEY(0) gives 0 at once when
// there is none) or a cancel, and gives the terminal back. Its process id
// stands on row 1 so a test can signal it. With JQ_KEY_LOG set, each
// code is also appended to that file, one line each, so a test can wait
// for every key's code in turn. The first argument picks a
// variant: "alert" shows an ALERT and prints its result after the console
// stopped; "abort" ends through abort() while the screen is up.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
  jq::DISPOUTAT(Item(1), Item(0), Item("pid=" + std::to_string(getpid()) + " "));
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

void keys() {
  jq::ProcFrame frame("KEYS", "console_screen");
  const char* log_name = std::getenv("JQ_KEY_LOG");
  for (;;) {
    frame.at(1);
    int code = static_cast<int>(jq::INKEY(jq::args(0)).as_int64());
    frame.at(2);
    if (log_name != nullptr) {
      if (FILE* log = std::fopen(log_name, "a")) {
        std::fprintf(log, "%d\n", code);
        std::fclose(log);
      }
    }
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
  const int max_row = static_cast<int>(jq::MAXROW().as_int64());
  draw();
  if (variant == "alert") {
    Item choice = jq::ALERT(jq::args("Nie ma pliku jq.dbf;Co robic?", std::vector<Item>{"Quit", "Retry", "Default"}));
    jq::stop_console();
    std::printf("alert=%lld\n", static_cast<long long>(choice.as_int64()));
    return 0;
  }
  if (variant == "abort") {
    jq::INKEY(jq::args(0));
    std::abort();
  }
  try {
    keys();
  } catch (const jq::QuitUnwind&) {
  }
  jq::stop_console();
  std::printf("ended quit=%d maxrow=%d\n", jq::quit_requested() ? 1 : 0, max_row);
  return 0;
}
