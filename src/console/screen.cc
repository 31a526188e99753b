#include "console/screen.h"

#include <algorithm>

namespace zemp {

ScreenGrid::ScreenGrid() {
  for (auto& row : cells_) row.fill(' ');
}

void ScreenGrid::Put(std::string_view text, int row, int column) {
  long cell = static_cast<long>(row - 1) * kScreenColumns + (column - 1);
  for (char c : text) {
    if (cell >= 0 && cell < kScreenRows * kScreenColumns) {
      cells_[cell / kScreenColumns][cell % kScreenColumns] = c;
    } else if (cell >= kScreenRows * kScreenColumns) {
      return;
    }
    ++cell;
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

void ScreenGrid::CursorBack() {
  if (cursorColumn_ > 1) {
    --cursorColumn_;
  } else if (cursorRow_ > 1) {
    --cursorRow_;
    cursorColumn_ = kScreenColumns;
  }
}

void ScreenGrid::PlaceCursor(int row, int column) {
  cursorRow_ = std::clamp(row, 1, kScreenRows);
  cursorColumn_ = std::clamp(column, 1, kScreenColumns);
}

void ScreenGrid::ScrollUp() {
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_.back().fill(' ');
}

}  // namespace zemp
