/*
 * Builds the ErrorObjects that raising operations hand on. new_runtime_error copies an ErrorSpec
 * into a fresh object and fills an empty subsystem or description with defaults, the description
 * coming from generic_error_text. It also unpacks the permission flag word into three booleans and
 * records the innermost active routine from the call stack.
 */
#include "runtime/error_object.hpp"

#include <array>
#include <utility>

#include "runtime/call_stack.hpp"

namespace jq {

namespace {

// One row of the text table: a generic code and its fixed description.
struct GenericText {
  int code;
  const char* text;
};

// The codes are not contiguous (9, 10, 19, 26 to 29 and 42 to 45 have no row), so lookup searches
// the rows one by one instead of indexing.
constexpr auto kGenericTexts = std::to_array<GenericText>({
    GenericText{0, "Unknown error"},
    GenericText{1, "Argument error"},
    GenericText{2, "Bound error"},
    GenericText{3, "String overflow"},
    GenericText{4, "Numeric overflow"},
    GenericText{5, "Zero divisor"},
    GenericText{6, "Numeric error"},
    GenericText{7, "Syntax error"},
    GenericText{8, "Operation too complex"},
    GenericText{11, "Memory low"},
    GenericText{12, "Undefined function"},
    GenericText{13, "No exported method"},
    GenericText{14, "Variable does not exist"},
    GenericText{15, "Alias does not exist"},
    GenericText{16, "No exported variable"},
    GenericText{17, "Illegal characters in alias"},
    GenericText{18, "Alias already in use"},
    GenericText{20, "Create error"},
    GenericText{21, "Open error"},
    GenericText{22, "Close error"},
    GenericText{23, "Read error"},
    GenericText{24, "Write error"},
    GenericText{25, "Print error"},
    GenericText{30, "Operation not supported"},
    GenericText{31, "Limit exceeded"},
    GenericText{32, "Corruption detected"},
    GenericText{33, "Data type error"},
    GenericText{34, "Data width error"},
    GenericText{35, "Workarea not in use"},
    GenericText{36, "Workarea not indexed"},
    GenericText{37, "Exclusive required"},
    GenericText{38, "Lock required"},
    GenericText{39, "Write not allowed"},
    GenericText{40, "Append lock failed"},
    GenericText{41, "Lock Failure"},
    GenericText{46, "array access"},
    GenericText{47, "array assign"},
    GenericText{48, "array dimension"},
    GenericText{49, "not an array"},
    GenericText{50, "conditional"},
});

}  // namespace

std::string_view generic_error_text(int gencode) {
  for (const auto& entry : kGenericTexts) {
    if (entry.code == gencode) return entry.text;
  }
  // A code without a row, such as 9, gives the empty text, so new_runtime_error then leaves the
  // description empty as well.
  return "";
}

ErrorObject new_runtime_error(const ErrorSpec& fields) {
  ErrorObject error;
  error.gencode = fields.gencode;
  error.subcode = fields.subcode;
  // ErrorSpec already defaults the subsystem to BASE; this also covers a caller that sets it to an
  // empty view.
  error.subsystem = fields.subsystem.empty() ? "BASE" : std::string(fields.subsystem);
  error.operation = std::string(fields.operation);
  error.description =
      fields.description.empty() ? std::string(generic_error_text(fields.gencode)) : std::string(fields.description);
  error.filename = std::string(fields.filename);
  error.oscode = fields.oscode;
  error.severity = fields.severity;
  // Each permission is one bit: flags 6 sets can_substitute and can_default but not can_retry, and
  // ErrorObject::flags packs them back the same way.
  error.can_retry = (fields.flags & kCanRetry) != 0;
  error.can_substitute = (fields.flags & kCanSubstitute) != 0;
  error.can_default = (fields.flags & kCanDefault) != 0;
  error.args = fields.args;

  // frames.back() is the innermost routine, the one that raised the error. With no routine active,
  // procname and procline stay empty and modulename stays blank.
  auto frames = active_frames();
  error.stack_depth = frames.size();
  if (!frames.empty()) {
    const FrameInfo& running = frames.back();
    error.procname = std::string(running.name);
    error.procline = running.line;
    error.modulename = std::string(running.module);
  }
  return error;
}

}  // namespace jq
