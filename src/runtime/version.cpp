#include "runtime/version.hpp"

// Filled in by the build (CMakeLists.txt of this folder).
#ifndef JQ_VERSION
#define JQ_VERSION "0.0.0"
#endif
#ifndef JQ_COMPILER
#define JQ_COMPILER "C++ compiler"
#endif

namespace jq {

std::string runtime_version_line() { return std::string("jqjob ") + JQ_VERSION; }
std::string compiler_line() { return JQ_COMPILER; }
std::string build_date_line() { return std::string(__DATE__) + " " + __TIME__; }

}  // namespace jq
