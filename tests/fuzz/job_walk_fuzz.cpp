// Fuzz target: a generated table, with its memo file, opened the way the
// job opens it and walked the way the job walks it, through the table
// engine on real files in a temporary folder: the job's settings, the
// shared open, FIELDPOS, then per record the read of KOPIE and, where it
// holds 1 or less, the lock, the read again, the assignment of 2 and the
// unlock that writes the record; the move; the close. Inconsistent
// descriptors, header lengths, record counts and memo block numbers so
// meet the write path. Fuzzed by scripts/fuzz (libFuzzer with the address
// and undefined-behaviour sanitizers); its kept inputs replayed by the
// test run (replay_main.cpp).
//
// Input: two bytes (little-endian) giving the length n of the table's
// bytes, then those n bytes, then the memo file's bytes (no memo file when
// there are none).
//
// The error handler answers as a user at the dialog could: Default where
// the error allows it, otherwise Quit; a quit ends the walk, and the
// close that follows is the shutdown's. Whatever happens, the walk never
// changes the file's size, its header and descriptors or the memo file:
// the job only rewrites existing records in place.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/compare.hpp"
#include "runtime/raise.hpp"
#include "runtime/settings.hpp"
#include "table/dbcmd.hpp"
#include "table/work_areas.hpp"

namespace {

struct Quit {};

void check(bool condition) {
  if (!condition) __builtin_trap();
}

jq::Item answer(jq::ErrorObject& error) {
  if (error.can_default || error.can_substitute) return jq::Item(false);
  throw Quit{};
}

// The folder the job runs in: one per fuzzing process, entered once.
void enter_a_folder_of_its_own() {
  char name[] = "/tmp/jq_job_walk_XXXXXX";
  check(::mkdtemp(name) != nullptr);
  check(::chdir(name) == 0);
}

void put_file(const char* name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string file_bytes(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the walk must never write: the header up to the length that bytes
// 8 and 9 state, and the field list as the file holds it, up to the slot
// that begins with the end byte 0x0D, wherever the stated length puts
// record 1 (a version 0x30 list may end at a slot of type 0 instead). The
// list ends with the header length too, where only padding (a zero byte or
// a blank) follows the last whole slot inside it, or where a record's
// deletion flag (a blank or "*") or the end-of-file byte stands right
// after the whole slots. A
// file too short to state a length is no table: all of it.
std::size_t protected_length(const std::string& table) {
  if (table.size() < 10) return table.size();
  std::size_t length =
      static_cast<std::uint8_t>(table[8]) | (static_cast<std::size_t>(static_cast<std::uint8_t>(table[9])) << 8);
  for (std::size_t slot = 32; slot < table.size(); slot += 32) {
    if (table[slot] == 0x0D) {
      length = std::max(length, slot + 1);
      break;
    }
    const char first = table[slot];
    if (slot == length && (first == ' ' || first == '*' || first == 0x1A)) break;
    if (slot < length && slot + 32 > length && (first == '\0' || first == ' ')) break;
    if (table[0] == 0x30 && (slot + 11 >= table.size() || table[slot + 11] == 0)) break;
  }
  return std::min(length, table.size());
}

// INIT_DBF's pass, without its screen: the open helper's one attempt,
// then the loop over the records.
void walk() {
  jq::DBUSEAREA(jq::Item(false), jq::Item(), jq::Item("jq"), jq::Item("jq"), jq::Item(true), jq::Item(false),
                jq::Item());
  if (jq::NETERR().as_logical() || jq::FIELDPOS(jq::Item("KOPIE")).as_int64() == 0) return;
  // The file never grows, so the walk ends after at most count + 1 moves;
  // the bound only keeps a fault from making a fuzz run endless.
  const std::int64_t bound = jq::RECCOUNT().as_int64() + 2;
  for (std::int64_t step = 0; step < bound && !jq::EOF().as_logical(); ++step) {
    if (!jq::item_greater(jq::field_get("KOPIE"), jq::Item(1)) && jq::RLOCK().as_logical()) {
      if (!jq::item_greater(jq::field_get("KOPIE"), jq::Item(1))) jq::field_put("KOPIE", jq::Item(2));
      jq::DBUNLOCK();
    }
    jq::DBSKIP(jq::Item(1));
  }
  check(jq::EOF().as_logical());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    enter_a_folder_of_its_own();
    jq::create_settings();
    jq::SET(jq::args(105, "LOWER"));
    jq::SET(jq::args(106, "LOWER"));
    jq::SET(jq::args(112, true));
    return true;
  }();
  (void)ready;
  if (size < 2) return 0;
  const std::size_t table_length = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
  const std::string table(reinterpret_cast<const char*>(data) + 2, table_length);
  const std::string memo(reinterpret_cast<const char*>(data) + 2 + table_length, size - 2 - table_length);
  put_file("jq.dbf", table);
  std::filesystem::remove("jq.dbt");
  if (!memo.empty()) put_file("jq.dbt", memo);

  jq::reset_table_state();
  jq::start_table_drivers();
  jq::install_error_handler(answer);
  try {
    walk();
  } catch (const Quit&) {
    // The run ends here; the shutdown closes the table below.
  }
  try {
    jq::close_all_areas();
  } catch (const Quit&) {
    // An error of the shutdown's own close, answered with Quit.
  }
  jq::reset_table_state();
  jq::install_error_handler(nullptr);

  const std::string after = file_bytes("jq.dbf");
  check(after.size() == table.size());
  const std::size_t kept = protected_length(table);
  check(after.compare(0, kept, table, 0, kept) == 0);
  check(file_bytes("jq.dbt") == memo);
  return 0;
}
