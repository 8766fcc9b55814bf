// RecordLockList: the records a work area holds locked, in the order they
// were locked, without duplicates. The first few numbers live inside the
// object: a program usually holds one record lock at a time (RLOCK
// releases the others), so taking and releasing it costs no allocation,
// and an empty list holds no heap storage.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace jq {

class RecordLockList {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const std::uint32_t* begin() const { return spilled() ? spill_.data() : inline_.data(); }
  const std::uint32_t* end() const { return begin() + size_; }

  void push_back(std::uint32_t record) {
    if (size_ < kInline) {
      inline_[size_++] = record;
      return;
    }
    push_back_spilled(record);
  }

  // Searched from the most recent lock backwards.
  bool contains(std::uint32_t record) const {
    for (const std::uint32_t* it = end(); it != begin();) {
      if (*--it == record) return true;
    }
    return false;
  }

  void clear() {
    size_ = 0;
    std::vector<std::uint32_t>().swap(spill_);
  }

  std::vector<std::uint32_t> to_vector() const { return {begin(), end()}; }

 private:
  static constexpr std::size_t kInline = 4;
  bool spilled() const { return size_ > kInline; }
  // More locks than the inline room: seldom, and out of the callers' code.
  [[gnu::noinline]] void push_back_spilled(std::uint32_t record) {
    if (!spilled()) spill_.assign(inline_.begin(), inline_.end());
    spill_.push_back(record);
    ++size_;
  }

  std::array<std::uint32_t, kInline> inline_{};
  std::size_t size_ = 0;
  std::vector<std::uint32_t> spill_;  // every number, once there are more than kInline
};

}  // namespace jq
