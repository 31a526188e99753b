/*
 * Brings a terminal up to date with a ScreenGrid by sending the differences from shown_, the
 * record of what was last drawn. A frame first erases the rows if a clear or repaint is due, then
 * compares row by row, and places the cursor last. Erasing blanks shown_ too, so the same
 * comparison then redraws the text.
 */
#include "console/terminal_painter.h"

#include <string_view>

#include "console/pc_glyphs.h"

namespace zemp {
namespace {

constexpr int kPaintedRows = kScreenRows - 1;

void AppendGlyph(char cell, std::string& out) {
  unsigned char byte = static_cast<unsigned char>(cell);
  if (byte >= 0x20 && byte < 0x7f) {
    out.push_back(cell);
    return;
  }
  char16_t glyph = PcGlyph(byte);
  if (glyph < 0x80) {
    out.push_back(static_cast<char>(glyph));
  } else if (glyph < 0x800) {
    // U+00E9 comes out here as the two bytes c3 a9.
    out.push_back(static_cast<char>(0xc0 | (glyph >> 6)));
    out.push_back(static_cast<char>(0x80 | (glyph & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xe0 | (glyph >> 12)));
    out.push_back(static_cast<char>(0x80 | ((glyph >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (glyph & 0x3f)));
  }
}

// Recursion puts the leading digits out first: 57 appends 5, then 7. n must not be negative.
void AppendNumber(int n, std::string& out) {
  if (n >= 10) AppendNumber(n / 10, out);
  out.push_back(static_cast<char>('0' + n % 10));
}

// Cursor position: ESC [ row ; column H.
void AppendMove(int row, int column, std::string& out) {
  out += "\x1b[";
  AppendNumber(row, out);
  out.push_back(';');
  AppendNumber(column, out);
  out.push_back('H');
}

}  // namespace

TerminalPainter::TerminalPainter() {
  for (auto& row : shown_) row.fill(' ');
}

void TerminalPainter::Paint(const ScreenGrid& grid, std::string& out) {
  const size_t start = out.size();
  if (repaintAll_ || grid.clears() != clears_) {
    // Whole rows, one by one: erasing the display at once would take row
    // 25 and the rows below it too.
    for (int row = 1; row <= kPaintedRows; ++row) {
      AppendMove(row, 1, out);
      out += "\x1b[2K";
      shown_[row - 1].fill(' ');
    }
    clears_ = grid.clears();
    repaintAll_ = false;
  }

  for (int row = 1; row <= kPaintedRows; ++row) {
    std::string_view want = grid.Row(row);
    auto& have = shown_[row - 1];
    int first = 0;
    int last = kScreenColumns - 1;
    if (!redrawCells_) {
      while (first < kScreenColumns && want[first] == have[first]) ++first;
      // Past this line some cell differs, which stops the backward scan below at first or sooner.
      if (first == kScreenColumns) continue;
      while (want[last] == have[last]) --last;
    }
    AppendMove(row, first + 1, out);
    for (int column = first; column <= last; ++column) {
      AppendGlyph(want[column], out);
      have[column] = want[column];
    }
  }
  redrawCells_ = false;

  // Drawing moves the terminal's cursor, so any output forces a new move even when the grid's
  // cursor stayed put.
  if (out.size() != start || grid.cursorRow() != cursorRow_ ||
      grid.cursorColumn() != cursorColumn_) {
    cursorRow_ = grid.cursorRow();
    cursorColumn_ = grid.cursorColumn();
    AppendMove(cursorRow_, cursorColumn_, out);
  }
}

}  // namespace zemp
