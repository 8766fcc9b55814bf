// ScreenBuffer: the cell grid every drawing operation writes first, and
// DirtyRectangle: the cells changed since the last flush. Both bindings
// keep their screen here; only the flush differs between them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace jq {

struct ScreenCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

// "Empty" is top = rows, left = columns, bottom = right = 0, so the first
// extension sets all four sides (at least 1, so that a screen of no cells
// has an empty rectangle too).
struct DirtyRectangle {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;

  static DirtyRectangle empty_for(int rows, int columns) { return {std::max(rows, 1), std::max(columns, 1), 0, 0}; }
  bool empty() const { return top > bottom || left > right; }
};

class ScreenBuffer {
 public:
  ScreenBuffer() = default;
  ScreenBuffer(int rows, int columns)
      : rows_(std::max(rows, 0)),
        columns_(std::max(columns, 0)),
        cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_)) {}

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  bool contains(int row, int column) const { return row >= 0 && row < rows_ && column >= 0 && column < columns_; }

  ScreenCell& at(int row, int column) { return cells_[index(row, column)]; }
  const ScreenCell& at(int row, int column) const { return cells_[index(row, column)]; }

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
  }

  int rows_ = 0;
  int columns_ = 0;
  std::vector<ScreenCell> cells_;
};

// Grows `dirty` to cover the rectangle; bottom and right are limited to the
// screen's last row and column.
inline void extend_dirty(DirtyRectangle& dirty, const ScreenBuffer& screen, int top, int left, int bottom, int right) {
  dirty.top = std::min(dirty.top, std::max(top, 0));
  dirty.left = std::min(dirty.left, std::max(left, 0));
  dirty.bottom = std::max(dirty.bottom, std::min(bottom, screen.rows() - 1));
  dirty.right = std::max(dirty.right, std::min(right, screen.columns() - 1));
}

}  // namespace jq
