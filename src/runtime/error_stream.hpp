// The error stream: standard error by default; the console start-up points
// it elsewhere when the STDERR switch says so.
#pragma once

#include <functional>
#include <string_view>

namespace jq {

void write_error_stream(std::string_view bytes);
void set_error_stream(std::function<void(std::string_view)> writer);

}  // namespace jq
