// The settings table: kinds, defaults and the rules by which SET takes a
// new value.
#include "runtime/settings.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "runtime/error_object.hpp"
#include "runtime/raise.hpp"
#include "runtime/run_state.hpp"
#include "runtime/text.hpp"

namespace jq {

namespace {

// One row of kDefaults. number_value is read for the logical, number and character kinds.
// create_settings stores text_value only for text rows; the pair row's name is set separately as
// the error log target.
struct SettingDefault {
  int number;
  SettingKind kind;
  std::int64_t number_value;  // logical: 0/1; number; character: the byte
  const char* text_value;     // text settings (kNoText: none); nullptr otherwise
};

using K = SettingKind;

// A text setting that starts with no text at all, which is not the empty
// text: SET reads it back as NIL (or, for the line break, as the console's
// own) until a value is taken.
constexpr const char* kNoText = nullptr;

// The setting that holds a line break of its own; while it has none it
// reads back as the console's line break.
constexpr int kLineBreakSetting = 118;

// Every setting that exists, with its kind and start value. No other numbers
// exist: SET of any other number returns NIL.
constexpr auto kDefaults = std::to_array<SettingDefault>({
    SettingDefault{1, K::logical, 0, nullptr},
    SettingDefault{2, K::logical, 0, nullptr},
    SettingDefault{3, K::number, 2, nullptr},
    SettingDefault{4, K::text, 0, "mm/dd/yy"},
    SettingDefault{5, K::number, 1900, nullptr},
    SettingDefault{6, K::text, 0, ""},
    SettingDefault{7, K::text, 0, ""},
    SettingDefault{8, K::logical, 1, nullptr},
    SettingDefault{9, K::logical, 0, nullptr},
    SettingDefault{10, K::logical, 0, nullptr},
    SettingDefault{11, K::logical, 0, nullptr},
    SettingDefault{12, K::logical, 1, nullptr},
    SettingDefault{13, K::logical, 0, nullptr},
    SettingDefault{14, K::number, 50, nullptr},
    SettingDefault{15, K::text, 0, "W/N,N/W,N/N,N/N,N/W"},
    SettingDefault{16, K::number, 1, nullptr},
    SettingDefault{17, K::logical, 1, nullptr},
    SettingDefault{18, K::logical, 0, nullptr},
    SettingDefault{19, K::text, 0, kNoText},
    SettingDefault{20, K::text, 0, "SCREEN"},
    SettingDefault{21, K::logical, 0, nullptr},
    SettingDefault{22, K::text, 0, kNoText},
    SettingDefault{23, K::logical, 0, nullptr},
    SettingDefault{24, K::text, 0, "PRN"},
    SettingDefault{25, K::number, 0, nullptr},
    SettingDefault{26, K::logical, 0, nullptr},
    SettingDefault{27, K::logical, 0, nullptr},
    SettingDefault{28, K::logical, 1, nullptr},
    SettingDefault{29, K::logical, 0, nullptr},
    SettingDefault{30, K::logical, 0, nullptr},
    SettingDefault{31, K::logical, 1, nullptr},
    SettingDefault{32, K::logical, 1, nullptr},
    SettingDefault{33, K::logical, 0, nullptr},
    SettingDefault{34, K::text, 0, "::"},
    SettingDefault{35, K::logical, 0, nullptr},
    SettingDefault{36, K::number, 0, nullptr},
    SettingDefault{37, K::logical, 0, nullptr},
    SettingDefault{38, K::logical, 1, nullptr},
    SettingDefault{39, K::number, 128, nullptr},
    SettingDefault{40, K::number, 0, nullptr},
    SettingDefault{41, K::number, 0, nullptr},
    SettingDefault{42, K::text, 0, ""},
    SettingDefault{43, K::logical, 0, nullptr},
    SettingDefault{44, K::logical, 1, nullptr},
    SettingDefault{45, K::logical, 1, nullptr},
    SettingDefault{46, K::number, 0, nullptr},
    SettingDefault{47, K::number, 0, nullptr},
    SettingDefault{100, K::text, 0, "EN"},
    SettingDefault{101, K::logical, 1, nullptr},
    SettingDefault{102, K::logical, 1, nullptr},
    SettingDefault{103, K::text, 0, "trace.log"},
    SettingDefault{104, K::number, 2, nullptr},
    SettingDefault{105, K::number, 0, nullptr},
    SettingDefault{106, K::number, 0, nullptr},
    SettingDefault{107, K::character, '\\', nullptr},
    SettingDefault{108, K::number, 8, nullptr},
    SettingDefault{109, K::logical, 1, nullptr},
    SettingDefault{110, K::number, 0, nullptr},
    SettingDefault{111, K::logical, 0, nullptr},
    SettingDefault{112, K::logical, 0, nullptr},
    SettingDefault{113, K::number, 1, nullptr},
    SettingDefault{114, K::number, 0, nullptr},
    SettingDefault{115, K::text, 0, kNoText},
    SettingDefault{116, K::logical, 1, nullptr},
    SettingDefault{117, K::logical, 0, nullptr},
    SettingDefault{118, K::text, 0, kNoText},
    SettingDefault{119, K::pair, 0, "error.log"},
});

// Number settings whose negative values are refused with the argument error.
constexpr auto kNonNegative = std::to_array<int>({3, 5, 25, 36, 40, 41, 46, 47, 105, 106, 108, 110, 114});

// Longer strings are cut to these lengths, not refused: kMaxText for text settings and kMaxLogName
// for the error log name.
constexpr std::size_t kMaxText = 65535;
constexpr std::size_t kMaxLogName = 255;

// The live value of one setting. value holds 0 or 1, a number, or a byte, depending on kind. text
// and has_text serve text settings. The pair kind keeps its value in Table::error_log instead.
struct Entry {
  SettingKind kind = K::logical;
  std::int64_t value = 0;
  std::string text;
  bool has_text = false;  // text settings: false while none was ever given
};

// has_text set to true is what tells a stored empty text apart from no text at all.
void set_text(Entry& entry, std::string text) {
  entry.text = std::move(text);
  entry.has_text = true;
}

// A stored text wins. Without one, the line-break setting follows console_line_break, which
// changes from CR LF to LF when the console stops. Every other setting reads as NIL.
Item text_value(int number, const Entry& entry) {
  if (entry.has_text) return Item(entry.text);
  if (number == kLineBreakSetting) return Item(console_line_break());
  return Item();
}

// entries is keyed by setting number and filled on demand. error_log holds the pair setting. hooks
// maps a setting number to its read and changed callbacks.
struct Table {
  std::map<int, Entry> entries;
  ErrorLogTarget error_log;
  std::map<int, SettingHook> hooks;
};

Table& table() {
  static Table instance;
  return instance;
}

// A linear search over the fixed table. It never creates entries, so setting_exists and
// setting_kind work before the table is built.
const SettingDefault* find_default(int number) {
  for (const auto& d : kDefaults) {
    if (d.number == number) return &d;
  }
  return nullptr;
}

// An empty map, at start or after release_settings, is rebuilt from the defaults. Any read after
// release_settings therefore sees start values again.
Entry* find(int number) {
  auto& entries = table().entries;
  if (entries.empty()) create_settings();
  auto it = entries.find(number);
  return it == entries.end() ? nullptr : &it->second;
}

bool refuses_negative(int number) {
  return std::find(kNonNegative.begin(), kNonNegative.end(), number) != kNonNegative.end();
}

// The setting as SET reports it.
Item current_value(int number, const Entry& entry) {
  // A read hook replaces the stored value completely in what SET reports.
  auto hook = table().hooks.find(number);
  if (hook != table().hooks.end() && hook->second.read) return hook->second.read();
  switch (entry.kind) {
    case K::logical: return Item(entry.value != 0);
    case K::number: return Item::from_int(entry.value);
    case K::text: return text_value(number, entry);
    case K::character: return Item(std::string(1, static_cast<char>(entry.value)));
    // The pair setting reads as a two-element array: the log name, then the append flag.
    case K::pair: return Item(std::vector<Item>{Item(table().error_log.name), Item(table().error_log.append)});
  }
  return Item();
}

// If raise_error returns, take_value returns without storing, so the setting keeps its old value.
void raise_refused(int number, const Item& value) {
  ErrorObject error = new_runtime_error(
      {.gencode = kGenArgument, .subcode = 2020, .operation = "SET", .args = std::vector<Item>{Item(number), value}});
  raise_error(error);
}

// Only the prefix is compared, so "ONE" counts as true and "Offset" as false. Anything else gives
// nullopt, and the setting stays unchanged.
std::optional<bool> logical_from(const Item& value) {
  if (value.is_logical()) return value.as_logical();
  if (value.is_string()) {
    const std::string& text = value.as_string();
    if (text.size() >= 2 && equals_ignoring_case(text.substr(0, 2), "ON")) return true;
    if (text.size() >= 3 && equals_ignoring_case(text.substr(0, 3), "OFF")) return false;
  }
  return std::nullopt;
}

// Numbers are cut to integers. For setting 104 the words NONE, CURRENT and ALL give 0, 1 and 2;
// other text falls through to the one-character rule.
std::optional<std::int64_t> number_from(int number, const Item& value) {
  if (value.is_number()) return value.as_int64();
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.as_string();
  if (number == Set::file_case || number == Set::dir_case) {
    if (equals_ignoring_case(text, "LOWER")) return kCaseLower;
    if (equals_ignoring_case(text, "UPPER")) return kCaseUpper;
    if (equals_ignoring_case(text, "MIXED")) return kCaseMixed;
    return -1;  // any other text is refused like a negative number
  }
  if (number == 104) {
    if (equals_ignoring_case(text, "NONE")) return 0;
    if (equals_ignoring_case(text, "CURRENT")) return 1;
    if (equals_ignoring_case(text, "ALL")) return 2;
  }
  // A one-character text gives its byte value, not its digit value: "5" stores 53.
  if (text.size() == 1) return static_cast<unsigned char>(text[0]);
  return std::nullopt;
}

// Applies the acceptance rules of the entry's kind. Returns false when the
// value was refused with an error (already raised).
void take_value(int number, Entry& entry, std::span<const Item> arguments) {
  // SET calls this only with at least two arguments.
  const Item& value = arguments[1];
  switch (entry.kind) {
    case K::logical:
      if (auto flag = logical_from(value)) entry.value = *flag ? 1 : 0;
      break;
    case K::number: {
      auto taken = number_from(number, value);
      if (!taken) break;
      // Negative values are stored for settings outside kNonNegative.
      if (*taken < 0 && refuses_negative(number)) {
        raise_refused(number, value);
        return;
      }
      // Any value other than lower or upper becomes mixed; for example, 7 stores kCaseMixed.
      if ((number == Set::file_case || number == Set::dir_case) && *taken != kCaseLower && *taken != kCaseUpper) {
        *taken = kCaseMixed;
      }
      entry.value = *taken;
      break;
    }
    case K::text:
      // NIL stores an empty text with has_text set, so the setting then reads back as "" rather
      // than NIL. Other value types leave it unchanged.
      if (value.is_string()) {
        set_text(entry, value.as_string().substr(0, kMaxText));
      } else if (value.is_nil()) {
        set_text(entry, "");
      }
      break;
    case K::character:
      // Only the first byte is kept. An empty string or a non-string leaves the value as it was.
      if (value.is_string() && !value.as_string().empty()) {
        entry.value = static_cast<unsigned char>(value.as_string()[0]);
      }
      break;
    case K::pair:
      // A non-string leaves both the name and the flag unchanged. The append flag changes only
      // when a logical third argument is given.
      if (!value.is_string()) break;
      table().error_log.name = value.as_string().substr(0, kMaxLogName);
      if (arguments.size() > 2 && arguments[2].is_logical()) {
        table().error_log.append = arguments[2].as_logical();
      }
      break;
  }
}

}  // namespace

// Discards every value taken so far. Text rows marked kNoText start without text, and the error
// log target is reset. Hooks are not touched.
void create_settings() {
  Table& t = table();
  t.entries.clear();
  for (const auto& d : kDefaults) {
    Entry entry;
    entry.kind = d.kind;
    entry.value = d.number_value;
    if (d.text_value != kNoText && d.kind == K::text) set_text(entry, d.text_value);
    t.entries.emplace(d.number, std::move(entry));
  }
  t.error_log = ErrorLogTarget{"error.log", false};
}

// Hooks go away here, and create_settings does not bring them back. The error log target keeps its
// values until the next find rebuilds the table.
void release_settings() {
  table().entries.clear();
  table().hooks.clear();
}

bool setting_exists(int number) { return find_default(number) != nullptr; }

// An unknown number reports the logical kind.
SettingKind setting_kind(int number) {
  const SettingDefault* d = find_default(number);
  return d == nullptr ? K::logical : d->kind;
}

// This and the three accessors below go through find, so they build the table on first use. For an
// unknown number or a different kind they give a neutral value: false, 0, empty text or '\0'.
bool setting_flag(int number) {
  const Entry* entry = find(number);
  return entry != nullptr && entry->kind == K::logical && entry->value != 0;
}

std::int64_t setting_number(int number) {
  const Entry* entry = find(number);
  return entry != nullptr && entry->kind == K::number ? entry->value : 0;
}

// The returned reference points into the map entry and is valid only until the table is next
// cleared by create_settings or release_settings.
const std::string& setting_text(int number) {
  static const std::string kEmpty;
  const Entry* entry = find(number);
  return entry != nullptr && entry->kind == K::text ? entry->text : kEmpty;
}

char setting_character(int number) {
  const Entry* entry = find(number);
  return entry != nullptr && entry->kind == K::character ? static_cast<char>(entry->value) : '\0';
}

const ErrorLogTarget& error_log_target() {
  find(Set::error_log);  // creates the table on first use
  return table().error_log;
}

// Gives the value from before the call. A non-number or unknown setting number gives NIL and
// changes nothing. The changed hook runs whenever a value argument was passed, even when
// take_value ignored or refused it.
Item SET(std::span<const Item> arguments) {
  if (arguments.empty() || !arguments[0].is_number()) return Item();
  int number = static_cast<int>(arguments[0].as_int64());
  Entry* entry = find(number);
  if (entry == nullptr) return Item();
  Item previous = current_value(number, *entry);
  if (arguments.size() >= 2) {
    take_value(number, *entry, arguments);
    auto hook = table().hooks.find(number);
    if (hook != table().hooks.end() && hook->second.changed) hook->second.changed();
  }
  return previous;
}

// Replaces any earlier hook for the same number.
void install_setting_hook(int number, SettingHook hook) { table().hooks[number] = std::move(hook); }

// Bypasses take_value's rules: no length cut and no changed hook. It does nothing for an unknown
// or non-text setting.
void store_setting_text(int number, std::string text) {
  Entry* entry = find(number);
  if (entry != nullptr && entry->kind == K::text) set_text(*entry, std::move(text));
}

}  // namespace jq
