// TmuxSession: a real terminal for end-to-end tests. Starts a tmux server
// of its own (tmux -L <unique>, so tests run in parallel and never touch
// the user's tmux) with one session of a given size running a command,
// types keys into it, reads the screen back with its characters and SGR
// colours per cell, and kills the server at the end. POSIX only.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.hpp"
#include "support/subprocess.hpp"

namespace jq::test {

// One screen cell as the terminal shows it. Colours are ANSI indexes 0-15
// (8-15 the bright ones); -1 is the terminal's default colour.
struct TerminalCell {
  std::string text = " ";  // one character, UTF-8
  int foreground = -1;
  int background = -1;
  bool line_drawing = false;  // drawn in the line-drawing set (text is the line it shows)
};

// The VT100 line-drawing characters as the lines they show.
inline std::string line_drawing_text(char c) {
  switch (c) {
    case 'j': return "┘";
    case 'k': return "┐";
    case 'l': return "┌";
    case 'm': return "└";
    case 'n': return "┼";
    case 'q': return "─";
    case 't': return "├";
    case 'u': return "┤";
    case 'v': return "┴";
    case 'w': return "┬";
    case 'x': return "│";
    default: return std::string(1, c);
  }
}

struct TerminalScreen {
  std::vector<std::vector<TerminalCell>> cells;
  int cursor_row = 0;
  int cursor_column = 0;
  bool cursor_visible = true;

  const TerminalCell& at(int row, int column) const { return cells.at(row).at(column); }
  // The characters of a row from `left` to `right` (inclusive).
  std::string text(int row, int left = 0, int right = -1) const {
    const auto& line = cells.at(row);
    if (right < 0) right = static_cast<int>(line.size()) - 1;
    std::string out;
    for (int c = left; c <= right; ++c) out += line.at(c).text;
    return out;
  }
};

inline std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Parses `tmux capture-pane -e -N -p` output: text with SGR sequences,
// and SO / SI around cells drawn in the line-drawing set.
inline TerminalScreen parse_capture(const std::string& captured, int rows, int columns) {
  TerminalScreen screen;
  screen.cells.assign(static_cast<std::size_t>(rows), std::vector<TerminalCell>(static_cast<std::size_t>(columns)));
  int row = 0;
  int column = 0;
  int fg = -1;
  int bg = -1;
  bool line_drawing = false;
  auto apply_sgr = [&](const std::string& parameters) {
    std::vector<int> n;
    std::string number;
    for (char c : parameters + ";") {
      if (c == ';' || c == ':') {
        n.push_back(number.empty() ? 0 : std::stoi(number));
        number.clear();
      } else {
        number += c;
      }
    }
    for (std::size_t i = 0; i < n.size(); ++i) {
      int p = n[i];
      if (p == 0) {
        fg = bg = -1;
      } else if (p >= 30 && p <= 37) {
        fg = p - 30;
      } else if (p >= 90 && p <= 97) {
        fg = p - 90 + 8;
      } else if (p == 39) {
        fg = -1;
      } else if (p >= 40 && p <= 47) {
        bg = p - 40;
      } else if (p >= 100 && p <= 107) {
        bg = p - 100 + 8;
      } else if (p == 49) {
        bg = -1;
      } else if ((p == 38 || p == 48) && i + 2 < n.size() && n[i + 1] == 5) {
        (p == 38 ? fg : bg) = n[i + 2];
        i += 2;
      }
    }
  };
  for (std::size_t i = 0; i < captured.size();) {
    unsigned char c = static_cast<unsigned char>(captured[i]);
    if (c == 0x1b && i + 1 < captured.size() && captured[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7e)) ++end;
      if (end < captured.size() && captured[end] == 'm') apply_sgr(captured.substr(i + 2, end - i - 2));
      i = end + 1;
      continue;
    }
    if (c == '\n') {
      ++row;
      column = 0;
      ++i;
      continue;
    }
    if (c == 0x0e || c == 0x0f) {
      line_drawing = c == 0x0e;
      ++i;
      continue;
    }
    std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    if (row < rows && column < columns) {
      screen.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
          line_drawing && length == 1 ? TerminalCell{line_drawing_text(captured[i]), fg, bg, true}
                                      : TerminalCell{captured.substr(i, length), fg, bg};
    }
    ++column;
    i += length;
  }
  return screen;
}

class TmuxSession {
 public:
  struct Options {
    int rows = 25;
    int columns = 80;
    std::string term = "xterm-256color";
    std::map<std::string, std::string> environment;
  };

  explicit TmuxSession(const std::string& command) : TmuxSession(command, Options{}) {}
  TmuxSession(const std::string& command, Options options) : options_(std::move(options)) {
    static std::atomic<int> counter{0};
    socket_ = "jqtest_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    std::string env = " -e TERM=" + options_.term + " -e LANG=C.UTF-8";
    for (const auto& [name, value] : options_.environment) env += " -e " + shell_quote(name + "=" + value);
    // The pane stays after the command ends, so its last screen and exit
    // status can still be read.
    tmux("-f /dev/null start-server \\; set-option -g remain-on-exit on \\; new-session -d -x " +
         std::to_string(options_.columns) + " -y " + std::to_string(options_.rows) + env + " " + shell_quote(command));
  }
  ~TmuxSession() { tmux("kill-server"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys by tmux name: "a", "Enter", "Escape", "F1", "Up", "M-c", "C-c".
  void send_keys(const std::vector<std::string>& keys) {
    std::string line = "send-keys -t 0";
    for (const std::string& key : keys) line += " " + shell_quote(key);
    tmux(line);
  }
  // Bytes as they are, as if the terminal had sent them.
  void send_bytes(const std::string& bytes) { tmux("send-keys -t 0 -l " + shell_quote(bytes)); }

  std::string plain() { return tmux("capture-pane -p -t 0"); }

  TerminalScreen capture() {
    TerminalScreen screen = parse_capture(tmux("capture-pane -e -N -p -t 0"), options_.rows, options_.columns);
    std::string cursor = tmux("display-message -p -t 0 '#{cursor_y} #{cursor_x} #{cursor_flag}'");
    int visible = 1;
    std::sscanf(cursor.c_str(), "%d %d %d", &screen.cursor_row, &screen.cursor_column, &visible);
    screen.cursor_visible = visible != 0;
    return screen;
  }

  // Waits until the plain screen holds the text; false at the deadline.
  bool wait_for_text(const std::string& text, int timeout_ms = kPatienceMs) {
    return eventually([&] { return plain().find(text) != std::string::npos; }, timeout_ms);
  }

  // Waits until the captured screen passes `check` (a TerminalScreen to a
  // bool); false at the deadline. Programs draw a screen piece by piece, so
  // a test waits for the piece it needs, not for the first one drawn.
  template <class Check>
  bool wait_for_screen(Check check, int timeout_ms = kPatienceMs) {
    return eventually([&] { return static_cast<bool>(check(capture())); }, timeout_ms);
  }

  // Waits for the command to end; its exit status, or -1 at the deadline.
  int wait_for_exit(int timeout_ms = kPatienceMs) {
    int status = -1;
    eventually(
        [&] {
          std::string dead = tmux("display-message -p -t 0 '#{pane_dead} #{pane_dead_status}'");
          int is_dead = 0;
          if (std::sscanf(dead.c_str(), "%d %d", &is_dead, &status) < 1 || !is_dead) status = -1;
          return is_dead != 0;
        },
        timeout_ms);
    return status;
  }

  std::string tmux(const std::string& arguments) {
    return shell_output("tmux -u -L " + socket_ + " " + arguments + " 2>/dev/null");
  }

 private:
  Options options_;
  std::string socket_;
};

}  // namespace jq::test
