// A started console on a 25 x 80 memory device with fresh settings, for
// the console's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "console/alert.hpp"
#include "console/console.hpp"
#include "runtime/run_state.hpp"
#include "runtime/settings.hpp"
#include "support/memory_console.hpp"

namespace jq::test {

// SetUp recreates the settings and clears any quit request before starting the console. TearDown
// stops it and resets the quit request and alert switch, so no state reaches the next test.
class ConsoleFixture : public ::testing::Test {
 protected:
  void SetUp() override { start(25, 80); }
  void TearDown() override {
    stop_console();
    clear_quit_request();
    reset_alert_switch();
  }

  void start(int rows, int columns, CursorPosition cursor = {}) {
    create_settings();
    clear_quit_request();
    auto device = std::make_unique<MemoryConsole>(rows, columns, cursor);
    // start_console takes the unique_ptr, so device_ does not own the device. record_ is shared
    // and keeps the record readable on its own.
    device_ = device.get();
    record_ = device->record();
    start_console(std::move(device));
  }

  const ScreenBuffer& screen() const { return device_->screen(); }
  const ScreenBuffer& shown() const { return record_->shown; }

  MemoryConsole* device_ = nullptr;
  std::shared_ptr<MemoryConsole::Record> record_;
};

}  // namespace jq::test
