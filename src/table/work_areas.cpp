// The work-area registry and the rest of the table layer's process state.
#include "table/work_areas.hpp"

#include <algorithm>
#include <utility>

#include "runtime/error_object.hpp"
#include "runtime/raise.hpp"
#include "table/alias_table.hpp"
#include "table/open_refusals.hpp"
#include "table/table_errors.hpp"

namespace jq {

namespace {

// Area numbers index the map directly; it grows in steps of 256 numbers.
constexpr std::size_t kAreaStep = 256;

// Areas are indexed by area number, so slot 0 and every gap hold nullptr. current starts at 1 and
// is never checked against the map, so it may name an empty or out-of-range area; area_at then
// gives nullptr.
struct TableLayerState {
  std::vector<std::unique_ptr<WorkArea>> areas;
  int current = 1;
  bool neterr = false;
  std::vector<std::pair<std::string, DriverKind>> drivers;
  std::string default_driver;
};

// The pass reaches the current area through work_areas_detail::g_current_area
// and never through this.
TableLayerState& state() {
  // Built on first use and kept until the process ends; reset_table_state empties it rather than
  // replacing it.
  static TableLayerState instance;
  return instance;
}

void make_room_for(int area) {
  auto& areas = state().areas;
  const auto needed = static_cast<std::size_t>(area) + 1;
  // Grows to the next multiple of 256 and never shrinks: area 300 needs 301 slots, and (301 + 255)
  // / 256 * 256 = 512.
  if (areas.size() < needed) areas.resize((needed + kAreaStep - 1) / kAreaStep * kAreaStep);
}

}  // namespace

// constinit makes it nullptr before any code runs, so current_area() reads an empty area until the
// first note_current_area.
constinit WorkArea* work_areas_detail::g_current_area = nullptr;

namespace {

// Every change to the map or to current must call this; otherwise the cached pointer could name a
// removed, freed table.
void note_current_area() { work_areas_detail::g_current_area = area_at(state().current); }

}  // namespace

WorkArea* work_areas_detail::raise_no_work_area(const char* operation) {
  ErrorObject e = new_runtime_error({.gencode = kGenNoWorkarea,
                                     .subcode = subcode::kNoWorkarea,
                                     .subsystem = kDbcmd,
                                     .operation = operation,
                                     .flags = kCanDefault});
  raise_error(e);
  return nullptr;
}

int current_area_number() { return state().current; }

void select_area(int area) {
  state().current = area;
  note_current_area();
}

WorkArea* area_at(int area) {
  const auto& areas = state().areas;
  // Negative and too-large numbers give nullptr instead of failing, so select_area accepts any
  // number.
  if (area < 0 || static_cast<std::size_t>(area) >= areas.size()) return nullptr;
  return areas[static_cast<std::size_t>(area)].get();
}

int lowest_empty_area() {
  const auto& areas = state().areas;
  for (std::size_t n = 1; n < areas.size(); ++n) {
    if (!areas[n]) return static_cast<int>(n);
  }
  // When slots 1 to 255 of a 256-slot map are full, this gives 256, one past the end, which
  // place_area grows the map to hold.
  return areas.empty() ? 1 : static_cast<int>(areas.size());
}

void place_area(std::unique_ptr<WorkArea> area) {
  const int number = area->area_number();
  make_room_for(number);
  // A table already at that number is replaced, and the unique_ptr assignment destroys it.
  state().areas[static_cast<std::size_t>(number)] = std::move(area);
  note_current_area();
}

std::unique_ptr<WorkArea> remove_area(int area) {
  if (!area_at(area)) return nullptr;
  std::unique_ptr<WorkArea> removed = std::move(state().areas[static_cast<std::size_t>(area)]);
  // Refreshed before the caller gets ownership, so a removed current table is not left cached when
  // the caller destroys it.
  note_current_area();
  return removed;
}

std::vector<int> open_area_numbers() {
  std::vector<int> numbers;
  const auto& areas = state().areas;
  for (std::size_t n = 0; n < areas.size(); ++n) {
    if (areas[n]) numbers.push_back(static_cast<int>(n));
  }
  return numbers;
}

bool neterr_flag() { return state().neterr; }
void set_neterr_flag(bool value) { state().neterr = value; }

void register_driver(std::string_view name, DriverKind kind) {
  // A name registered twice keeps its first kind; names compare exactly, case included.
  if (!find_driver(name)) state().drivers.emplace_back(std::string(name), kind);
}

std::optional<DriverKind> find_driver(std::string_view name) {
  for (const auto& [driver, kind] : state().drivers) {
    if (driver == name) return kind;
  }
  return std::nullopt;
}

void forget_drivers() { state().drivers.clear(); }

const std::string& default_driver() { return state().default_driver; }
void set_default_driver(std::string name) { state().default_driver = std::move(name); }

void reset_table_state() {
  auto& s = state();
  s.areas.clear();
  s.current = 1;
  // After the clear, area_at gives nullptr for every number, so the cached pointer drops the
  // destroyed tables.
  note_current_area();
  s.neterr = false;
  s.drivers.clear();
  s.default_driver.clear();
  clear_aliases();
  forget_open_refusals();
}

}  // namespace jq
