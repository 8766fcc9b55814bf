// MemoFile: the .dbt file of a table with memo fields. Texts live in
// 512-byte blocks, each text ended by 0x1A; block 0 holds the number of the
// next free block. Returns file statuses; the work area raises the errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.hpp"

namespace jq {

class MemoFile {
 public:
  platform::FileStatus open(const std::string& name, platform::Access access, platform::Share share);
  void close() { file_.close(); }
  bool is_open() const { return file_.is_open(); }
  platform::File& file() { return file_; }

  // The text that starts at `block`; block 0 is no text. In shared use the
  // read runs under a shared lock on byte 0, so it never sees a text that
  // another program is half-way through writing.
  platform::FileStatus read(std::uint32_t block, std::string& text);

  // Writes a non-empty text and gives the block it now starts at: in place
  // when it has a block and fits in one, else at the next free block,
  // which then moves past it. In shared use under an exclusive lock on
  // byte 0. Blocks a moved text leaves behind are never reused.
  platform::FileStatus write(std::string_view text, std::uint32_t current_block, std::uint32_t& block);

 private:
  // Held for one read or write in shared use.
  class ByteZeroLock {
   public:
    ByteZeroLock(MemoFile& memo, platform::LockMode mode);
    ~ByteZeroLock();
    ByteZeroLock(const ByteZeroLock&) = delete;
    ByteZeroLock& operator=(const ByteZeroLock&) = delete;
    const platform::FileStatus& status() const { return status_; }

   private:
    MemoFile& memo_;
    platform::FileStatus status_;
    bool held_ = false;
  };

  platform::FileStatus next_free_block(std::uint32_t& block);

  platform::File file_;
  bool shared_ = false;
};

}  // namespace jq
