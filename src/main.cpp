// Process entry: names the job's table to the side-file checks and hands
// the arguments to the process layer with the job's entry procedure.
#include "job/jq.hpp"
#include "platform/fs.hpp"
#include "process/entry.hpp"

int main(int argc, char** argv) {
  // trace.log and error.log lie beside the table: whatever name they have,
  // they are never the table.
  jq::platform::keep_side_files_off(jq::kJobTableFile);
  jq::run_process(argc, argv, [](const std::vector<std::string>&) { jq::MAIN(); });
}
