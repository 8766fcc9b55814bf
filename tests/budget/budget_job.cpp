// The job as the budget test measures it under callgrind: MAIN on the
// jq.dbf of the current folder, with the table layer and a memory console
// that keeps a clock of its own. With that clock time stands still while
// the job works, so the statement hook reads it at the same statements in
// every run, and the result window's wait ends on a key instead of on the
// machine's clock: the instructions the job executes depend on nothing
// but the table.
//
// Usage: budget_job EXPECTED_COUNT
// Exits 0 when the result window showed EXPECTED_COUNT, so that a job that
// did not do its work is never measured as a fast one.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/console.hpp"
#include "job/jq.hpp"
#include "runtime/error_object.hpp"
#include "runtime/raise.hpp"
#include "runtime/settings.hpp"
#include "support/memory_console.hpp"
#include "table/dbcmd.hpp"
#include "table/work_areas.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: budget_job EXPECTED_COUNT\n");
    return 2;
  }
  const std::string expected = argv[1];
  jq::create_settings();
  jq::start_table_drivers();
  // Any error is a fault of the run: a dialog would wait for a key that
  // never comes.
  jq::install_error_handler([](jq::ErrorObject& e) -> jq::Item {
    std::fprintf(stderr, "budget_job: unexpected error %d/%d %s %s\n", e.gencode, e.subcode, e.operation.c_str(),
                 e.filename.c_str());
    std::exit(3);
  });
  auto device = std::make_unique<jq::test::MemoryConsole>(25, 80);
  device->run_own_clock();
  device->play_when_shown("Zmienielem", 'x');
  const std::shared_ptr<jq::test::MemoryConsole::Record> record = device->record();
  jq::start_console(std::move(device));

  jq::MAIN();

  jq::reset_table_state();
  jq::stop_console();
  const std::string count = std::string(6 - std::min<std::size_t>(6, expected.size()), ' ') + expected;
  for (const jq::ScreenBuffer& shot : record->shown_at_key) {
    if (jq::test::shows_text(shot, "Zmienielem" + count + " pozycji")) return 0;
  }
  std::fprintf(stderr, "budget_job: no result window with the count %s\n", expected.c_str());
  return 1;
}
