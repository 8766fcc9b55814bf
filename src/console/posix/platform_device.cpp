// The POSIX binding's choice at start: the controlling terminal when the
// process has one, otherwise the console without a screen (a run from cron
// or a service still works, it only shows nothing and reads no keys).
#include <fcntl.h>
#include <unistd.h>

#include "console/binding.hpp"
#include "console/null_device.hpp"
#include "console/posix/terminal_device.hpp"

namespace jq {

std::unique_ptr<ConsoleDevice> make_platform_device() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && isatty(fd)) return std::make_unique<PosixTerminalDevice>(fd);
  if (fd >= 0) close(fd);
  return std::make_unique<NullConsoleDevice>();
}

}  // namespace jq
