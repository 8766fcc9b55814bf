// NullConsoleDevice: the console when there is no terminal (a scheduled
// run, a service). No screen (0 x 0, so MAXROW() and MAXCOL() are -1), no
// keys ever; the standard streams still work. Everything above runs on it
// unchanged: drawing is clipped away and waits never block without limit.
#pragma once

#include "console/buffered_device.hpp"

namespace jq {

class NullConsoleDevice final : public BufferedConsoleDevice {
 public:
  void start(const DeviceOptions& options) override;
  void stop() override {}
  int read_key(int) override { return 0; }
  void wait_for_input(int milliseconds) override;
  bool keyboard_present() const override { return false; }
  std::string_view driver_name() const override { return "Corvane Terminal: no terminal"; }

 protected:
  void present(const PresentRequest&) override {}
};

}  // namespace jq
