// The raising protocol: every failure reaches the current error handler
// through raise_error (answer retry or default) or raise_error_substitute
// (a value). Raising operations loop on retry and give up quietly on
// default; no error codes travel upward.
#pragma once

#include <functional>

#include "runtime/error_object.hpp"
#include "runtime/item.hpp"

namespace jq {

using ErrorHandler = std::function<Item(ErrorObject&)>;

enum class ErrorAnswer { retry, default_answer };

// Calls the handler; on retry adds 1 to TRIES. A handler that asked for a
// quit ends the process before this returns. Unrecoverable cases (no
// handler, nesting too deep, an answer the error does not allow) end in
// internal errors 9002, 9003 and 9001.
ErrorAnswer raise_error(ErrorObject& error);

// For errors raised with can-substitute: the handler's value is the result.
Item raise_error_substitute(ErrorObject& error);

// ERRORBLOCK([handler]): the handler in force before the call; a handler
// given becomes the current one.
ErrorHandler ERRORBLOCK(ErrorHandler handler = nullptr);

// Replaces the handler without ERRORBLOCK's "callable only" rule: start-up
// installs the minimal handler with it, tests clear it.
void install_error_handler(ErrorHandler handler);

// Handler calls active right now.
int error_handler_depth();

}  // namespace jq
