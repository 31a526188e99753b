/*
 * Holds the cells of the screen and its cursor, with two ways to write. Put writes at a given
 * place, leaves the cursor alone and drops what falls outside the grid. Print writes at the
 * cursor, moves it along and scrolls when it runs past the last row. Callers count rows and
 * columns from 1, while cells_ counts from 0.
 */
#include "console/screen.h"

#include <algorithm>
#include <cstring>

namespace zemp {

ScreenGrid::ScreenGrid() {
  for (auto& row : cells_) row.fill(' ');
}

void ScreenGrid::Put(std::string_view text, int row, int column) {
  if (text.empty()) return;
  // The column is checked before the length: a column of 82 would make the room left negative,
  // which turns into a huge size_t.
  if (row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns &&
      text.size() <= static_cast<size_t>(kScreenColumns - column + 1)) {
    std::memcpy(&cells_[row - 1][column - 1], text.data(), text.size());  // within the row
    return;
  }
  // The text runs on from row to row; cells before the first row and after
  // the last are not written.
  constexpr long kCells = long{kScreenRows} * kScreenColumns;
  // Signed, so that a start before the grid comes out negative: row 0, column 75 gives -6, and six
  // characters are dropped.
  long cell = static_cast<long>(row - 1) * kScreenColumns + (column - 1);
  if (cell < 0) {
    size_t before = static_cast<size_t>(std::min(-cell, static_cast<long>(text.size())));
    text.remove_prefix(before);
    cell += static_cast<long>(before);
  }
  while (!text.empty() && cell < kCells) {
    long at = cell % kScreenColumns;
    size_t count = std::min(text.size(), static_cast<size_t>(kScreenColumns - at));
    std::memcpy(&cells_[cell / kScreenColumns][at], text.data(), count);
    text.remove_prefix(count);
    cell += static_cast<long>(count);
  }
}

void ScreenGrid::ClearRows1To24() {
  for (int row = 0; row < kScreenRows - 1; ++row) cells_[row].fill(' ');
  cursorRow_ = cursorColumn_ = 1;
  ++clears_;
}

void ScreenGrid::Print(std::string_view text) {
  for (char c : text) {
    if (cursorColumn_ > kScreenColumns) NewLine();
    cells_[cursorRow_ - 1][cursorColumn_ - 1] = c;
    ++cursorColumn_;
  }
  // Wraps as soon as column 80 is filled, so between calls the cursor stands on a real cell.
  if (cursorColumn_ > kScreenColumns) NewLine();
}

void ScreenGrid::NewLine() {
  cursorColumn_ = 1;
  if (cursorRow_ == kScreenRows) {
    ScrollUp();
  } else {
    ++cursorRow_;
  }
}

// Undoes one step of Print, back over a row's start to column 80; at row 1, column 1 it stays.
void ScreenGrid::CursorBack() {
  if (cursorColumn_ > 1) {
    --cursorColumn_;
  } else if (cursorRow_ > 1) {
    --cursorRow_;
    cursorColumn_ = kScreenColumns;
  }
}

void ScreenGrid::PlaceCursor(int row, int column) {
  // Print indexes cells_ by the cursor without a check, so it must stay inside the grid.
  cursorRow_ = std::clamp(row, 1, kScreenRows);
  cursorColumn_ = std::clamp(column, 1, kScreenColumns);
}

void ScreenGrid::ScrollUp() {
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  // The last row still holds its old text after the move.
  cells_.back().fill(' ');
}

}  // namespace zemp
