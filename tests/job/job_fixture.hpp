// A job test: its own folder as the current folder, fresh settings, the
// table layer started, a 25 x 80 memory console, and either the default
// error handler or a recording one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/alert.hpp"
#include "console/console.hpp"
#include "console/keyboard.hpp"
#include "process/default_error.hpp"
#include "runtime/raise.hpp"
#include "runtime/run_state.hpp"
#include "runtime/settings.hpp"
#include "support/job_tables.hpp"
#include "support/memory_console.hpp"
#include "support/temp_dir.hpp"
#include "table/dbcmd.hpp"
#include "table/work_areas.hpp"

namespace jq::test {

// The quit the default handler asks for, thrown instead of ending the
// test process.
struct HandlerQuit {};

class JobTest : public ::testing::Test {
 protected:
  JobTest() : dir_(true) {
    create_settings();
    clear_quit_request();
    set_error_level(0);
    reset_table_state();
    start_table_drivers();
    auto device = std::make_unique<MemoryConsole>(25, 80);
    device_ = device.get();
    record_ = device->record();
    start_console(std::move(device));
    ERRORSYS();
    install_handler_quit_action([] { throw HandlerQuit{}; });
  }
  ~JobTest() override {
    reset_table_state();
    stop_console();
    install_error_handler(nullptr);
    install_handler_quit_action(nullptr);
    clear_quit_request();
    set_error_level(0);
    reset_alert_switch();
  }

  void write_table(const std::string& name, const DbfBuilder& table) { dir_.write(name, table.bytes()); }
  std::string read_file(const std::string& name) const { return dir_.read(name); }

  // Keys waiting before the code under test runs; each pause of INKEY
  // consumes one, so a test does not wait in real time.
  void type_ahead(int count, int code = 'x') {
    for (int i = 0; i < count; ++i) device_->play(code);
  }
  // Keys still waiting afterwards.
  int keys_left() {
    int n = 0;
    while (INKEY({}).as_int64() != 0) ++n;
    return n;
  }

  const ScreenBuffer& screen() const { return device_->screen(); }

  TempDir dir_;
  MemoryConsole* device_ = nullptr;
  std::shared_ptr<MemoryConsole::Record> record_;
};

}  // namespace jq::test
