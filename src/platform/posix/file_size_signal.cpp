// SIGXFSZ ignored: a write beyond the file-size limit then fails with EFBIG.
#include "platform/file_size_signal.hpp"

#include <signal.h>

namespace jq::platform {

void make_file_size_limit_an_error() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace jq::platform
