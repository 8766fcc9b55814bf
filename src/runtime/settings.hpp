// The process-wide numbered settings: created with their defaults at
// start-up, read and changed through SET, read directly by the layers that
// depend on them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "runtime/item.hpp"

namespace jq {

// The settings the system's behaviour depends on, by number.
namespace Set {
inline constexpr int exact = 1;
inline constexpr int fixed = 2;
inline constexpr int decimals = 3;
inline constexpr int date_format = 4;
inline constexpr int epoch = 5;
inline constexpr int path = 6;
inline constexpr int default_folder = 7;
inline constexpr int exclusive = 8;
inline constexpr int deleted = 11;
inline constexpr int cancel = 12;
inline constexpr int debug = 13;
inline constexpr int typeahead = 14;
inline constexpr int color = 15;
inline constexpr int cursor = 16;
inline constexpr int console = 17;
inline constexpr int alternate = 18;
inline constexpr int alternate_file = 19;
inline constexpr int device = 20;
inline constexpr int extra = 21;
inline constexpr int extra_file = 22;
inline constexpr int printer = 23;
inline constexpr int printer_file = 24;
inline constexpr int event_mask = 39;
inline constexpr int language = 100;
inline constexpr int file_case = 105;
inline constexpr int dir_case = 106;
inline constexpr int dir_separator = 107;
inline constexpr int error_handler_depth = 108;
inline constexpr int lock_scheme = 110;
inline constexpr int trim_file_name = 112;
inline constexpr int hard_commit = 116;
inline constexpr int error_log = 119;
}  // namespace Set

enum class SettingKind : std::uint8_t { logical, number, text, character, pair };

// Values of settings 105 and 106.
inline constexpr int kCaseMixed = 0;
inline constexpr int kCaseLower = 1;
inline constexpr int kCaseUpper = 2;

// Creates the table with every default (start-up step 1) / releases it.
void create_settings();
void release_settings();

// Whether the number names a setting, and its kind.
bool setting_exists(int number);
SettingKind setting_kind(int number);

// Direct reads for the layers below the job. A number of the wrong kind
// reads as false / 0 / "".
bool setting_flag(int number);
std::int64_t setting_number(int number);
const std::string& setting_text(int number);
char setting_character(int number);
struct ErrorLogTarget {
  std::string name;
  bool append = false;
};
const ErrorLogTarget& error_log_target();

// SET(number [, value [, append]]): the value before the call; a second
// argument changes the setting as the acceptance rules allow, refusing some
// values with the argument error 1/2020.
Item SET(std::span<const Item> arguments);

// Some settings are held or acted on by a layer above: the colour text by
// the console's colour table, the cursor shape by the screen layer, the
// type-ahead size by the keyboard buffer. That layer installs a hook here at
// its start-up: `read` supplies the value SET reports, `changed` runs after a
// new value was taken.
struct SettingHook {
  std::function<Item()> read;
  std::function<void()> changed;
};
void install_setting_hook(int number, SettingHook hook);

// Stores a text setting without SET's rules (SETCOLOR keeps the colour text
// here).
void store_setting_text(int number, std::string text);

}  // namespace jq
