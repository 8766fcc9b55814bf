// A plain main for a fuzz target, for the ordinary build: feeds the target
// every kept input of its corpus once, in the order of their names, so the
// test run replays what fuzzing found without libFuzzer or clang:
//
//   <target>_replay <corpus folder>
//
// A check of the target that fails ends the process through a trap (or a
// fault ends it); the input it was fed is named on standard error first.
// An empty or missing corpus folder fails too: a replay of nothing would
// pass whatever the code does.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The input being fed, as the signal handler writes it.
char g_current[4096];

// Only calls that are safe in a signal handler: the message, then the
// signal's default action, which ends the process as the fault would.
extern "C" void name_the_input(int signal) {
  constexpr char kPrefix[] = "replay: the target stopped on the input ";
  [[maybe_unused]] auto written = ::write(2, kPrefix, sizeof kPrefix - 1);
  written = ::write(2, g_current, std::strlen(g_current));
  written = ::write(2, "\n", 1);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every regular file of the folder, by name; named absolutely, as a target
// may change the current folder (job_walk works in one of its own).
std::vector<std::filesystem::path> kept_inputs(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> inputs;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file()) inputs.push_back(std::filesystem::absolute(entry.path()));
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::vector<std::filesystem::path> inputs = kept_inputs(argv[1]);
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no kept inputs in %s\n", argv[1]);
    return 1;
  }
  for (int signal : {SIGILL, SIGSEGV, SIGABRT, SIGFPE}) std::signal(signal, name_the_input);

  const std::filesystem::path start = std::filesystem::current_path();
  for (const std::filesystem::path& input : inputs) {
    const std::string name = input.string();
    std::snprintf(g_current, sizeof g_current, "%s", name.c_str());
    const std::string bytes = file_bytes(input);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  // A target that moved into a temporary folder of its own (/tmp/jq_...)
  // leaves it behind: the replay removes it, and nothing else.
  if (const std::filesystem::path here = std::filesystem::current_path(); here != start) {
    std::filesystem::current_path(start);
    if (here.parent_path() == "/tmp" && here.filename().string().rfind("jq_", 0) == 0) {
      std::filesystem::remove_all(here);
    }
  }
  std::printf("replayed %zu kept inputs of %s\n", inputs.size(), argv[1]);
  return 0;
}
