// Process entry: hands the arguments to the process layer with the job's
// entry procedure.
#include "job/jq.hpp"
#include "process/entry.hpp"

int main(int argc, char** argv) {
  jq::run_process(argc, argv, [](const std::vector<std::string>&) { jq::MAIN(); });
}
