#include "process/diagnostics.hpp"

#include <string>

#include "platform/process.hpp"
#include "runtime/error_stream.hpp"
#include "runtime/run_state.hpp"
#include "runtime/version.hpp"

namespace jq {

void write_info_lines() {
  const std::string br = console_line_break();
  std::string text;
  text += runtime_version_line() + br;
  text += platform::os_description() + br;
  text += compiler_line() + br;
  // The memory manager of this runtime is the C++ heap: no DS or EMM pools
  // to report, so those figures are 0; OS avail is the free physical memory.
  text += "DS avail=0KB  OS avail=" + std::to_string(platform::available_memory_kb()) +
          "KB  EMM avail=0KB  MemStat:Off  MT:Off  Opt:0" + br;
  write_error_stream(text);
}

void write_build_report() {
  const std::string br = console_line_break();
  write_error_stream(runtime_version_line() + br + "Compiler: " + compiler_line() + br + "Built: " + build_date_line() +
                     br);
}

}  // namespace jq
