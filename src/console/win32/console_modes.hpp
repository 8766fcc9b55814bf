// The console's input and output modes while the program runs, and their
// return on every way out: stop (a normal end, a quit, the cancel keys, the
// break and close events all end there), and the runtime's own stops
// (internal errors, memory exhausted), which call the release installed
// here. The console is shared with the program that started this one,
// usually a command shell that reads its lines in the console's line mode:
// left in the program's mode (no line input, no echo), the shell would take
// every key as a command of its own.
#pragma once

namespace jq::win32 {

class ConsoleModes {
 public:
  // Keeps the modes of `input` (the console's input handle, or null when
  // keys are not read from a console) and of `output` (its screen buffer,
  // or null), then sets the program's input mode: with the mouse, mouse
  // records only (no line input, no echo, no processed input, so Ctrl+C
  // arrives as a key); without it, the mode as found less the mouse
  // records. A handle that is not a console's is left alone.
  ConsoleModes(void* input, void* output, bool mouse);
  ~ConsoleModes();  // gives both modes back and removes the release
  ConsoleModes(const ConsoleModes&) = delete;
  ConsoleModes& operator=(const ConsoleModes&) = delete;
};

}  // namespace jq::win32
