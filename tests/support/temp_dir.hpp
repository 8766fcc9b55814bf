// A fresh temporary folder per test, removed afterwards; optionally the
// current folder for the test's duration. It lies in the system's
// temporary folder, or in a given one (a file server's share).
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/file_read.hpp"

namespace jq::test {

class TempDir {
 public:
  explicit TempDir(bool enter = false) : TempDir(std::filesystem::temp_directory_path(), enter) {}
  explicit TempDir(const std::filesystem::path& parent, bool enter = false) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    path_ = parent / ("jqtest_" + std::to_string(rd()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
    if (enter) {
      previous_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~TempDir() {
    std::error_code ec;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out << bytes;
  }
  std::string read(const std::string& name) const { return read_file(path_ / name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace jq::test
