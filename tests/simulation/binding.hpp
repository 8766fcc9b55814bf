// The simulated table put behind the job's file binding: the binding's
// replaceable table of system calls filled, while a Binding lives, with
// entries that hand every call on the table (a file named jq.dbf) to the
// gate, and every other call (the error log) to the real system. One
// implementation per build (posix_binding.cpp, win32_binding.cpp); each
// only translates between the binding's calls and the simulated file's.
#pragma once

#include <string_view>

#include "platform/os_code.hpp"
#include "simulated_file.hpp"

namespace jq::sim {

// Where the program's calls on the table go: the run, which lets other
// workstations act first and then makes the call on the simulated file.
class Gate {
 public:
  virtual ~Gate() = default;
  virtual Result call(const Call& call) = 0;
};

class Binding {
 public:
  explicit Binding(Gate& gate);
  ~Binding();
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  // The lock and share rules of the system this build runs on.
  static Flavour flavour();
};

// The OS code that the file layer reports for a fault, on both systems
// (EIO and ERROR_WRITE_FAULT, ENOSPC and ERROR_DISK_FULL: the Windows
// numbering the messages show).
inline int os_code_of(Fault fault) {
  return fault == Fault::io_error ? platform::kOsWriteFault : platform::kOsDiskFull;
}

// The byte every open of a table locks in place of a share mode: shared
// for a shared open, exclusive for an exclusive one.
inline constexpr std::uint64_t kShareByte = 0x7FFFFFFFFFFFFFFEull;

// Whether a path names the simulated table: the job's jq.dbf, in whatever
// folder.
inline bool names_the_table(const char* path) {
  const std::string_view name(path);
  const std::size_t slash = name.find_last_of("/\\");
  return name.substr(slash == std::string_view::npos ? 0 : slash + 1) == "jq.dbf";
}

}  // namespace jq::sim
