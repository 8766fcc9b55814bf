#include "console/posix/terminal_device.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/key_table.hpp"
#include "platform/clock.hpp"

namespace jq {

namespace {

// A terminal that reports no size (a serial line) gets the console's.
constexpr ScreenSize kFallbackSize{25, 80};
// Two presses of a button within this time on the same cell are a double
// click, as the console's default.
constexpr std::int64_t kDoubleClickMs = 500;
constexpr int kReadChunk = 256;

constexpr const char* kMouseOff = "\x1b[?1003l\x1b[?1000l\x1b[?1006l";
// xterm's modifyOtherKeys, level 1: Ctrl+Enter, Shift+Enter, Ctrl+Tab,
// Ctrl+digit and the like come as CSI sequences instead of the plain byte
// (or nothing), so they give the console's codes; the keys that already
// have a byte of their own (Ctrl+letter) keep it. Level 1 is what xterm,
// tmux (extended-keys on) and their followers understand. Taking the
// request back sets the terminal's own default again.
constexpr const char* kModifiedKeysOn = "\x1b[>4;1m";
constexpr const char* kModifiedKeysOff = "\x1b[>4m";
// The pair in which the console clears its screen (W/N).
constexpr std::uint8_t kClearedAttribute = 0x07;

ScreenSize terminal_size(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return kFallbackSize;
  return {size.ws_row, size.ws_col};
}

std::string terminal_name() {
  const char* term = std::getenv("TERM");
  return term != nullptr ? term : "";
}

TerminalTraits traits_from_environment() {
  const char* term = std::getenv("TERM");
  TerminalTraits traits;
  traits.cursor_styles = term == nullptr || std::strncmp(term, "linux", 5) != 0;
  return traits;
}

}  // namespace

PosixTerminalDevice::PosixTerminalDevice(int tty_fd) : fd_(tty_fd) {}

PosixTerminalDevice::~PosixTerminalDevice() {
  stop();
  if (fd_ >= 0) close(fd_);
}

void PosixTerminalDevice::start(const DeviceOptions& options) {
  set_error_handle(options.error_handle);
  error_handle_ = options.error_handle;
  written_past_screen_ = false;
  mouse_input_ = options.mouse;
  const ScreenSize size = terminal_size(fd_);
  charset_ = make_terminal_charset(kConsoleCodePage, locale_codeset(), line_drawing_for(terminal_name()));
  writer_ = std::make_unique<TerminalWriter>(size.rows, size.columns, &charset_.glyphs, traits_from_environment());
  decoder_ = std::make_unique<KeyDecoder>(charset_.input);
  std::string restore = kMouseOff;
  restore += kModifiedKeysOff;
  writer_->finish(restore);
  modes_ = std::make_unique<TerminalModes>(fd_, restore);
  reset_screen(size, {0, 0});
  std::string out = kModifiedKeysOn;
  writer_->cursor_shape(1, out);
  send(out);
  started_ = true;
}

void PosixTerminalDevice::stop() {
  if (!started_) return;
  close_batches();
  std::string out;
  // A screen left blank in W/N (the end of a normal run) is given back in
  // the terminal's own colours: the same on a dark terminal, the user's
  // theme on a light one, where the shell's later text would otherwise
  // stand in patches on black. A screen with anything on it (the error
  // lines after Quit, a cancel report written to this terminal) stays
  // exactly as drawn.
  if (!written_past_screen_ && writer_->shows_only_blanks(kClearedAttribute)) {
    writer_->clear_in_terminal_colours(out);
  }
  // The cursor stays where the program left it, as on a console, so what
  // follows in the terminal starts there.
  const CursorPosition at = cursor_position();
  if (at.row >= 0 && at.row < screen().rows() && at.column >= 0 && at.column < screen().columns()) {
    writer_->move_cursor(at, out);
  }
  send(out);
  modes_.reset();
  mouse_reports_ = 0;
  started_ = false;
}

void PosixTerminalDevice::write_standard_output(std::string_view bytes) {
  note_output_to(1);
  BufferedConsoleDevice::write_standard_output(bytes);
}

void PosixTerminalDevice::write_standard_error(std::string_view bytes) {
  note_output_to(error_handle_);
  BufferedConsoleDevice::write_standard_error(bytes);
}

// Whether the handle is this terminal (the same character device), so
// that what is written there shows on the screen beside the cells.
void PosixTerminalDevice::note_output_to(int handle) {
  if (written_past_screen_ || !started_) return;
  struct stat target {};
  struct stat terminal {};
  if (fstat(handle, &target) == 0 && fstat(fd_, &terminal) == 0 && S_ISCHR(target.st_mode) &&
      target.st_rdev == terminal.st_rdev) {
    written_past_screen_ = true;
  }
}

void PosixTerminalDevice::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;  // the terminal is gone; nobody is left to see it
    done += static_cast<std::size_t>(n);
  }
}

// One write per flush: hiding first, then the cells, then the cursor put
// back where it is wanted (drawing moved it) and shown.
void PosixTerminalDevice::present(const PresentRequest& request) {
  if (!writer_) return;
  std::string out;
  if (request.shape && *request.shape == 0) writer_->cursor_shape(0, out);
  writer_->draw(request.screen, request.cells, out);
  const CursorPosition at = request.wanted_position;
  const bool on_screen =
      at.row >= 0 && at.row < request.screen.rows() && at.column >= 0 && at.column < request.screen.columns();
  if (request.shape_after != 0 && on_screen) writer_->move_cursor(at, out);
  if (request.shape && *request.shape != 0) writer_->cursor_shape(*request.shape, out);
  send(out);
}

// The suspend gave the terminal back (modes, mouse reports, modified
// keys); they are asked for again along with the whole screen.
void PosixTerminalDevice::check_resumed() {
  if (!modes_ || !modes_->take_resumed()) return;
  send(kModifiedKeysOn);
  mouse_reports_ = 0;
  writer_->forget();
  redraw_all();
}

void PosixTerminalDevice::read_available() {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
    keyboard_ = false;
    return;
  }
  char buffer[kReadChunk];
  ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n < 0 && errno != EINTR && errno != EAGAIN) keyboard_ = false;
  if (n > 0) decoder_->feed(std::string_view(buffer, static_cast<std::size_t>(n)), platform::monotonic_ms());
}

void PosixTerminalDevice::set_mouse_reports(int event_mask) {
  int wanted = 0;
  if (mouse_input_ && (event_mask & kEventMouseAny) != 0) {
    wanted = (event_mask & kEventMouseMove) != 0 ? 1003 : 1000;
  }
  if (wanted == mouse_reports_) return;
  std::string out = kMouseOff;
  if (wanted != 0) out += "\x1b[?" + std::to_string(wanted) + "h\x1b[?1006h";
  send(out);
  mouse_reports_ = wanted;
}

// The console's rules for mouse records, first match wins.
int PosixTerminalDevice::mouse_code(const MouseReport& report, int event_mask) {
  if (!mouse_input_ || (event_mask & ~(kEventKeyboard | 256)) == 0) return 0;
  const CursorPosition cell{report.row, report.column};
  remember_mouse(cell);
  const std::int64_t now = platform::monotonic_ms();
  auto pressed = [&](MouseReport::Button button, int single, int twice) {
    bool double_click = last_pressed_ == button && now - last_press_ms_ <= kDoubleClickMs && last_press_cell_ == cell;
    last_pressed_ = button;
    last_press_ms_ = double_click ? 0 : now;
    last_press_cell_ = cell;
    return double_click ? twice : single;
  };
  if (report.motion) return (event_mask & kEventMouseMove) ? key::kMouseMove : 0;
  if (report.press && report.button == MouseReport::Button::left && (event_mask & kEventLeftDown)) {
    return pressed(MouseReport::Button::left, key::kLeftDown, key::kLeftDouble);
  }
  if (report.press && report.button == MouseReport::Button::right && (event_mask & kEventRightDown)) {
    return pressed(MouseReport::Button::right, key::kRightDown, key::kRightDouble);
  }
  if (report.release) {
    if ((event_mask & kEventLeftUp) && last_pressed_ == MouseReport::Button::left) return key::kLeftUp;
    if ((event_mask & kEventRightUp) && last_pressed_ == MouseReport::Button::right) return key::kRightUp;
  }
  return 0;
}

int PosixTerminalDevice::read_key(int event_mask) {
  if (!started_) return 0;
  check_resumed();
  if (TerminalModes::take_close_request()) return key::kBreak;
  set_mouse_reports(event_mask);
  read_available();
  const std::int64_t now = platform::monotonic_ms();
  while (std::optional<InputEvent> event = decoder_->next(now)) {
    int code = event->kind == InputEvent::Kind::key ? event->code : mouse_code(event->mouse, event_mask);
    if (code != 0) return code;
  }
  return 0;
}

void PosixTerminalDevice::wait_for_input(int milliseconds) {
  if (!started_ || !keyboard_) {
    platform::sleep_ms(milliseconds);
    return;
  }
  if (std::optional<std::int64_t> deadline = decoder_->deadline()) {
    std::int64_t left = std::max<std::int64_t>(*deadline - platform::monotonic_ms(), 0);
    milliseconds = static_cast<int>(std::min<std::int64_t>(milliseconds, left));
  }
  pollfd p{fd_, POLLIN, 0};
  poll(&p, 1, milliseconds);
}

}  // namespace jq
