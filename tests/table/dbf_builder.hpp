// The home of this header is tests/support; this name stays for the tests
// that still include it from here.
#pragma once

#include "support/dbf_builder.hpp"
