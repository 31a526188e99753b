/*
 * Writes grid rows as lines of text and decides when a part of the report goes out.
 * PlainReport::Take sends the rows above the question once it is answered and the rest when the
 * screen is reported or the run ends; rowsWritten_ marks where the first part stopped.
 */
#include "console/plain_screen.h"

#include <algorithm>
#include <string_view>
#include <utility>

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
  // Cuts the empty rows at the end but keeps those between written ones. A blank screen keeps
  // nothing and becomes a single line end.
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

std::string PlainReport::Take(const ScreenGrid& grid, Moment moment) {
  // A question on row 18 sends rows 1 to 17. A second question on the same screen sends nothing,
  // as rowsWritten_ is then 17.
  if (moment == Moment::kAnswered && rowsWritten_ == 0) {
    rowsWritten_ = askedRow_ - 1;
    return PlainRowsText(grid, 1, rowsWritten_);
  }
  if (moment != Moment::kReported && moment != Moment::kEnd) return {};
  std::string belowRow1 = PlainRowsText(grid, 2, kScreenRows - 1);
  // When the upper rows are already out, the rest must follow even if the screen equals the last
  // one.
  if (moment == Moment::kEnd && rowsWritten_ == 0 && belowRow1 == lastReported_) return {};
  std::string text = PlainScreenText(grid, rowsWritten_ + 1);
  rowsWritten_ = 0;
  lastReported_ = std::move(belowRow1);
  return text;
}

}  // namespace zemp
