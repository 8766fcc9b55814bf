// WorkArea: one open table. Owns its files, its one-record buffer and its
// lock state from open to close; the registry (work_areas.hpp) owns the
// work areas. The upper-case operations of dbcmd.hpp call these internal
// operations on the current area; every operation that fails has raised
// its own error through the current error handler and reports false.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.hpp"
#include "runtime/item.hpp"
#include "table/alias_table.hpp"
#include "table/dbf_header.hpp"
#include "table/field_descriptor.hpp"
#include "table/lock_layout.hpp"
#include "table/memo_file.hpp"
#include "table/record_lock_list.hpp"

namespace jq {

// What DBUSEAREA hands to the driver.
struct OpenRequest {
  int area = 0;
  std::string file_name;
  std::string alias;
  bool shared = false;
  bool read_only = false;
  std::optional<std::string> code_page;
};

// The regions raw_lock takes and releases.
enum class LockAction : std::uint8_t {
  file_lock = 1,
  file_unlock = 2,
  record_lock = 3,
  record_unlock = 4,
  header_lock = 5,
  header_unlock = 6,
  append_lock = 7,
  append_unlock = 8,
};

class WorkArea {
  friend struct WorkAreaLayout;

 public:
  WorkArea(int area_number, std::string driver);
  // Closes the files without writing anything: close_table writes.
  ~WorkArea();
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  // Open and close (work_area_open.cpp).
  bool open_table(const OpenRequest& request);
  bool close_table();
  bool is_open() const { return data_.is_open(); }
  // Writes what is pending, the header if marked, and commits the files
  // that were written to since the last commit.
  bool flush();

  // Navigation and the record buffer (work_area_records.cpp).
  bool go_to(std::uint32_t record);
  bool go_top();
  bool skip(std::int64_t count);
  bool skip_raw(std::int64_t count);
  // The buffer as the file has it: read now unless it is already.
  bool read_record() { return buffer_valid_ || load_record(); }
  // Writes what the buffer and the header have pending; most moves of a
  // pass have nothing pending, and test that here.
  bool go_cold() { return !(record_changed_ || appended_ || (shared_ && header_to_write_)) || write_pending(); }
  bool go_hot();
  bool append(bool unlock_others);
  // The count derived from the file size, stored as the area's count.
  std::uint32_t refresh_record_count();
  bool write_table_header();

  // Field values (work_area_fields.cpp). Index is 0-based.
  // A pass names the same field for every record: the field found last is
  // compared first, here, so the search runs once per name, not once per
  // record.
  std::optional<std::size_t> field_index(std::string_view exact_name) const {
    if (last_field_found_ < fields_.size() && fields_[last_field_found_].name == exact_name) {
      return last_field_found_;
    }
    return search_field(exact_name);
  }
  // The field's value; NIL when the record cannot be read (the error has
  // been raised). Returned, not assigned, so that the value is built in
  // place: the pass reads a field at least once per record.
  Item get_value(std::size_t index);
  bool put_value(std::size_t index, const Item& value);

  // Locks (work_area_locks.cpp).
  bool raw_lock(LockAction action, std::uint32_t record = 0);
  bool lock_record(std::uint32_t record, bool release_others);
  bool lock_file();
  bool unlock_all_records();
  bool unlock_file();
  bool is_record_locked(std::uint32_t record) const;

  // State, for the upper-case operations and the tests.
  int area_number() const { return area_number_; }
  const std::string& driver() const { return driver_; }
  const std::string& alias() const { return alias_.alias(); }
  const std::string& data_file_name() const { return data_name_; }
  const std::string& memo_file_name() const { return memo_name_; }
  bool shared() const { return shared_; }
  bool read_only() const { return read_only_; }
  std::uint8_t lock_scheme() const { return lock_scheme_; }
  const TableHeader& header() const { return header_; }
  bool has_memo() const { return has_memo_; }
  const std::vector<FieldDescriptor>& fields() const { return fields_; }
  std::uint32_t record_length() const { return record_length_; }
  std::uint32_t record_count() const { return record_count_; }
  std::uint32_t record_number() const { return record_number_; }
  bool at_end() const { return at_end_; }
  bool at_beginning() const { return at_beginning_; }
  bool positioned() const { return positioned_; }
  bool buffer_valid() const { return buffer_valid_; }
  bool record_changed() const { return record_changed_; }
  bool deleted();  // reads the record if needed
  bool file_locked() const { return file_locked_; }
  bool header_locked() const { return header_locked_; }
  bool has_record_locks() const { return !record_locks_.empty(); }
  std::vector<std::uint32_t> record_locks() const { return record_locks_.to_vector(); }
  std::string_view record_buffer() const { return record_; }

 private:
  // Open steps.
  bool open_data_file(const std::string& name);
  bool read_structure();
  bool open_memo_file();
  void close_files();

  // Raising helpers: each builds one error object of this area's driver.
  void raise_read_error(const platform::FileStatus& status, const std::string& file);
  void raise_write_error(const platform::FileStatus& status, const std::string& file);
  // An error of the driver about no file (a refused change, a field's
  // value). Out of line, so that the error object is not part of the
  // frames of the functions the pass runs.
  [[gnu::noinline]] void raise_area_error(int gencode, int subcode, unsigned flags = 0,
                                          std::string_view operation = {});

  void go_past_end();
  // read_record when the buffer is not read yet.
  bool load_record();
  // go_cold when something is pending.
  bool write_pending();
  // field_index when the field found last is not the one.
  std::optional<std::size_t> search_field(std::string_view exact_name) const;
  // Writing the record buffer (work_area_write.cpp).
  bool write_record();
  void keep_bytes_at_the_end(std::uint64_t offset, std::uint64_t size);
  void undo_cut_short_write(std::uint64_t offset, std::uint64_t size, std::size_t done);
  bool report_write_failure(const platform::FileStatus& status);
  void note_data_written() {
    data_written_ = true;
    table_written_ = true;
  }
  void raise_table_replaced();
  bool layout_changed();
  void raise_layout_changed();
  void refresh_after_lock();
  bool write_header_shared();
  bool write_header_exclusive();
  std::array<std::uint8_t, 32> header_image(std::uint32_t count) const;
  // Memo fields: the text lives in the memo file.
  Item get_memo(const FieldDescriptor& field, std::string_view bytes);
  bool put_memo(const FieldDescriptor& field, const Item& value);
  const std::optional<LockLayout>& layout() const { return layout_; }

  // What the pass reads or writes for every record comes first, together:
  // a few cache lines of the object rather than one for nearly every member.
  // Position and buffer.
  std::uint32_t record_count_ = 0;
  std::uint32_t record_number_ = 0;
  std::uint32_t record_length_ = 0;
  bool at_end_ = true;
  bool at_beginning_ = true;
  bool positioned_ = false;
  bool buffer_valid_ = false;
  bool record_changed_ = false;
  bool appended_ = false;
  bool deleted_ = false;
  bool encrypted_ = false;
  bool shared_ = false;
  bool read_only_ = false;
  bool file_locked_ = false;
  bool header_to_write_ = false;
  // The buffer was read whole from the file while this program held the
  // record's lock (or the file lock), and nothing has been written since:
  // the record lay inside the file a moment before the write-back, so the
  // write needs no size check of its own (work_area_write.cpp).
  bool read_whole_under_lock_ = false;
  // A failed write of the current record or the header has been reported;
  // cleared by the next record write that succeeds.
  bool write_failure_reported_ = false;
  TableHeader header_;
  platform::File data_;
  std::string record_;
  std::vector<FieldDescriptor> fields_;
  mutable std::size_t last_field_found_ = 0;  // see field_index
  RecordLockList record_locks_;
  // A field's bytes while a value is encoded for it; as long as a record,
  // so no field's bytes ever make it grow.
  std::string scratch_;
  // The bytes the file holds where the current record is written, from the
  // moment its buffer first changes: what a write cut short puts back.
  std::string on_disk_;

  // Identity and files.
  int area_number_;
  std::string driver_;
  AliasRegistration alias_;
  MemoFile memo_;
  std::string data_name_;
  std::string memo_name_;
  std::uint8_t lock_scheme_ = kDefaultLockScheme;
  // The scheme's offsets for this table, taken once its header is read.
  std::optional<LockLayout> layout_;
  std::string code_page_;

  // Structure.
  bool has_memo_ = false;
  std::string blank_;

  // Pending writes.
  bool data_written_ = false;
  bool memo_written_ = false;
  // Anything written to the data file since it was opened.
  bool table_written_ = false;
  bool closing_ = false;  // close_table has begun

  // Locks.
  bool header_locked_ = false;
};

// What a pass reads and writes for every record (position, flags, header,
// file, buffers, fields, record locks) lies together at the start of a work
// area, in its first four cache lines; identity, structure and the rest
// follow.
struct WorkAreaLayout {
  static_assert(offsetof(WorkArea, record_count_) == 0);
  static_assert(offsetof(WorkArea, area_number_) <= 4 * 64, "the per-record members spread beyond four cache lines");
};

}  // namespace jq
