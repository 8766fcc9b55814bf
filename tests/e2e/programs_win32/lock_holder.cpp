// A test-only Windows program: another workstation's program on a shared
// table, driven line by line from a Linux test while it runs under wine.
// It opens files and takes byte-range locks through the Windows build's
// platform::File (CreateFileA share modes and the share byte, LockFileEx /
// UnlockFileEx), one command a line on standard input, one answer a line
// on standard output:
//
//   open NAME shared|exclusive             ok | refused CODE
//   close                                   ok
//   lock OFFSET LENGTH now|wait exclusive|shared
//                                           ok | refused CODE
//   unlock OFFSET LENGTH                    ok | refused CODE
//   write OFFSET HEX                        ok | refused CODE
//   quit                                    (ends; so does the end of input)
//
// CODE is the OS code of the failure (32 sharing violation, 33 lock
// violation, 2 file not found...). "ready" is written once at the start,
// so the test knows wine has loaded the program. A wait lock answers only
// when it is granted.
#include <iostream>
#include <sstream>
#include <string>

#include "platform/file.hpp"

namespace {

using jq::platform::Access;
using jq::platform::File;
using jq::platform::FileStatus;
using jq::platform::LockMode;
using jq::platform::LockWait;
using jq::platform::Share;

void answer(const std::string& line) { std::cout << line << std::endl; }

// The bytes of a write come as hexadecimal digits, two a byte, so any
// byte passes the line protocol.
std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

void answer(const FileStatus& status) { answer(status.ok() ? "ok" : "refused " + std::to_string(status.os_code)); }

// One command; false at "quit".
bool obey(File& file, const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "quit") return false;
  if (verb == "open") {
    std::string name;
    std::string share;
    in >> name >> share;
    answer(file.open(name, Access::read_write, share == "exclusive" ? Share::exclusive : Share::shared));
  } else if (verb == "close") {
    file.close();
    answer("ok");
  } else if (verb == "lock") {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::string wait;
    std::string mode;
    in >> offset >> length >> wait >> mode;
    answer(file.lock(offset, length, wait == "wait" ? LockWait::wait : LockWait::no_wait,
                     mode == "shared" ? LockMode::shared : LockMode::exclusive));
  } else if (verb == "unlock") {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    in >> offset >> length;
    answer(file.unlock(offset, length));
  } else if (verb == "write") {
    std::uint64_t offset = 0;
    std::string hex;
    in >> offset >> hex;
    const std::string bytes = from_hex(hex);
    std::size_t done = 0;
    answer(file.write_at(offset, bytes.data(), bytes.size(), done));
  } else {
    answer("unknown command: " + line);
  }
  return true;
}

}  // namespace

int main() {
  File file;
  answer("ready");
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!obey(file, line)) break;
  }
  return 0;
}
