// A test's own error handler: records every error raised and answers from
// a script (retry, default, a substitute value), or escapes by throwing
// when no answer the error allows is scripted.
#pragma once

#include <deque>
#include <stdexcept>
#include <vector>

#include "runtime/error_object.hpp"
#include "runtime/item.hpp"
#include "runtime/raise.hpp"
#include "runtime/settings.hpp"

namespace jq::test {

// Thrown out of the handler to leave an operation whose error permits no
// answer (a real handler would have quit there).
struct EscapedError : std::runtime_error {
  EscapedError() : std::runtime_error("error escaped the test handler") {}
};

class ErrorRecorder {
 public:
  ErrorRecorder() {
    install_error_handler([this](ErrorObject& e) { return handle(e); });
  }
  ~ErrorRecorder() { install_error_handler(nullptr); }
  ErrorRecorder(const ErrorRecorder&) = delete;
  ErrorRecorder& operator=(const ErrorRecorder&) = delete;

  // Answers given in order; when they run out, default where allowed,
  // else escape.
  void answer(Item value) { answers_.push_back(std::move(value)); }
  void answer_retry(int times = 1) {
    for (int i = 0; i < times; ++i) answers_.emplace_back(true);
  }

  const std::vector<ErrorObject>& errors() const { return errors_; }
  const ErrorObject& last() const { return errors_.back(); }
  bool empty() const { return errors_.empty(); }
  void clear() { errors_.clear(); }

 private:
  Item handle(ErrorObject& e) {
    errors_.push_back(e);
    if (!answers_.empty()) {
      Item value = answers_.front();
      answers_.pop_front();
      return value;
    }
    if (e.can_default) return Item(false);
    throw EscapedError();
  }

  std::deque<Item> answers_;
  std::vector<ErrorObject> errors_;
};

// Fresh settings and a recorder for every test.
struct RuntimeFixture {
  RuntimeFixture() { create_settings(); }
};

}  // namespace jq::test
