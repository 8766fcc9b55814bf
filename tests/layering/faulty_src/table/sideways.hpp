// A fixture for check_includes.py: table and console stand side by side.
#include "console/colour.hpp"
