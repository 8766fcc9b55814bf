// Records and fields of the current area: position, navigation, appending,
// and fields by name.
#include "platform/hot_path.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/error_object.hpp"
#include "runtime/raise.hpp"
#include "runtime/text.hpp"
#include "table/dbcmd.hpp"
#include "table/dbf_layout.hpp"
#include "table/table_errors.hpp"
#include "table/work_areas.hpp"

namespace jq {

namespace {

constexpr const char* kModule = "dbrecord";

// The area and field index a field name in an expression refers to; a
// name that is no field of the current area can be retried (a handler may
// open the table meanwhile).
[[gnu::noinline]] WorkArea* field_named_or_raise(std::string_view name, std::size_t& index) {
  std::optional<ErrorObject> error;
  for (;;) {
    WorkArea* area = current_area();
    if (area) {
      if (const std::optional<std::size_t> found = area->field_index(name)) {
        index = *found;
        return area;
      }
    }
    if (!error) {
      error = new_runtime_error({.gencode = kGenNoVariable,
                                 .subcode = subcode::kNoVariable,
                                 .subsystem = kBase,
                                 .operation = name,
                                 .flags = kCanRetry});
    }
    if (raise_error(*error) != ErrorAnswer::retry) return nullptr;
  }
}

// The common case, a field of the current area, without the error's
// machinery around it: the pass names a field twice per record.
JQ_HOT_PATH WorkArea* field_named(std::string_view name, std::size_t& index) {
  WorkArea* area = current_area();
  if (area) {
    if (const std::optional<std::size_t> found = area->field_index(name)) {
      index = *found;
      return area;
    }
  }
  return field_named_or_raise(name, index);
}

}  // namespace

JQ_HOT_PATH Item EOF() {
  const WorkArea* area = current_area();
  return Item(area ? area->at_end() : true);
}

Item BOF() {
  const WorkArea* area = current_area();
  return Item(area ? area->at_beginning() : true);
}

JQ_HOT_PATH Item DBSKIP(const Item& nRecords) {
  ProcFrame frame("DBSKIP", kModule);
  WorkArea* area = current_area_or_raise("DBSKIP");
  if (!area) return {};
  area->skip(nRecords.is_number() ? nRecords.as_int64() : 1);
  return {};
}

Item FIELDPOS(const Item& cName) {
  const WorkArea* area = current_area();
  if (!area || !cName.is_string()) return Item(0);
  const std::string_view given = std::string_view(cName.as_string()).substr(0, dbf::kFieldNameMax);
  const std::string name = to_upper_ascii(trim_right_blanks(given));
  if (name.empty()) return Item(0);
  const std::optional<std::size_t> index = area->field_index(name);
  return Item(index ? static_cast<int>(*index) + 1 : 0);
}

Item DBAPPEND(const Item& lUnlockOthers) {
  ProcFrame frame("DBAPPEND", kModule);
  WorkArea* area = current_area_or_raise("DBAPPEND");
  if (!area) return {};
  set_neterr_flag(false);
  const bool unlock_others = lUnlockOthers.is_logical() ? lUnlockOthers.as_logical() : true;
  if (!area->append(unlock_others)) set_neterr_flag(true);
  return {};
}

Item DELETED() {
  ProcFrame frame("DELETED", kModule);
  WorkArea* area = current_area();
  return Item(area ? area->deleted() : false);
}

Item RECNO() {
  const WorkArea* area = current_area();
  return Item::from_int(area ? area->record_number() : 0);
}

Item RECCOUNT() {
  WorkArea* area = current_area();
  if (!area) return Item(0);
  if (area->shared()) area->refresh_record_count();
  return Item::from_int(area->record_count());
}

Item LASTREC() { return RECCOUNT(); }

JQ_HOT_PATH Item field_get(std::string_view name) {
  std::size_t index = 0;
  WorkArea* area = field_named(name, index);
  if (!area) return {};
  return area->get_value(index);
}

JQ_HOT_PATH void field_put(std::string_view name, const Item& value) {
  std::size_t index = 0;
  if (WorkArea* area = field_named(name, index)) area->put_value(index, value);
}

}  // namespace jq
