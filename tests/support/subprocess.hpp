// Runs a program to its end with standard input from /dev/null, standard
// output and error captured, extra environment variables set and in a given
// folder. POSIX only (posix_spawn).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace jq::test {

struct RunResult {
  int exit_code = -1;  // -1 when it did not exit normally
  int signal = 0;
  std::string out;
  std::string err;
};

// With `error_fd` the program's standard error is that descriptor instead
// (err stays empty).
RunResult run_program(const std::vector<std::string>& argv, const std::string& folder = ".",
                      const std::map<std::string, std::string>& environment = {}, int error_fd = -1);

// The build folder, as CTest tells the tests (JQ_BUILD_DIR).
std::string build_dir();

}  // namespace jq::test
