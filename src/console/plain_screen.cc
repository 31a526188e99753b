#include "console/plain_screen.h"

#include <algorithm>
#include <string_view>

#include "text/printable_text.h"

namespace zemp {
namespace {

constexpr int kLastRow = kScreenRows - 1;  // row 25 is never written

// One row as the plain text shows it, with its line end.
void AppendPlainRow(const ScreenGrid& grid, int row, std::string& text, bool& empty) {
  std::string_view cells = grid.Row(row);
  size_t end = cells.size();
  while (end > 0 && (cells[end - 1] == ' ' || cells[end - 1] == '\0')) --end;
  std::string shown(cells.substr(0, end));
  std::replace(shown.begin(), shown.end(), '\0', ' ');
  text += PrintableText(shown);
  text.push_back('\n');
  empty = end == 0;
}

}  // namespace

std::string PlainScreenText(const ScreenGrid& grid, int firstRow) {
  std::string text;
  size_t kept = 0;  // the length of text up to its last non-empty row
  for (int row = firstRow; row <= kLastRow; ++row) {
    bool empty;
    AppendPlainRow(grid, row, text, empty);
    if (!empty) kept = text.size();
  }
  text.resize(kept);
  text.push_back('\n');
  return text;
}

std::string PlainRowsText(const ScreenGrid& grid, int firstRow, int lastRow) {
  std::string text;
  bool empty;
  for (int row = firstRow; row <= lastRow; ++row) AppendPlainRow(grid, row, text, empty);
  return text;
}

}  // namespace zemp
