// ErrorObject: one failure, as the raising operation describes it and the
// error handler sees it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/item.hpp"

namespace jq {

// Generic codes the system raises (the rest only have texts).
inline constexpr int kGenArgument = 1;
inline constexpr int kGenZeroDivisor = 5;
inline constexpr int kGenNoVariable = 14;
inline constexpr int kGenIllegalAlias = 17;
inline constexpr int kGenAliasInUse = 18;
inline constexpr int kGenOpen = 21;
inline constexpr int kGenRead = 23;
inline constexpr int kGenWrite = 24;
inline constexpr int kGenCorruption = 32;
inline constexpr int kGenDataType = 33;
inline constexpr int kGenDataWidth = 34;
inline constexpr int kGenNoWorkarea = 35;
inline constexpr int kGenLockRequired = 38;
inline constexpr int kGenWriteNotAllowed = 39;
inline constexpr int kGenAppendLock = 40;

// The permissions as one flag word.
inline constexpr unsigned kCanRetry = 1;
inline constexpr unsigned kCanSubstitute = 2;
inline constexpr unsigned kCanDefault = 4;

struct ErrorObject {
  std::optional<std::vector<Item>> args;
  bool can_default = false;
  bool can_retry = false;
  bool can_substitute = false;
  Item cargo;
  std::string description;
  std::string filename;
  int gencode = 0;
  std::string operation;
  int oscode = 0;
  int severity = 2;
  int subcode = 0;
  std::string subsystem;
  int tries = 0;
  std::optional<std::string> procname;
  std::optional<int> procline;
  std::string modulename;

  // Number of active routines when the error was made; the routine that
  // raised it is the innermost of them. "Called from" lists and the error
  // log trace start below it, so the handler's own routines never show.
  std::size_t stack_depth = 0;

  unsigned flags() const {
    return (can_retry ? kCanRetry : 0) | (can_substitute ? kCanSubstitute : 0) | (can_default ? kCanDefault : 0);
  }
};

// The fields a raising operation sets; the rest keep their start values.
// An empty description becomes the text of the generic code.
struct ErrorSpec {
  int gencode = 0;
  int subcode = 0;
  std::string_view subsystem = "BASE";
  std::string_view operation = "";
  std::string_view description = "";
  std::string_view filename = "";
  int oscode = 0;
  unsigned flags = 0;
  int severity = 2;
  std::optional<std::vector<Item>> args = std::nullopt;
};

// The text of a generic code ("" for codes without one).
std::string_view generic_error_text(int gencode);

// Creates the object with its start values, sets the given fields and
// takes PROCNAME, PROCLINE and MODULENAME from the running routine.
ErrorObject new_runtime_error(const ErrorSpec& fields);

}  // namespace jq
