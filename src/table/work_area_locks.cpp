// Record, file and header/append locks of a work area.
#include "platform/hot_path.hpp"
#include "table/work_area.hpp"

namespace jq {

JQ_HOT_PATH bool WorkArea::raw_lock(LockAction action, std::uint32_t record) {
  // An exclusive open shuts every other program out already.
  if (!shared_) return true;
  const std::optional<LockLayout>& lay = layout();
  if (!lay) return false;
  using platform::LockMode;
  using platform::LockWait;
  switch (action) {
    case LockAction::file_lock: {
      if (file_locked_) return true;
      const LockRange r = file_lock_range(*lay);
      if (!data_.lock(r.offset, r.length, LockWait::no_wait, LockMode::exclusive).ok()) return false;
      file_locked_ = true;
      return true;
    }
    case LockAction::file_unlock: {
      if (!file_locked_) return true;
      const LockRange r = file_lock_range(*lay);
      file_locked_ = false;
      return data_.unlock(r.offset, r.length).ok();
    }
    case LockAction::record_lock:
    case LockAction::record_unlock: {
      // The file lock covers every record byte.
      if (file_locked_) return true;
      const LockRange r = record_lock_range(*lay, record, header_.header_length, record_length_);
      if (action == LockAction::record_lock) {
        return data_.lock(r.offset, r.length, LockWait::no_wait, LockMode::exclusive).ok();
      }
      return data_.unlock(r.offset, r.length).ok();
    }
    case LockAction::header_lock:
    case LockAction::append_lock: {
      if (header_locked_) return true;
      const LockRange r = header_lock_range(*lay);
      // The one lock that waits: the byte is held only for the few writes
      // of an append or a header rewrite. A failure that is no conflict
      // (the OS cannot lock at all) would never pass, so it ends the wait.
      for (;;) {
        const platform::FileStatus status = data_.lock(r.offset, r.length, LockWait::wait, LockMode::exclusive);
        if (status.ok()) break;
        if (status.kind != platform::FileStatusKind::lock_conflict) return false;
      }
      header_locked_ = true;
      return true;
    }
    case LockAction::header_unlock:
    case LockAction::append_unlock: {
      if (!header_locked_) return true;
      const LockRange r = header_lock_range(*lay);
      header_locked_ = false;
      return data_.unlock(r.offset, r.length).ok();
    }
  }
  return false;
}

JQ_HOT_PATH void WorkArea::refresh_after_lock() {
  // What this program read before the lock may be stale: another program
  // could have changed the record until the lock was granted. So the
  // buffer is read again; past the last record, the position is taken
  // again, which finds a record another program has appended meanwhile.
  if (!positioned_) {
    go_to(record_number_);
  } else if (!record_changed_) {
    buffer_valid_ = false;
  }
}

JQ_HOT_PATH bool WorkArea::lock_record(std::uint32_t record, bool release_others) {
  if (file_locked_) return true;
  if (record == 0) record = record_number_;
  if (release_others) unlock_all_records();
  if (is_record_locked(record)) return true;
  if (!raw_lock(LockAction::record_lock, record)) return false;
  record_locks_.push_back(record);
  refresh_after_lock();
  return true;
}

bool WorkArea::lock_file() {
  if (file_locked_) return true;
  unlock_all_records();
  raw_lock(LockAction::file_lock);
  refresh_after_lock();
  return file_locked_;
}

JQ_HOT_PATH bool WorkArea::unlock_all_records() {
  if (record_locks_.empty()) return true;
  // A changed record that cannot be written keeps its lock: released, it
  // could be changed by another program and then overwritten by this
  // buffer at the next write-back.
  if (!go_cold()) return false;
  for (std::uint32_t record : record_locks_) raw_lock(LockAction::record_unlock, record);
  record_locks_.clear();
  read_whole_under_lock_ = false;
  return true;
}

bool WorkArea::unlock_file() {
  if (!file_locked_) return true;
  if (!go_cold()) return false;
  raw_lock(LockAction::file_unlock);
  read_whole_under_lock_ = false;
  return true;
}

JQ_HOT_PATH bool WorkArea::is_record_locked(std::uint32_t record) const { return record_locks_.contains(record); }

}  // namespace jq
