// TypeaheadBuffer: the keys read from the console and not yet taken by
// INKEY, in a circular buffer sized by the type-ahead setting.
#pragma once

#include <vector>

namespace jq {

class TypeaheadBuffer {
 public:
  explicit TypeaheadBuffer(int slots = 50) { resize(slots); }

  // Keeps the oldest keys that still fit.
  void resize(int slots);

  // A code of 0 is never stored; a key that finds the buffer full is lost.
  void store(int code);
  // The oldest key, or 0.
  int take();
  bool empty() const;
  void clear();

 private:
  std::vector<int> slots_;
  std::size_t read_ = 0;
  std::size_t write_ = 0;
  // With fewer than two slots the ring could never hold a key; the most
  // recent key waits here instead.
  int latest_ = 0;
};

}  // namespace jq
