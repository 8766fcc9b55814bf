// Opening and closing a table in a work area, and the hard commit.
#include <optional>
#include <utility>

#include "platform/os_code.hpp"
#include "runtime/error_object.hpp"
#include "runtime/file_name.hpp"
#include "runtime/raise.hpp"
#include "runtime/settings.hpp"
#include "table/lock_separation_check.hpp"
#include "table/open_refusals.hpp"
#include "table/table_errors.hpp"
#include "table/table_names.hpp"
#include "table/work_area.hpp"

namespace jq {

namespace {

constexpr std::string_view kTableExtension = ".dbf";
constexpr std::string_view kMemoExtension = ".dbt";
constexpr std::string_view kTableLayoutChanged = "Table layout changed";

std::uint8_t lock_scheme_from_settings() {
  const std::int64_t scheme = setting_number(Set::lock_scheme);
  return scheme == 0 ? kDefaultLockScheme : static_cast<std::uint8_t>(scheme);
}

}  // namespace

WorkArea::WorkArea(int area_number, std::string driver) : area_number_(area_number), driver_(std::move(driver)) {}

WorkArea::~WorkArea() { close_files(); }

void WorkArea::close_files() {
  memo_.close();
  data_.close();
}

void WorkArea::raise_read_error(const platform::FileStatus& status, const std::string& file) {
  ErrorObject e = new_runtime_error({.gencode = kGenRead,
                                     .subcode = subcode::kRead,
                                     .subsystem = driver_,
                                     .filename = file,
                                     .oscode = status.os_code});
  raise_error(e);
}

void WorkArea::raise_write_error(const platform::FileStatus& status, const std::string& file) {
  ErrorObject e = new_runtime_error({.gencode = kGenWrite,
                                     .subcode = subcode::kWrite,
                                     .subsystem = driver_,
                                     .filename = file,
                                     .oscode = status.os_code});
  raise_error(e);
}

void WorkArea::raise_area_error(int gencode, int subcode, unsigned flags, std::string_view operation) {
  ErrorObject e = new_runtime_error(
      {.gencode = gencode, .subcode = subcode, .subsystem = driver_, .operation = operation, .flags = flags});
  raise_error(e);
}

bool WorkArea::open_table(const OpenRequest& request) {
  if (!alias_is_legal(request.alias)) {
    ErrorObject e = new_runtime_error({.gencode = kGenIllegalAlias,
                                       .subcode = subcode::kIllegalAlias,
                                       .subsystem = kDbcmd,
                                       .operation = request.alias,
                                       .flags = kCanDefault});
    raise_error(e);
    return false;
  }
  if (!alias_.acquire(request.alias, area_number_)) {
    ErrorObject e = new_runtime_error({.gencode = kGenAliasInUse,
                                       .subcode = subcode::kAliasInUse,
                                       .subsystem = kDbcmd,
                                       .operation = request.alias,
                                       .flags = kCanDefault});
    raise_error(e);
    return false;
  }
  lock_scheme_ = lock_scheme_from_settings();
  code_page_ = request.code_page.value_or("");
  shared_ = request.shared;
  read_only_ = request.read_only;

  const std::string name = with_default_extension(request.file_name, kTableExtension);
  if (!open_data_file(name) || !locks_kept_apart(data_name_, driver_) || !read_structure() || !open_memo_file()) {
    close_files();
    alias_.release();
    return false;
  }
  note_table_opened(data_name_);
  record_.assign(blank_);
  buffer_valid_ = false;
  refresh_record_count();
  return go_top();
}

bool WorkArea::open_data_file(const std::string& name) {
  const platform::Access access = read_only_ ? platform::Access::read_only : platform::Access::read_write;
  const platform::Share share = shared_ ? platform::Share::shared : platform::Share::exclusive;
  std::optional<ErrorObject> error;  // one object for every retry, so TRIES counts them
  for (;;) {
    const std::string found = find_in_folders(name);
    const std::string os_name = convert_file_name(found);
    const platform::FileStatus status = data_.open(os_name, access, share);
    if (status.ok()) {
      data_name_ = os_name;
      memo_name_ = with_extension(found, kMemoExtension);
      return true;
    }
    int code = status.os_code == platform::kOsAlreadyExists ? platform::kOsAccessDenied : status.os_code;
    if (code == 0) return false;
    if (code == platform::kOsAccessDenied || code == platform::kOsSharingViolation) note_table_refused(os_name, code);
    // Access denied is reported as a sharing violation: on a share, a file
    // that another program holds open exclusively often looks like that.
    if (code == platform::kOsAccessDenied) code = platform::kOsSharingViolation;
    if (!error) {
      error = new_runtime_error({.gencode = kGenOpen,
                                 .subcode = subcode::kOpen,
                                 .subsystem = driver_,
                                 .filename = name,
                                 .oscode = code,
                                 .flags = kCanRetry | kCanDefault});
    }
    error->oscode = code;
    if (raise_error(*error) != ErrorAnswer::retry) return false;
  }
}

bool WorkArea::read_structure() {
  std::optional<ErrorObject> corrupt;
  auto corruption = [&]() -> ErrorObject& {
    if (!corrupt) {
      corrupt = new_runtime_error({.gencode = kGenCorruption,
                                   .subcode = subcode::kCorruption,
                                   .subsystem = driver_,
                                   .filename = data_name_,
                                   .flags = kCanRetry | kCanDefault});
    }
    return *corrupt;
  };
  while (read_table_header(data_, header_) != HeaderVerdict::ok) {
    if (raise_error(corruption()) != ErrorAnswer::retry) return false;
  }
  FieldList list;
  for (;;) {
    const HeaderVerdict verdict = read_field_descriptors(data_, header_, list);
    if (verdict == HeaderVerdict::ok) break;
    // A short read may be another program still writing the header; bad
    // contents will not get better, so they are reported once.
    const ErrorAnswer answer = raise_error(corruption());
    if (verdict == HeaderVerdict::corrupt || answer != ErrorAnswer::retry) return false;
  }
  fields_ = std::move(list.fields);
  record_length_ = list.record_length;
  layout_ = lock_layout(lock_scheme_, header_.production_index());
  blank_ = blank_record(fields_, record_length_);
  scratch_.assign(record_length_, ' ');
  has_memo_ = header_.memo_by_header();
  for (const FieldDescriptor& f : fields_) has_memo_ = has_memo_ || f.kind == FieldKind::memo;
  return true;
}

bool WorkArea::open_memo_file() {
  if (!has_memo_) return true;
  const platform::Access access = read_only_ ? platform::Access::read_only : platform::Access::read_write;
  const platform::Share share = shared_ ? platform::Share::shared : platform::Share::exclusive;
  std::optional<ErrorObject> error;
  for (;;) {
    const std::string os_name = convert_file_name(find_in_folders(memo_name_));
    if (memo_.open(os_name, access, share).ok()) {
      memo_name_ = os_name;
      return true;
    }
    if (!error) {
      error = new_runtime_error({.gencode = kGenOpen,
                                 .subcode = subcode::kOpen,
                                 .subsystem = driver_,
                                 .filename = memo_name_,
                                 .flags = kCanRetry | kCanDefault});
    }
    if (raise_error(*error) != ErrorAnswer::retry) return false;
  }
}

bool WorkArea::close_table() {
  closing_ = true;
  // A record that cannot be written back has been reported by now; the
  // files are closed all the same rather than left open with the area gone.
  bool ok = go_cold();
  alias_.release();
  bool relaid_out = false;
  if (data_.is_open() && ok) {
    if (shared_) {
      if (!record_locks_.empty()) ok = unlock_all_records();
      if (ok && file_locked_) ok = unlock_file();
    }
    // Before the header is written: this one's header over another
    // layout would only add to the damage.
    relaid_out = ok && layout_changed();
    if (ok && !relaid_out && header_to_write_) ok = write_table_header();
    if (ok && !relaid_out && setting_flag(Set::hard_commit)) ok = flush();
  }
  // Another program may have renamed a new table over the name, or removed
  // it, while this one held the file open: then every change made here went
  // into a file that no program will open again, and the run must not end
  // as if they had been made.
  const bool replaced = ok && !relaid_out && table_written_ && !data_.still_named(data_name_);
  close_files();
  fields_.clear();
  std::string().swap(record_);
  std::string().swap(blank_);
  record_locks_.clear();
  file_locked_ = false;
  header_locked_ = false;
  if (relaid_out) {
    raise_layout_changed();
    return false;
  }
  if (replaced) {
    raise_table_replaced();
    return false;
  }
  return ok;
}

// A program that ignores the share byte may rewrite the table in another
// layout (other fields, another header or record length) while this one
// has it open. Records written since went to the old offsets, into the
// middle of other fields: whatever the pass did, it must not be reported
// as done. The two header fields that place the records are read again
// once, at the close; nothing is read per record for it. The record length
// may also be the one this area writes itself, from its field list.
bool WorkArea::layout_changed() {
  const std::optional<LayoutBytes> now = read_layout_bytes(data_);
  if (!now) return false;  // nothing known; the close goes on as usual
  if (now->header_length != header_.header_length) return true;
  return now->record_length != header_.stored_record_length && now->record_length != record_length_;
}

void WorkArea::raise_layout_changed() {
  // As for a replaced table: no retry (the layout will not come back) and
  // no default (going on would report the changes as made).
  ErrorObject e = new_runtime_error({.gencode = kGenWrite,
                                     .subcode = subcode::kWrite,
                                     .subsystem = driver_,
                                     .description = kTableLayoutChanged,
                                     .filename = data_name_});
  raise_error(e);
}

bool WorkArea::flush() {
  if (!go_cold()) return false;
  if (header_to_write_ && !write_table_header()) return false;
  if (data_written_) {
    const platform::FileStatus status = data_.commit();
    if (!status.ok()) {
      raise_write_error(status, data_name_);
      return false;
    }
    data_written_ = false;
  }
  if (memo_written_ && memo_.is_open()) {
    const platform::FileStatus status = memo_.file().commit();
    if (!status.ok()) {
      raise_write_error(status, memo_name_);
      return false;
    }
    memo_written_ = false;
  }
  return true;
}

}  // namespace jq
