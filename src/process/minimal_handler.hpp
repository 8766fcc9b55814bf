// The error handler in force from start-up step 5 until the default one is
// installed: it describes the error on standard output and quits.
#pragma once

#include "runtime/error_object.hpp"
#include "runtime/item.hpp"

namespace jq {

Item minimal_error_handler(ErrorObject& error);

}  // namespace jq
