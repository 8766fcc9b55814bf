#include "table/lock_separation_check.hpp"

#include "platform/lock_separation.hpp"
#include "runtime/error_object.hpp"
#include "runtime/raise.hpp"
#include "table/table_errors.hpp"

namespace jq {

namespace {

constexpr std::string_view kLocksNotKeptApart = "Locks not kept apart";

}  // namespace

bool locks_kept_apart(const std::string& os_name, std::string_view subsystem) {
  // Unknown is no finding: a second open may fail for reasons of its own
  // (no handle left, a file this user may only read), and the table is
  // then used as before.
  if (platform::probe_lock_separation(os_name) != platform::LockSeparation::not_kept) return true;
  ErrorObject e = new_runtime_error({.gencode = kGenLockFailure,
                                     .subcode = subcode::kLocksNotKeptApart,
                                     .subsystem = subsystem,
                                     .description = kLocksNotKeptApart,
                                     .filename = os_name});
  raise_error(e);
  return false;
}

}  // namespace jq
