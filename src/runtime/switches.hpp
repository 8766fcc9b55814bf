// The argument vector and the internal start-up switches: arguments that
// begin with "//", or, when none matches, the CORVANE (else VESPERA)
// environment variable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jq {

// Stores the vector exactly as the OS gave it (element 0 is the program
// path) and reads the switch variables once.
void set_argument_vector(std::vector<std::string> arguments);
const std::vector<std::string>& argument_vector();

// The arguments 1 to count-1 that are not switches, in order.
std::vector<std::string> ordinary_arguments();

// Lookup by name: a switch matches every name that is a prefix of it,
// compared without regard to case ("//INFOX" matches INFO; any switch
// beginning with F matches F). The first match wins.
bool switch_present(const char* name);
std::optional<std::string> switch_text(const char* name);
// The value as a decimal number (leading blanks and a sign allowed, digits
// up to the first other character, no digits gives 0); -1 when absent.
std::int64_t switch_number(const char* name);

}  // namespace jq
