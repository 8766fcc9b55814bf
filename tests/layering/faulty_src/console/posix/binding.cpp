// A fixture for check_includes.py: a binding may use system headers and
// its own platform's bindings, not the other platform's.
#include <termios.h>
#include "platform/posix/plain_file.hpp"
#include "platform/win32/windows_api.hpp"
