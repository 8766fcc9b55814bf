// soak_check [--during] [--days FIRST LAST] [--done-before SIZES] TABLE LOGDIR:
// the soak's verdict on the table, replaying every log in LOGDIR (*.log).
// Prints each finding, then one line of counts:
//
//   verdict records=N header_count=C header_day=YYYYMMDD appends=A edits=E unfinished=U waits=W drops=D
//           exclusive=X torn=T lost=L wrong=R
//
// and exits 0 when torn, lost and wrong are all 0, 1 otherwise.
//
// --during judges a table copied while the office still works (no rule on
// KOPIE after the last job). --days gives the days of the run (YYYYMMDD)
// for the header's date. --done-before names a file of "LOGNAME SIZE"
// lines: the size each log had before the table was copied. A write's
// done line past that size was logged after the copy, so that write
// counts as unfinished there (its intent, logged before the write, is
// read in full: every stamp in the copy has its intent).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "soak/soak_log.hpp"
#include "soak/verdict.hpp"

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::uintmax_t> read_sizes(const std::string& path) {
  std::map<std::string, std::uintmax_t> sizes;
  std::ifstream in(path);
  std::string name;
  for (std::uintmax_t size; in >> name >> size;) sizes[name] = size;
  return sizes;
}

// Every line of every log; with sizes, the done lines that start at or past
// their log's size are left out.
std::vector<std::string> read_logs(const std::filesystem::path& folder,
                                   const std::map<std::string, std::uintmax_t>* sizes) {
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".log") continue;
    std::uintmax_t cut = UINTMAX_MAX;
    if (sizes != nullptr) {
      const auto it = sizes->find(entry.path().filename().string());
      cut = it == sizes->end() ? 0 : it->second;
    }
    std::ifstream in(entry.path());
    for (std::string& line : jq::soak::log_lines(in, cut)) lines.push_back(std::move(line));
  }
  return lines;
}

int usage() {
  std::fputs("usage: soak_check [--during] [--days FIRST LAST] [--done-before SIZES] TABLE LOGDIR\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  jq::soak::JudgeOptions options;
  std::string sizes_path;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string flag = argv[i];
    if (flag == "--during") {
      options.after_last_job = false;
    } else if (flag == "--days" && i + 2 < argc) {
      options.first_day = static_cast<jq::soak::Day>(std::strtoul(argv[++i], nullptr, 10));
      options.last_day = static_cast<jq::soak::Day>(std::strtoul(argv[++i], nullptr, 10));
    } else if (flag == "--done-before" && i + 1 < argc) {
      sizes_path = argv[++i];
    } else {
      return usage();
    }
  }
  if (argc - i != 2) return usage();
  const auto sizes = sizes_path.empty() ? std::map<std::string, std::uintmax_t>() : read_sizes(sizes_path);
  const jq::soak::Verdict v =
      jq::soak::judge(read_file(argv[i]), read_logs(argv[i + 1], sizes_path.empty() ? nullptr : &sizes), options);
  std::size_t shown = 0;
  for (const std::string& finding : v.findings) {
    if (++shown > 200) {
      std::printf("... and %zu more findings\n", v.findings.size() - 200);
      break;
    }
    std::printf("%s\n", finding.c_str());
  }
  std::printf(
      "verdict records=%u header_count=%u header_day=%u appends=%u edits=%u unfinished=%u waits=%u drops=%u "
      "exclusive=%u torn=%u lost=%u wrong=%u\n",
      v.records, v.header_count, v.header_day, v.appends, v.edits, v.unfinished, v.lock_waits, v.drops,
      v.exclusive_opens, v.torn, v.lost, v.wrong);
  return v.passed() ? 0 : 1;
}
