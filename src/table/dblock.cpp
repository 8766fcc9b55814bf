// Record and file locks of the current area.
#include "platform/hot_path.hpp"
#include "runtime/call_stack.hpp"
#include "table/dbcmd.hpp"
#include "table/table_errors.hpp"
#include "table/work_areas.hpp"

namespace jq {

namespace {

constexpr const char* kModule = "dblock";

JQ_HOT_PATH Item lock_current_record(const char* operation) {
  ProcFrame frame(operation, kModule);
  WorkArea* area = current_area_or_raise(operation);
  if (!area) return Item(false);
  if (!area->shared()) return Item(true);
  // Any other record locks go first (the current record written back
  // before), also when the current record is the one locked.
  return Item(area->lock_record(0, true));
}

}  // namespace

JQ_HOT_PATH Item RLOCK() { return lock_current_record("RLOCK"); }

Item LOCK() { return lock_current_record("LOCK"); }

Item FLOCK() {
  ProcFrame frame("FLOCK", kModule);
  WorkArea* area = current_area_or_raise("FLOCK");
  if (!area) return Item(false);
  if (!area->shared()) return Item(true);
  return Item(area->lock_file());
}

JQ_HOT_PATH Item DBUNLOCK() {
  ProcFrame frame("DBUNLOCK", kModule);
  WorkArea* area = current_area_or_raise("DBUNLOCK");
  if (!area || !area->shared()) return {};
  if (area->has_record_locks()) area->unlock_all_records();
  if (area->file_locked()) area->unlock_file();
  return {};
}

}  // namespace jq
