// The process-wide state of the table layer: the work-area registry with
// the current area number, the NETERR flag, the registered drivers and the
// default driver name.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/work_area.hpp"

namespace jq {

inline constexpr int kMaxAreaNumber = 65535;

namespace work_areas_detail {
// The table of the current area, kept by every change of the registry or
// of the current number: each table operation of the pass asks for it.
extern WorkArea* g_current_area;
WorkArea* raise_no_work_area(const char* operation);
}  // namespace work_areas_detail

// The table of the current area, or nullptr when the area is empty.
inline WorkArea* current_area() { return work_areas_detail::g_current_area; }
// The same for a command that needs a table: an empty area raises
// "Workarea not in use" (DBCMD 35/2001, can default) for `operation`, and
// gives nullptr when the handler lets the command go on.
inline WorkArea* current_area_or_raise(const char* operation) {
  WorkArea* area = current_area();
  return area != nullptr ? area : work_areas_detail::raise_no_work_area(operation);
}
int current_area_number();
void select_area(int area);
WorkArea* area_at(int area);
// The smallest number >= 1 with no table in it.
int lowest_empty_area();
// Puts an open table at its area number / takes it out of the registry.
void place_area(std::unique_ptr<WorkArea> area);
std::unique_ptr<WorkArea> remove_area(int area);
// Area numbers holding a table, ascending.
std::vector<int> open_area_numbers();

bool neterr_flag();
void set_neterr_flag(bool value);

enum class DriverKind : std::uint8_t { dbf, text };
void register_driver(std::string_view name, DriverKind kind);
std::optional<DriverKind> find_driver(std::string_view name);
void forget_drivers();
const std::string& default_driver();
void set_default_driver(std::string name);

// Drops every work area without writing anything (the files close), the
// aliases, NETERR, the drivers, the default driver and the record of
// refused tables: a clean table layer for the next test.
void reset_table_state();

}  // namespace jq
