/*
 * Sends error output through one process-wide writer: set_error_stream replaces it, and
 * write_error_stream writes to handle 2 while no writer, or an empty one, is set.
 */
#include "runtime/error_stream.hpp"

#include "platform/process.hpp"

namespace jq {

namespace {
std::function<void(std::string_view)>& writer() {
  static std::function<void(std::string_view)> instance;
  return instance;
}
}  // namespace

void write_error_stream(std::string_view bytes) {
  if (writer()) {
    writer()(bytes);
  } else {
    platform::write_handle(2, bytes);
  }
}

void set_error_stream(std::function<void(std::string_view)> w) { writer() = std::move(w); }

}  // namespace jq
