// The work-area commands: opening and closing tables, NETERR, SELECT, the
// default driver, and the drivers' start and stop.
#include "table/dbcmd.hpp"

#include <memory>

#include "runtime/call_stack.hpp"
#include "runtime/error_object.hpp"
#include "runtime/raise.hpp"
#include "runtime/settings.hpp"
#include "runtime/text.hpp"
#include "table/alias_table.hpp"
#include "table/table_errors.hpp"
#include "table/table_names.hpp"
#include "table/work_areas.hpp"

namespace jq {

namespace {

constexpr const char* kModule = "dbcmd";
constexpr std::size_t kDriverNameMax = 32;
constexpr std::size_t kAliasMax = 32;
constexpr std::size_t kFileNameMax = 255;
constexpr std::string_view kDefaultDriver = "DBFNTX";

struct DriverEntry {
  std::string_view name;
  DriverKind kind;
};
// In the order they register at start-up; DBFNTX becomes the default
// between the two groups.
constexpr DriverEntry kTableDrivers[] = {
    {"DBFDBT", DriverKind::dbf}, {"DBF", DriverKind::dbf}, {"DBFNTX", DriverKind::dbf}};
constexpr DriverEntry kTextDrivers[] = {
    {"DELIM", DriverKind::text}, {"SDF", DriverKind::text}, {"DBF", DriverKind::dbf}};

std::string alias_from(std::string_view text) { return to_upper_ascii(trim_right_blanks(text)).substr(0, kAliasMax); }

void raise_dbcmd(int gencode, int sub, std::string_view operation, unsigned flags) {
  ErrorObject e = new_runtime_error(
      {.gencode = gencode, .subcode = sub, .subsystem = kDbcmd, .operation = operation, .flags = flags});
  raise_error(e);
}

// Closes the table of an area and frees the area. The area leaves the
// registry first, so that it is freed (and its files closed) even when
// writing back its last record fails.
void close_area(int number) {
  std::unique_ptr<WorkArea> area = remove_area(number);
  if (area) area->close_table();
}

bool open_in_current_area(const std::string& driver, DriverKind kind, OpenRequest request) {
  request.area = current_area_number();
  auto area = std::make_unique<WorkArea>(request.area, driver);
  if (kind == DriverKind::text) {
    // The text-file drivers are registered for other programs' sake; this
    // system never opens a table through them.
    ErrorObject e = new_runtime_error({.gencode = kGenNotSupported,
                                       .subcode = subcode::kOpen,
                                       .subsystem = driver,
                                       .operation = "DBUSEAREA",
                                       .flags = kCanDefault});
    raise_error(e);
    return false;
  }
  if (!area->open_table(request)) return false;  // the area and its files go here
  place_area(std::move(area));
  return true;
}

}  // namespace

Item DBUSEAREA(const Item& lNewArea, const Item& cDriver, const Item& cName, const Item& cAlias, const Item& lShared,
               const Item& lReadOnly, const Item& cCodePage) {
  ProcFrame frame("DBUSEAREA", kModule);
  set_neterr_flag(false);
  const bool new_area = lNewArea.is_logical() && lNewArea.as_logical();
  // Before any argument is looked at: a call that fails below has still
  // closed the table that was open here.
  if (!new_area && current_area()) close_area(current_area_number());

  std::string driver = default_driver();
  if (cDriver.is_string() && !cDriver.as_string().empty()) {
    driver = to_upper_ascii(std::string_view(cDriver.as_string()).substr(0, kDriverNameMax));
  }
  if (!cName.is_string() || cName.as_string().empty()) {
    raise_dbcmd(kGenArgument, subcode::kNoFileName, "DBUSEAREA", 0);
    return {};
  }
  const std::string name = cName.as_string().substr(0, kFileNameMax);
  std::string alias = cAlias.is_string() ? alias_from(cAlias.as_string()) : std::string();
  if (alias.empty()) alias = alias_from(split_file_name(name).base);
  if (!alias_is_legal(alias)) {
    raise_dbcmd(kGenIllegalAlias, subcode::kIllegalAlias, alias, kCanDefault);
    return {};
  }
  if (area_named(alias)) {
    raise_dbcmd(kGenAliasInUse, subcode::kAliasInUse, alias, kCanDefault);
    return {};
  }
  if (new_area) select_area(lowest_empty_area());
  const std::optional<DriverKind> kind = find_driver(driver);
  if (!kind) {
    raise_dbcmd(kGenArgument, subcode::kNoDriver, "DBUSEAREA", 0);
    return {};
  }

  OpenRequest request;
  request.file_name = with_default_extension(name, ".dbf");
  request.alias = alias;
  request.shared = lShared.is_logical() ? lShared.as_logical() : !setting_flag(Set::exclusive);
  request.read_only = lReadOnly.is_logical() && lReadOnly.as_logical();
  if (cCodePage.is_string()) request.code_page = cCodePage.as_string();
  if (!open_in_current_area(driver, *kind, std::move(request))) set_neterr_flag(true);
  return {};
}

Item DBCLOSEAREA() {
  ProcFrame frame("DBCLOSEAREA", kModule);
  close_area(current_area_number());
  return {};
}

Item NETERR(const Item& lNewValue) {
  if (lNewValue.is_logical()) set_neterr_flag(lNewValue.as_logical());
  return Item(neterr_flag());
}

Item SELECT(const Item& cAlias) {
  if (cAlias.is_nil()) return Item(current_area_number());
  if (!cAlias.is_string()) return Item(0);
  return Item(area_named(cAlias.as_string()).value_or(0));
}

Item __RDDSETDEFAULT(const Item& cDriver) {
  Item previous(default_driver());
  if (cDriver.is_string() && !cDriver.as_string().empty()) {
    set_default_driver(to_upper_ascii(std::string_view(cDriver.as_string()).substr(0, kDriverNameMax)));
  }
  return previous;
}

void close_all_areas() {
  const std::vector<int> numbers = open_area_numbers();
  if (numbers.empty()) return;
  // No relations exist between areas here, so one walk closes them all.
  for (int number : numbers) {
    if (WorkArea* area = area_at(number)) area->close_table();
  }
  for (int number : numbers) remove_area(number);
  select_area(1);
}

void start_table_drivers() {
  for (const DriverEntry& d : kTableDrivers) register_driver(d.name, d.kind);
  set_default_driver(std::string(kDefaultDriver));
  for (const DriverEntry& d : kTextDrivers) register_driver(d.name, d.kind);
}

void stop_table_drivers() {
  set_default_driver("");
  forget_drivers();
}

}  // namespace jq
