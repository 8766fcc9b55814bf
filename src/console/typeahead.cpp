/*
 * Queues key codes in a ring of slots, oldest first, so take returns them in the order store
 * received them; with fewer than two slots only the most recent stored key is kept, in latest_.
 */
#include "console/typeahead.hpp"

namespace jq {

bool TypeaheadBuffer::empty() const { return slots_.size() < 2 ? latest_ == 0 : read_ == write_; }

void TypeaheadBuffer::clear() {
  read_ = write_ = 0;
  latest_ = 0;
}

void TypeaheadBuffer::resize(int slots) {
  std::vector<int> waiting;
  while (!empty()) waiting.push_back(take());
  // A requested size of 0 or 1 leaves the ring empty, so store and take fall back to latest_.
  slots_.assign(slots > 1 ? static_cast<std::size_t>(slots) : 0, 0);
  clear();
  for (int code : waiting) store(code);
}

// One slot always stays free: read = write means empty, so at most
// slots - 1 keys wait.
void TypeaheadBuffer::store(int code) {
  if (code == 0) return;
  if (slots_.size() < 2) {
    latest_ = code;
    return;
  }
  std::size_t next = (write_ + 1) % slots_.size();
  if (next == read_) return;
  slots_[write_] = code;
  write_ = next;
}

int TypeaheadBuffer::take() {
  if (slots_.size() < 2) {
    int code = latest_;
    latest_ = 0;
    return code;
  }
  if (read_ == write_) return 0;
  int code = slots_[read_];
  read_ = (read_ + 1) % slots_.size();
  return code;
}

}  // namespace jq
