#include "console/posix/terminfo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace jq {

namespace {

// A compiled entry (term(5)): a header of six little-endian 16-bit
// numbers, then the names, the booleans (one byte each), a pad byte to an
// even offset, the numbers (2 bytes each, 4 in the 32-bit format), the
// string offsets (2 bytes each; negative: absent) and the string table.
// Extended capabilities may follow; the ones needed here are standard.
constexpr std::uint16_t kMagic16 = 0432;
constexpr std::uint16_t kMagic32 = 01036;
constexpr std::size_t kHeaderBytes = 12;
// Positions in the standard order of string capabilities.
constexpr int kSmacs = 25;
constexpr int kRmacs = 38;
constexpr int kAcsc = 146;
constexpr int kEnacs = 155;
// Entries are a few kilobytes; a bigger file is not one.
constexpr std::size_t kMaxEntryBytes = 1 << 16;

// The VT100 line pieces: ┘ ┐ ┌ └ ┼ ─ ├ ┤ ┴ ┬ │.
constexpr std::string_view kVt100Pieces = "jklmnqtuvwx";

// Terminal names that understand ESC ( 0 when no entry says otherwise.
constexpr std::array<std::string_view, 10> kVt100Families = {"xterm", "screen", "tmux",  "rxvt",    "vt1",
                                                             "vt2",   "linux",  "putty", "konsole", "gnome"};

int read16(std::string_view bytes, std::size_t at) {
  const auto lo = static_cast<unsigned char>(bytes[at]);
  const auto hi = static_cast<unsigned char>(bytes[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

// terminfo's padding ($<5>, $<2*/>) is for terminals that need time; a
// pseudo-terminal or emulator needs none, and the bytes must not reach it.
std::string without_padding(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
      const std::size_t end = text.find('>', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool plain_name(const std::string& term) {
  return !term.empty() && term.find('/') == std::string::npos && term != "." && term != "..";
}

// Entries are often symbolic links to others (xterm-debian, rxvt-m); only
// a regular file at the end is read, never a FIFO or device to wait on.
std::optional<std::string> read_small_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0 || bytes.size() + static_cast<std::size_t>(n) > kMaxEntryBytes) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes.empty() ? std::nullopt : std::optional(bytes);
}

std::vector<std::string> terminfo_folders() {
  std::vector<std::string> folders;
  if (const char* own = std::getenv("TERMINFO"); own != nullptr && *own != '\0') folders.emplace_back(own);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    folders.push_back(std::string(home) + "/.terminfo");
  }
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr && *list != '\0') {
    // An empty element stands for the system's own folders.
    std::string_view rest(list);
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view one = rest.substr(0, colon);
      if (one.empty()) {
        folders.insert(folders.end(), system.begin(), system.end());
      } else {
        folders.emplace_back(one);
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  folders.insert(folders.end(), system.begin(), system.end());
  return folders;
}

}  // namespace

std::optional<TerminfoStrings> parse_terminfo(std::string_view compiled) {
  if (compiled.size() < kHeaderBytes) return std::nullopt;
  const int magic = read16(compiled, 0) & 0xFFFF;
  if (magic != kMagic16 && magic != kMagic32) return std::nullopt;
  const int names = read16(compiled, 2);
  const int booleans = read16(compiled, 4);
  const int numbers = read16(compiled, 6);
  const int strings = read16(compiled, 8);
  const int table_size = read16(compiled, 10);
  if (names < 0 || booleans < 0 || numbers < 0 || strings < 0 || table_size < 0) return std::nullopt;
  std::size_t at = kHeaderBytes + static_cast<std::size_t>(names) + static_cast<std::size_t>(booleans);
  at += at % 2;
  at += static_cast<std::size_t>(numbers) * (magic == kMagic32 ? 4 : 2);
  const std::size_t offsets = at;
  const std::size_t table = offsets + static_cast<std::size_t>(strings) * 2;
  if (table + static_cast<std::size_t>(table_size) > compiled.size()) return std::nullopt;
  const std::string_view string_table = compiled.substr(table, static_cast<std::size_t>(table_size));

  auto capability = [&](int index) -> std::string {
    if (index >= strings) return {};
    const int offset = read16(compiled, offsets + static_cast<std::size_t>(index) * 2);
    if (offset < 0 || static_cast<std::size_t>(offset) >= string_table.size()) return {};
    const std::string_view rest = string_table.substr(static_cast<std::size_t>(offset));
    return without_padding(rest.substr(0, rest.find('\0')));
  };
  return TerminfoStrings{capability(kSmacs), capability(kRmacs), capability(kAcsc), capability(kEnacs)};
}

std::optional<std::string> read_terminfo_entry(const std::string& term) {
  if (!plain_name(term)) return std::nullopt;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& folder : terminfo_folders()) {
    // Letter folders on most systems, hexadecimal ones where file names
    // ignore case.
    for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
      if (auto bytes = read_small_file(folder + "/" + sub + "/" + term)) return bytes;
    }
  }
  return std::nullopt;
}

std::optional<LineDrawingSet> line_drawing_from(const TerminfoStrings& strings) {
  if (strings.enter_alt_charset.empty() || strings.exit_alt_charset.empty()) return std::nullopt;
  LineDrawingSet set;
  set.enable = strings.enable_alt_charset;
  set.enter = strings.enter_alt_charset;
  set.exit = strings.exit_alt_charset;
  const std::string& pairs = strings.alt_charset_pairs;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const auto vt100 = static_cast<unsigned char>(pairs[i]);
    if (vt100 < set.pieces.size() && kVt100Pieces.find(static_cast<char>(vt100)) != std::string_view::npos) {
      set.pieces[vt100] = pairs[i + 1];
    }
  }
  return set;
}

std::optional<LineDrawingSet> line_drawing_for(const std::string& term) {
  if (auto entry = read_terminfo_entry(term)) {
    if (auto strings = parse_terminfo(*entry)) return line_drawing_from(*strings);
  }
  for (std::string_view family : kVt100Families) {
    if (term.compare(0, family.size(), family) != 0) continue;
    std::string pairs;
    for (char piece : kVt100Pieces) pairs += {piece, piece};
    return line_drawing_from(TerminfoStrings{"\x1b(0", "\x1b(B", pairs, ""});
  }
  return std::nullopt;
}

}  // namespace jq
