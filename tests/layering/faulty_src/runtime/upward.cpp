// A fixture for check_includes.py: each include below breaks one rule.
#include "runtime/item.hpp"
#include "platform/file.hpp"
#include "console/screen.hpp"
#include <unistd.h>
#include <string>
#include "platform/posix/errno_map.hpp"
