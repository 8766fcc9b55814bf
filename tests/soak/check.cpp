// soak_check TABLE LOGDIR: the soak's verdict on the table, replaying every
// log in LOGDIR (*.log). Prints each finding, then one line of counts:
//
//   verdict records=N appends=A edits=E unfinished=U waits=W drops=D exclusive=X torn=T lost=L wrong=R
//
// and exits 0 when torn, lost and wrong are all 0, 1 otherwise.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "soak/verdict.hpp"

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> read_logs(const std::filesystem::path& folder) {
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".log") continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: soak_check TABLE LOGDIR\n", stderr);
    return 2;
  }
  const jq::soak::Verdict v = jq::soak::judge(read_file(argv[1]), read_logs(argv[2]));
  std::size_t shown = 0;
  for (const std::string& finding : v.findings) {
    if (++shown > 200) {
      std::printf("... and %zu more findings\n", v.findings.size() - 200);
      break;
    }
    std::printf("%s\n", finding.c_str());
  }
  std::printf(
      "verdict records=%u appends=%u edits=%u unfinished=%u waits=%u drops=%u exclusive=%u torn=%u lost=%u wrong=%u\n",
      v.records, v.appends, v.edits, v.unfinished, v.lock_waits, v.drops, v.exclusive_opens, v.torn, v.lost, v.wrong);
  return v.passed() ? 0 : 1;
}
