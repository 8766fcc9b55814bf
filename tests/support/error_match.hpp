// Matching an error object against what a test expects of it: only the
// fields the test names are compared, and a mismatch names every field
// that differs, with both values.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "runtime/error_object.hpp"

namespace jq::test {

struct ExpectedError {
  std::optional<int> gencode = std::nullopt;
  std::optional<int> subcode = std::nullopt;
  std::optional<std::string> subsystem = std::nullopt;
  std::optional<std::string> operation = std::nullopt;
  std::optional<std::string> description = std::nullopt;
  std::optional<std::string> filename = std::nullopt;
  std::optional<int> oscode = std::nullopt;
  std::optional<unsigned> flags = std::nullopt;  // kCanRetry | kCanSubstitute | kCanDefault
  std::optional<int> tries = std::nullopt;
};

// EXPECT_TRUE(error_is(errors_.last(), {.gencode = 24, .subcode = 1011}));
inline ::testing::AssertionResult error_is(const ErrorObject& e, const ExpectedError& expected) {
  std::ostringstream differences;
  auto compare = [&](const char* name, const auto& want, const auto& got) {
    if (want && *want != got) differences << "\n  " << name << ": expected " << *want << ", got " << got;
  };
  compare("gencode", expected.gencode, e.gencode);
  compare("subcode", expected.subcode, e.subcode);
  compare("subsystem", expected.subsystem, e.subsystem);
  compare("operation", expected.operation, e.operation);
  compare("description", expected.description, e.description);
  compare("filename", expected.filename, e.filename);
  compare("oscode", expected.oscode, e.oscode);
  compare("flags", expected.flags, e.flags());
  compare("tries", expected.tries, e.tries);
  if (differences.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "error " << e.subsystem << "/" << e.subcode
                                       << " differs:" << differences.str();
}

}  // namespace jq::test
