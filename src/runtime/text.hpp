// Byte-string helpers shared by the runtime's operations. Case rules touch
// only A-Z and a-z: no national code page is selected, so every other byte
// stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace jq {

inline char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string to_upper_ascii(std::string_view text);
std::string to_lower_ascii(std::string_view text);
bool equals_ignoring_case(std::string_view a, std::string_view b);

// Leading blanks, tabs, carriage returns and line feeds removed.
std::string_view trim_left_space(std::string_view text);
// Trailing blanks (character 32 only) removed.
std::string_view trim_right_blanks(std::string_view text);

// True when the text is empty or only blanks, tabs, CR and LF.
bool is_empty_text(std::string_view text);

}  // namespace jq
