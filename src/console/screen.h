// The 80-by-25 text screen as a grid of character cells: the truth of what
// the operator sees, whatever shows it.
#pragma once

#include <array>
#include <string_view>

namespace zemp {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

class ScreenGrid {
 public:
  ScreenGrid();

  // Writes text into consecutive cells from (row, column); a text that passes
  // column 80 goes on at column 1 of the next row, and what would pass row 25
  // is dropped. Rows and columns count from 1.
  void Put(std::string_view text, int row, int column);

  // Blanks rows 1 to 24 and homes the cursor; row 25 keeps what it shows.
  void ClearRows1To24();

  // Writes text at the cursor and moves the cursor past it, wrapping at
  // column 80 and scrolling rows 1 to 25 up when it passes row 25.
  void Print(std::string_view text);

  // Moves the cursor to column 1 of the next row, scrolling at row 25.
  void NewLine();

  // Moves the cursor one cell back, to the end of the row above at column 1.
  void CursorBack();

  void PlaceCursor(int row, int column);

  std::string_view Row(int row) const {
    return std::string_view(cells_[row - 1].data(), kScreenColumns);
  }
  int cursorRow() const { return cursorRow_; }
  // How many times rows 1 to 24 were cleared, so that a display can mirror
  // a clear on the terminal without touching row 25.
  unsigned clears() const { return clears_; }
  int cursorColumn() const { return cursorColumn_; }

 private:
  void ScrollUp();

  std::array<std::array<char, kScreenColumns>, kScreenRows> cells_;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  unsigned clears_ = 0;
};

}  // namespace zemp
