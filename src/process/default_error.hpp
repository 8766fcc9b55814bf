// The default error handler: the two quiet failures of shared use become
// NETERR, a zero divisor yields 0, and everything else is shown in the
// alert dialog with the choices the error allows; Quit writes the console
// lines and the error log and ends the process with exit code 1.
#pragma once

#include <string>

#include "runtime/error_object.hpp"
#include "runtime/item.hpp"

namespace jq {

// Installs the default handler (start-up step 7).
void ERRORSYS();

// The default handler itself.
Item DEFERROR(ErrorObject& error);

// "Error DBFNTX/1001  Open error: jq.dbf" and the like.
Item ERRORMESSAGE(const ErrorObject& error);

// The arguments part: " [ 1] = Type: N Val:          5" per argument.
Item ARGUMENTS(const ErrorObject& error);

}  // namespace jq
