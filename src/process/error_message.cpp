// ERRORMESSAGE and ARGUMENTS: the one-line description of an error.
#include <string>

#include "process/default_error.hpp"
#include "runtime/date.hpp"
#include "runtime/number_format.hpp"

namespace jq {

namespace {

// An argument's value as the message shows it: NIL, the string itself, number_display for numbers,
// date digits, .T. or .F. for logicals, and nothing for arrays.
std::string value_text(const Item& value) {
  switch (value.type()) {
    case ItemType::nil: return "NIL";
    case ItemType::string: return value.as_string();
    case ItemType::integer:
    case ItemType::long_integer:
    case ItemType::floating: return number_display(value);
    case ItemType::date: return date_to_digits(value.as_date());
    case ItemType::logical: return value.as_logical() ? ".T." : ".F.";
    case ItemType::array: return "";
  }
  return "";
}

}  // namespace

Item ERRORMESSAGE(const ErrorObject& error) {
  // Severity 2 and above is worded as an Error, anything lower as a Warning.
  std::string message = error.severity > 1 ? "Error " : "Warning ";
  message += error.subsystem;
  message += '/';
  message += number_text(Item(error.subcode));
  message += "  " + error.description;
  // The file name takes precedence; the operation appears only when no file is named.
  if (!error.filename.empty()) {
    message += ": " + error.filename;
  } else if (!error.operation.empty()) {
    message += ": " + error.operation;
  }
  return Item(message);
}

// For each argument, adds " [n] = Type: " and its type letter, with n formatted by STR(args(index,
// 2)), then " Val: " and the value unless it is NIL. An absent argument list gives an empty
// string.
Item ARGUMENTS(const ErrorObject& error) {
  std::string text;
  if (!error.args) return Item(text);
  int index = 1;
  for (const Item& value : *error.args) {
    text += " [" + STR(args(index, 2)).as_string() + "] = Type: " + value.type_letter();
    if (!value.is_nil()) text += " Val: " + value_text(value);
    ++index;
  }
  return Item(text);
}

}  // namespace jq
