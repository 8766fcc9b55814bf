// Windows reports a write beyond what the file may hold as an error of the
// write itself; there is no signal to change.
#include "platform/file_size_signal.hpp"

namespace jq::platform {

void make_file_size_limit_an_error() {}

}  // namespace jq::platform
