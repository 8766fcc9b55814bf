// The private Samba file server of a test run, as the tests see it: the
// server that cmake/samba-session.sh starts for a build folder (CTest
// fixture "samba", tests/CMakeLists.txt), its port, and its one share.
// POSIX only, header-only.
//
// Where things are:
//   - the server's folder: JQ_SAMBA_DIR, else <the Linux build folder>/samba
//     (JQ_BUILD_DIR, which CTest sets for every test);
//   - its port: the file "port" there, written once the server accepts
//     connections on 127.0.0.1;
//   - the share \\127.0.0.1\jq: the folder "share" there. A test works in
//     a folder of its own inside it (ShareFolder), which SMB clients reach
//     as ShareFolder::share_path(name) and jqjob, on the server, as the
//     folder itself.
//
// To run an SMB test by hand, start the server first and stop it after:
//   sh cmake/samba-session.sh start build/samba
//   sh cmake/samba-session.sh stop build/samba
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/file_read.hpp"
#include "support/subprocess.hpp"
#include "support/temp_dir.hpp"

namespace jq::test {

class SambaServer {
 public:
  SambaServer() : folder_(find_folder()) {}

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path share() const { return folder_ / "share"; }

  // Why the SMB tests cannot run here, as the message of a skip; empty
  // when they can. Only what a machine without the packages lacks is a
  // reason to skip: a server that was never started is a fault of the run
  // (session_fault()).
  std::string unavailable() const {
    const std::string why = read_file(folder_ / "unavailable");
    if (!why.empty()) return why;
    if (!std::filesystem::is_directory("/usr/lib/python3/dist-packages/impacket")) {
      return "no impacket for /usr/bin/python3 (Debian package python3-impacket)";
    }
    return {};
  }

  // Empty when the server runs; else what to do about it.
  std::string session_fault() const {
    if (port() > 0) return {};
    return "no Samba server in " + folder_.string() +
           ": run the test through CTest (fixture samba), or first: sh cmake/samba-session.sh start " +
           folder_.string();
  }

  // 0 when the server is not running.
  int port() const {
    try {
      return std::stoi(read_file(folder_ / "port"));
    } catch (...) {
      return 0;
    }
  }

 private:
  static std::filesystem::path find_folder() {
    if (const char* dir = std::getenv("JQ_SAMBA_DIR"); dir != nullptr && *dir != '\0') return dir;
    return std::filesystem::path(build_dir()) / "samba";
  }

  std::filesystem::path folder_;
};

// A fresh folder of one test inside the share, removed afterwards: the
// file server's own folder, where jqjob runs and the SMB clients open
// their files.
class ShareFolder : public TempDir {
 public:
  explicit ShareFolder(const SambaServer& server) : TempDir(server.share()) {}

  // The name of a file of this folder as an SMB client opens it.
  std::string share_path(const std::string& name) const { return path().filename().string() + "/" + name; }
};

}  // namespace jq::test

// Skips the test where the SMB tests cannot run (no samba, no impacket)
// and fails it when the run never started the server.
#define JQ_REQUIRE_SAMBA(server)                                                \
  do {                                                                          \
    if (const std::string smb_why = (server).unavailable(); !smb_why.empty()) { \
      GTEST_SKIP() << smb_why;                                                  \
    }                                                                           \
    ASSERT_EQ((server).session_fault(), "");                                    \
  } while (false)
