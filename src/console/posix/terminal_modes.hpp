// The terminal's modes while the console runs, and their restoration on
// every way out: stop, SIGHUP/SIGTERM/SIGINT (which first act as the
// console's close event), a suspend, the fatal signals (SIGSEGV,
// SIGABRT...) and every other signal whose default action ends the
// process (SIGUSR1, SIGALRM, the real-time signals...), after which the
// signal is raised again with its default action, and the runtime's stops
// (internal errors, memory exhausted). The handlers use only
// async-signal-safe calls (tcsetattr, write).
#pragma once

#include <termios.h>

#include <csignal>
#include <string>

namespace jq {

class TerminalModes {
 public:
  // Takes the terminal into raw mode: no echo, no line editing, no signal
  // keys (Ctrl+C is a key), no flow control, no output processing.
  // `restore_bytes` are written to the terminal on the way out (colours
  // reset, cursor shown, mouse reports off).
  TerminalModes(int fd, std::string restore_bytes);
  ~TerminalModes();  // restores the modes and removes the handlers
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  bool raw() const { return raw_; }

  // Set by SIGHUP, SIGTERM or SIGINT; cleared by the read.
  static bool take_close_request();
  // Set when the process went on after a suspend; the modes are raw again
  // and the screen must be drawn anew.
  bool take_resumed();

 private:
  int fd_;
  bool raw_ = false;
};

}  // namespace jq
