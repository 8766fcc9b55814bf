/*
 * Writes "Error!" to handle 1, then one CRLF-ended line for each of operation, description and
 * module that is non-empty and for procedure name and line when present, then calls __QUIT; the
 * empty Item is returned only if __QUIT returns.
 */
#include "process/minimal_handler.hpp"

#include <string>

#include "platform/process.hpp"
#include "runtime/run_state.hpp"

namespace jq {

Item minimal_error_handler(ErrorObject& error) {
  std::string text = "Error!\r\n";
  if (!error.operation.empty()) text += "Operation: " + error.operation + "\r\n";
  if (!error.description.empty()) text += "Description: " + error.description + "\r\n";
  if (!error.modulename.empty()) text += "Source: " + error.modulename + "\r\n";
  if (error.procname) text += "Procedure: " + *error.procname + "\r\n";
  if (error.procline) text += "Line: " + std::to_string(*error.procline) + "\r\n";
  platform::write_handle(1, text);
  __QUIT();
  return Item();
}

}  // namespace jq
