// Memo texts in 512-byte blocks.
#include "table/memo_file.hpp"

#include <array>
#include <cstring>

#include "table/dbf_layout.hpp"

namespace jq {

using platform::FileStatus;

MemoFile::ByteZeroLock::ByteZeroLock(MemoFile& memo, platform::LockMode mode) : memo_(memo) {
  if (!memo_.shared_) return;
  // The lock waits rather than failing at once. held_ records whether the destructor must release
  // it, so a lock that failed is never unlocked.
  status_ = memo_.file_.lock(0, 1, platform::LockWait::wait, mode);
  held_ = status_.ok();
}

MemoFile::ByteZeroLock::~ByteZeroLock() {
  if (held_) memo_.file_.unlock(0, 1);
}

FileStatus MemoFile::open(const std::string& name, platform::Access access, platform::Share share) {
  shared_ = share == platform::Share::shared;
  return file_.open(name, access, share);
}

// Reads 512-byte chunks from the block's offset (block 3 starts at byte 1536) until the first
// 0x1A, which is not part of the text. An end of file without a 0x1A also ends the text, keeping
// what was read.
FileStatus MemoFile::read(std::uint32_t block, std::string& text) {
  text.clear();
  if (block == 0) return FileStatus::success();
  ByteZeroLock lock(*this, platform::LockMode::shared);
  if (!lock.status().ok()) return lock.status();
  std::array<char, dbf::kMemoBlockSize> chunk{};
  std::uint64_t offset = static_cast<std::uint64_t>(block) * dbf::kMemoBlockSize;
  for (;;) {
    std::size_t done = 0;
    const FileStatus status = file_.read_at(offset, chunk.data(), chunk.size(), done);
    // Only the `done` bytes are searched, so stale bytes left in the chunk by an earlier pass are
    // never taken for a terminator.
    const char* end = static_cast<const char*>(std::memchr(chunk.data(), dbf::kEndOfFile, done));
    if (end != nullptr) {
      text.append(chunk.data(), static_cast<std::size_t>(end - chunk.data()));
      return FileStatus::success();
    }
    text.append(chunk.data(), done);
    if (status.kind == platform::FileStatusKind::end_of_file) return FileStatus::success();
    // Bytes read before a failure are appended first, so `text` holds the partial text when an
    // error status is returned.
    if (!status.ok()) return status;
    offset += done;
  }
}

FileStatus MemoFile::next_free_block(std::uint32_t& block) {
  std::array<unsigned char, 4> bytes{};
  std::size_t done = 0;
  const FileStatus status = file_.read_at(dbf::kMemoNextFree, bytes.data(), bytes.size(), done);
  if (!status.ok()) return status;
  // The next-free number is four little-endian bytes at dbf::kMemoNextFree.
  block = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
          (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  if (block == 0) {
    // A next-free number of 0 would put the text over block 0 and destroy
    // the number itself; take the first block past the end instead.
    std::uint64_t size = 0;
    const FileStatus sized = file_.size(size);
    if (!sized.ok()) return sized;
    // Rounds the size up to whole blocks, so a partial last block is never overwritten: a
    // 1025-byte file gives 3. It is never below kMemoFirstBlock.
    const std::uint64_t past_end = (size + dbf::kMemoBlockSize - 1) / dbf::kMemoBlockSize;
    block = past_end < dbf::kMemoFirstBlock ? dbf::kMemoFirstBlock : static_cast<std::uint32_t>(past_end);
  }
  return FileStatus::success();
}

FileStatus MemoFile::write(std::string_view text, std::uint32_t current_block, std::uint32_t& block) {
  ByteZeroLock lock(*this, platform::LockMode::exclusive);
  if (!lock.status().ok()) return lock.status();
  const std::size_t length = text.size();
  // Writing in place needs an existing block and room for the text plus its 0x1A in one block, so
  // at most 510 bytes. A longer text always moves, even if its old blocks had room.
  const bool in_place = current_block > 0 && length < dbf::kMemoBlockSize - 1;
  std::uint32_t target = current_block;
  if (!in_place) {
    const FileStatus found = next_free_block(target);
    if (!found.ok()) return found;
  }
  // The text and 0x1A up to the end of its last block; a text of a whole
  // number of blocks gets one more block of 0x1A.
  const std::size_t blocks = length / dbf::kMemoBlockSize + 1;
  // For example, a 512-byte text gives 512/512+1 = 2 blocks, the second all 0x1A, and a 700-byte
  // text also gives 2 blocks.
  std::string image(text);
  image.resize(blocks * dbf::kMemoBlockSize, static_cast<char>(dbf::kEndOfFile));
  std::size_t done = 0;
  FileStatus status =
      file_.write_at(static_cast<std::uint64_t>(target) * dbf::kMemoBlockSize, image.data(), image.size(), done);
  if (!status.ok()) return status;
  // The next-free number moves only after the text is written, so a failed text write leaves it
  // unchanged. In shared use this happens under the exclusive byte-0 lock, so no other program
  // takes the same block meanwhile.
  if (!in_place) {
    const std::uint32_t next = target + static_cast<std::uint32_t>(blocks);
    const std::array<unsigned char, 4> bytes = {static_cast<unsigned char>(next), static_cast<unsigned char>(next >> 8),
                                                static_cast<unsigned char>(next >> 16),
                                                static_cast<unsigned char>(next >> 24)};
    status = file_.write_at(dbf::kMemoNextFree, bytes.data(), bytes.size(), done);
    if (!status.ok()) return status;
  }
  // On any failure `block` is left as the caller passed it.
  block = target;
  return FileStatus::success();
}

}  // namespace jq
