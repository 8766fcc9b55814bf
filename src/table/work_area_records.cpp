// Navigation, the record buffer and its write-back, appending, and the
// header rewrite.
#include "platform/clock.hpp"
#include "platform/hot_path.hpp"
#include "runtime/error_object.hpp"
#include "runtime/raise.hpp"
#include "table/dbf_layout.hpp"
#include "table/table_errors.hpp"
#include "table/work_area.hpp"

namespace jq {

namespace {

// Releases the header/append byte on every way out of the scope that took
// it, errors included.
class HeaderLockScope {
 public:
  explicit HeaderLockScope(WorkArea& area) : area_(area) {}
  ~HeaderLockScope() { release(); }
  HeaderLockScope(const HeaderLockScope&) = delete;
  HeaderLockScope& operator=(const HeaderLockScope&) = delete;

  // Takes the byte unless the area holds it already (an append holds it
  // across its header rewrite). False when it cannot be had at all.
  bool take(LockAction action) {
    if (area_.header_locked()) return true;
    if (!area_.raw_lock(action)) return false;
    taken_ = true;
    return true;
  }
  void release() {
    if (taken_) area_.raw_lock(LockAction::header_unlock);
    taken_ = false;
  }

 private:
  WorkArea& area_;
  bool taken_ = false;
};

}  // namespace

std::uint32_t WorkArea::refresh_record_count() {
  std::uint64_t size = 0;
  if (data_.size(size).ok()) record_count_ = record_count_from_size(size, header_.header_length, record_length_);
  return record_count_;
}

void WorkArea::go_past_end() {
  record_number_ = record_count_ + 1;
  record_.assign(blank_);
  buffer_valid_ = true;
  at_end_ = true;
  at_beginning_ = true;
  positioned_ = false;
  deleted_ = false;
  encrypted_ = false;
}

JQ_HOT_PATH bool WorkArea::go_to(std::uint32_t record) {
  if (!go_cold()) return false;
  // Other programs append at any time; a number beyond what this area
  // knows may exist by now. Only then is the file size asked for, so a
  // pass over known records costs no extra system call.
  if (shared_ && record > record_count_) refresh_record_count();
  read_whole_under_lock_ = false;
  if (record >= 1 && record <= record_count_) {
    record_number_ = record;
    buffer_valid_ = false;  // read when first needed, not before
    at_end_ = false;
    at_beginning_ = false;
    positioned_ = true;
  } else {
    go_past_end();
  }
  return true;
}

bool WorkArea::go_top() { return go_to(1); }

JQ_HOT_PATH bool WorkArea::skip_raw(std::int64_t count) {
  // Record numbers are 32-bit and wrap, so a move back before record 1
  // lands past the last record like any other number beyond the count.
  return go_to(record_number_ + static_cast<std::uint32_t>(count));
}

JQ_HOT_PATH bool WorkArea::skip(std::int64_t count) {
  if (count == 0) {
    const bool end = at_end_;
    const bool beginning = at_beginning_;
    if (!go_cold() || !go_to(record_number_)) return false;
    at_end_ = end;
    at_beginning_ = beginning;
    return true;
  }
  if (!skip_raw(count)) return false;
  if (count < 0 && at_beginning_) {
    if (!go_top()) return false;
    at_beginning_ = true;
  }
  if (count < 0) at_end_ = false;
  if (count > 0) at_beginning_ = false;
  return true;
}

JQ_HOT_PATH bool WorkArea::load_record() {
  if (!positioned_) {
    buffer_valid_ = true;
    return true;
  }
  if (record_number_ > record_count_) {
    // Only after another program shortened the file. The record is gone:
    // show a blank record, not the bytes of whatever record came before.
    if (shared_) refresh_record_count();
    if (record_number_ > record_count_) {
      record_.assign(blank_);
      at_end_ = true;
      positioned_ = false;
      deleted_ = false;
      encrypted_ = false;
      buffer_valid_ = true;
      return true;
    }
  }
  std::size_t done = 0;
  const platform::FileStatus status = data_.read_at(
      record_offset(record_number_, header_.header_length, record_length_), record_.data(), record_length_, done);
  if (!status.ok()) {
    raise_read_error(status, data_name_);
    return false;
  }
  buffer_valid_ = true;
  positioned_ = true;
  read_whole_under_lock_ = shared_ && (file_locked_ || (has_record_locks() && is_record_locked(record_number_)));
  const char flag = record_[0];
  encrypted_ = flag == dbf::kEncryptedDeleted || flag == dbf::kEncryptedActive;
  deleted_ = encrypted_ ? flag == dbf::kEncryptedDeleted : flag == dbf::kDeleted;
  return true;
}

bool WorkArea::deleted() {
  read_record();
  return deleted_;
}

JQ_HOT_PATH bool WorkArea::write_pending() {
  if (record_changed_) {
    // On failure the record stays changed, so a later move or close can
    // still write it.
    if (!write_record()) return false;
    record_changed_ = false;
    note_data_written();
  }
  if (appended_) {
    header_to_write_ = true;
    appended_ = false;
  }
  if (shared_ && header_to_write_) return write_table_header();
  return true;
}

JQ_HOT_PATH bool WorkArea::go_hot() {
  if (read_only_) {
    raise_area_error(kGenWriteNotAllowed, subcode::kReadOnly);
    return false;
  }
  // In shared use a record may only change while this program holds its
  // lock (or the file lock): the write-back then happens before the lock
  // is released, and no other program's change is overwritten.
  if (shared_ && !file_locked_ && !is_record_locked(record_number_)) {
    raise_area_error(kGenLockRequired, subcode::kLockRequired);
    return false;
  }
  // The buffer holds the record as the file has it (read under the lock);
  // kept, so that a write cut short can be undone (work_area_write.cpp).
  on_disk_.assign(record_);
  record_changed_ = true;
  return true;
}

bool WorkArea::append(bool unlock_others) {
  if (read_only_) {
    raise_area_error(kGenWriteNotAllowed, subcode::kReadOnly);
    return false;
  }
  if (!go_cold()) return false;
  HeaderLockScope append_lock(*this);
  if (shared_) {
    // The append byte serialises, among all programs, counting the
    // records, writing the new one and rewriting the header, so no two of
    // them ever give out the same record number.
    bool locked = append_lock.take(LockAction::append_lock);
    if (locked) {
      refresh_record_count();
      const std::uint32_t record = record_count_ + 1;
      locked = file_locked_ || is_record_locked(record) || lock_record(record, unlock_others);
    }
    if (!locked) {
      append_lock.release();
      raise_area_error(kGenAppendLock, subcode::kAppendLock, kCanDefault);
      return false;
    }
  }
  record_.assign(blank_);
  positioned_ = true;
  appended_ = true;
  record_changed_ = true;
  header_to_write_ = true;
  buffer_valid_ = true;
  ++record_count_;
  record_number_ = record_count_;
  at_end_ = false;
  at_beginning_ = false;
  deleted_ = false;
  encrypted_ = false;
  // Shared: written at once (record, then header) while the append byte is
  // still held. Exclusive: at the next write-back.
  return !shared_ || go_cold();
}

std::array<std::uint8_t, 32> WorkArea::header_image(std::uint32_t count) const {
  const platform::LocalTime now = platform::local_time();
  HeaderImage image;
  image.version = version_to_write(header_.version, has_memo_);
  image.year = static_cast<std::uint8_t>((now.year - 1900) & 0xFF);
  image.month = static_cast<std::uint8_t>(now.month);
  image.day = static_cast<std::uint8_t>(now.day);
  image.record_count = count;
  image.header_length = header_.header_length;
  image.record_length = record_length_;
  image.flags = flags_to_write(header_.flags, header_.version, has_memo_);
  image.code_page = header_.code_page;
  return encode_table_header(image);
}

bool WorkArea::write_table_header() { return shared_ ? write_header_shared() : write_header_exclusive(); }

bool WorkArea::write_header_shared() {
  HeaderLockScope header_lock(*this);
  if (!header_lock.take(LockAction::header_lock)) return true;  // no lock layout: the rewrite is skipped
  // The count comes from the file size just before the write, under the
  // header byte, so it includes what other programs appended. Nothing is
  // written past the records and the file is never truncated: another
  // program may be appending at this moment.
  const std::array<std::uint8_t, 32> image = header_image(refresh_record_count());
  std::size_t done = 0;
  const platform::FileStatus status = data_.write_at(0, image.data(), image.size(), done);
  if (!status.ok()) return report_write_failure(status);
  note_data_written();
  header_to_write_ = false;
  return true;
}

bool WorkArea::write_header_exclusive() {
  const std::uint64_t end = record_offset(record_count_ + 1, header_.header_length, record_length_);
  const unsigned char eof = dbf::kEndOfFile;
  std::size_t done = 0;
  platform::FileStatus status = data_.write_at(end, &eof, 1, done);
  if (status.ok()) status = data_.truncate(end + 1);
  if (status.ok()) {
    const std::array<std::uint8_t, 32> image = header_image(record_count_);
    status = data_.write_at(0, image.data(), image.size(), done);
  }
  if (!status.ok()) return report_write_failure(status);
  note_data_written();
  header_to_write_ = false;
  return true;
}

}  // namespace jq
