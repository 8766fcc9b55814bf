// Puts a replaceable table of system calls back as it was when the guard
// goes out of scope: what a test that replaces entries holds while it runs.
#pragma once

namespace jq::platform {

template <class Table, Table& (*Current)()>
class CallTableGuard {
 public:
  CallTableGuard() : saved_(Current()) {}
  ~CallTableGuard() { Current() = saved_; }
  CallTableGuard(const CallTableGuard&) = delete;
  CallTableGuard& operator=(const CallTableGuard&) = delete;

 private:
  Table saved_;
};

}  // namespace jq::platform
