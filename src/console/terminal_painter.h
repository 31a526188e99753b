// The screen grid as control sequences that keep a terminal showing it.
#pragma once

#include <array>
#include <string>

#include "console/screen.h"

namespace zemp {

// Keeps a terminal showing rows 1 to 24 of the grid in its top-left corner,
// and its cursor where the grid's cursor is. It remembers what it drew, so
// that each frame carries only the changes. It uses cursor addressing and
// line erasure only: no colours, no scrolling, nothing on row 25 or below.
// Each cell is drawn as one glyph of the PC character set (in UTF-8), so no
// byte of the grid can act as a control on the terminal.
class TerminalPainter {
 public:
  TerminalPainter();

  // Appends to `out` what brings the terminal from the last frame to `grid`:
  // when the grid was cleared since (or RepaintAll was called), rows 1 to 24
  // erased whole and drawn anew, else the changed cells; then the cursor.
  // Appends nothing when nothing changed.
  void Paint(const ScreenGrid& grid, std::string& out);

  // The terminal lost what it showed (it was resized, say): the next frame
  // erases rows 1 to 24 and draws everything.
  void RepaintAll() { repaintAll_ = true; }

  // The terminal may show stray text over the grid (keys that it echoed
  // while no line was asked): the next frame writes every cell of rows 1 to
  // 24 again, in place.
  void RedrawCells() { redrawCells_ = true; }

 private:
  std::array<std::array<char, kScreenColumns>, kScreenRows - 1> shown_;
  unsigned clears_ = 0;
  bool repaintAll_ = false;
  bool redrawCells_ = false;
  int cursorRow_ = 0;  // where the cursor was last put; 0 before the first frame
  int cursorColumn_ = 0;
};

}  // namespace zemp
