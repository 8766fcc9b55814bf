// Writing the record buffer to the file: never past the end of the file
// except in an append, never leaving half a record behind; and a failed
// write of the table reported once.
#include <algorithm>

#include "platform/hot_path.hpp"
#include "platform/os_code.hpp"
#include "runtime/error_object.hpp"
#include "runtime/raise.hpp"
#include "table/dbf_header.hpp"
#include "table/table_errors.hpp"
#include "table/work_area.hpp"

namespace jq {

namespace {

// The description of the write error raised at the close when the table's
// name no longer leads to the file that was written.
constexpr std::string_view kTableReplaced = "Table replaced or removed";

}  // namespace

JQ_HOT_PATH bool WorkArea::write_record() {
  const std::uint64_t offset = record_offset(record_number_, header_.header_length, record_length_);
  // Only an append may make the file longer: a record that no longer lies
  // inside the file was cut off by another program after this one read it,
  // and written anyway it would come back behind a stretch of zero bytes.
  // A whole read of the record under the lock still held shows that it
  // lay inside the file a moment ago, as closely as a size check would;
  // without one (exclusive use, an append, a second write under a lock
  // held since the read) the size is asked for.
  const bool known_inside = read_whole_under_lock_ && !appended_;
  read_whole_under_lock_ = false;
  std::uint64_t size = offset + record_length_;
  platform::FileStatus status;
  if (!known_inside) {
    status = data_.size(size);
    if (!status.ok()) return report_write_failure(status);
  }
  if (appended_) {
    keep_bytes_at_the_end(offset, size);
  } else if (offset + record_length_ > size) {
    return report_write_failure({platform::FileStatusKind::end_of_file, platform::kOsHandleEof});
  }
  std::size_t done = 0;
  status = data_.write_at(offset, record_.data(), record_length_, done);
  if (!status.ok()) {
    if (done > 0) undo_cut_short_write(offset, size, done);
    return report_write_failure(status);
  }
  write_failure_reported_ = false;
  return true;
}

void WorkArea::keep_bytes_at_the_end(std::uint64_t offset, std::uint64_t size) {
  // What lies where a new record goes: nothing in a file written in shared
  // use, the end-of-file byte (or a partial record) otherwise.
  on_disk_.clear();
  if (size <= offset) return;
  on_disk_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, record_length_)));
  std::size_t done = 0;
  data_.read_at(offset, on_disk_.data(), on_disk_.size(), done);
  on_disk_.resize(done);
}

void WorkArea::undo_cut_short_write(std::uint64_t offset, std::uint64_t size, std::size_t done) {
  // A full disk or a file-size limit can stop a write part of the way: the
  // record would be half new, half old (a KOPIE of -5 becomes 5). The old
  // bytes go back: they lie inside the file, in room that is allocated
  // already, so writing them needs nothing the failed write lacked. What the
  // write added past the old end is cut off again; only an append writes
  // there, and its record number is locked by this program, so no other
  // program has written there since.
  const std::size_t inside = std::min(done, on_disk_.size());
  std::size_t put = 0;
  if (inside > 0) data_.write_at(offset, on_disk_.data(), inside, put);
  if (offset + done > size) data_.truncate(size);
}

bool WorkArea::report_write_failure(const platform::FileStatus& status) {
  // A write error allows no answer but Quit, so a close that finds the
  // record (or the header) still unwritten after a reported failure is the
  // shutdown that answer brought about: it tries the write once more,
  // quietly. One failure, one dialog.
  const bool answered = closing_ && write_failure_reported_;
  write_failure_reported_ = true;
  if (!answered) raise_write_error(status, data_name_);
  return false;
}

void WorkArea::raise_table_replaced() {
  // No retry (the file the name led to is gone for good) and no default
  // (going on would report the changes as made).
  ErrorObject e = new_runtime_error({.gencode = kGenWrite,
                                     .subcode = subcode::kWrite,
                                     .subsystem = driver_,
                                     .description = kTableReplaced,
                                     .filename = data_name_});
  raise_error(e);
}

}  // namespace jq
