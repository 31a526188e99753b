/*
 * Draws both files of a pair, marks which is larger, newer or protected, and gets an answer that
 * names no protected file. ShowPair compares sizes and DateKey keys, has DrawSide write each half,
 * then lets NothingToAsk decide whether to ask at all. If it asks, it repeats the question until
 * an answer is acceptable. Rows are written over, not cleared, so an earlier pair's marks stay
 * unless the caller clears them first.
 */
#include "review/pair_screen.h"

#include "text/text.h"

namespace zemp {
namespace {

constexpr int kQuestionRow = 18;
const std::string kBlankRow(79, ' ');

// One side of the pair: the rows from `row` on, with its own markers (A's
// carry a trailing blank that B's lack).
struct Side {
  const char* label;
  int row;
  const char* largerMark;
  const char* newerMark;
};
constexpr Side kSideA = {"A.  ", 6, "larger -> ", "newer -> "};
constexpr Side kSideB = {"B.  ", 11, "larger ->", "newer ->"};

// Values start at column 12, so a mark must end by column 11: "larger -> " from column 2 and
// "newer -> " from column 3 just fit.
void DrawSide(Console& console, const Side& side, const FileRecord& file, bool deletable,
              bool larger, bool newer) {
  console.PutText(side.label, side.row, 1);
  console.PutText(file.name, side.row, 10);
  if (!deletable) console.PutText("no kill->", side.row + 1, 2);
  console.PutText(file.location, side.row + 1, 12);
  if (larger) console.PutText(side.largerMark, side.row + 2, 2);
  console.PutText(NumberText(file.size), side.row + 2, 12);
  if (newer) console.PutText(side.newerMark, side.row + 3, 3);
  console.PutText(file.date, side.row + 3, 12);
}

}  // namespace

bool NothingToAsk(const FileRecord& a, const FileRecord& b, const Deletability& deletability) {
  const std::string aKey = DateKey(a.date);
  const std::string bKey = DateKey(b.date);
  // Size and date must both favour the deletable file: with A protected, a B that is larger but
  // older is still asked about.
  return (b.size > a.size && bKey > aKey && !deletability.aDeletable) ||
         (a.size > b.size && aKey > bKey && !deletability.bDeletable) || deletability.sameFile;
}

std::string ComparisonText(const ContentComparison& comparison) {
  switch (comparison.outcome) {
    case ContentComparison::kSame:
      return "same content";
    case ContentComparison::kDiffer:
      // NumberText puts a blank before the number, hence none after "byte".
      return "CONTENTS DIFFER at byte" + NumberText(comparison.firstDifference);
    case ContentComparison::kCannotCompare:
      break;
  }
  return "cannot compare: " + comparison.reason;
}

std::string DateKey(std::string_view date) {
  // The length check keeps the subtraction from wrapping below zero; a shorter date serves whole
  // as the year.
  std::string_view year = date.size() > 4 ? date.substr(date.size() - 4) : date;
  return std::string(year).append(date.substr(0, 5));
}

std::string ShowPair(Console& console, const FileRecord& a, const FileRecord& b,
                     const Deletability& deletability) {
  const std::string aKey = DateKey(a.date);
  const std::string bKey = DateKey(b.date);
  const bool aLarger = a.size > b.size;
  const bool bLarger = b.size > a.size;
  const bool aNewer = aKey > bKey;
  const bool bNewer = bKey > aKey;

  DrawSide(console, kSideA, a, deletability.aDeletable, aLarger, aNewer);
  DrawSide(console, kSideB, b, deletability.bDeletable, bLarger, bNewer);
  // Tested first, since both sides may be protected too and A's message would then hide this one.
  if (deletability.sameFile) {
    console.PutText("A. and B. are the same file", 16, 4);
  } else if (!deletability.aDeletable) {
    console.PutText("A. is protected", 16, 4);
  } else if (!deletability.bDeletable) {
    console.PutText("B. is protected", 16, 4);
  }

  if (NothingToAsk(a, b, deletability)) {
    return {};
  }
  // Keys typed before the question is on view were meant for something
  // else: they never answer a pair the operator has not seen.
  TypedAhead typedAhead = TypedAhead::kDiscarded;
  for (;;) {
    console.PlaceCursor(kQuestionRow, 1);
    std::string answer = UpperCased(console.AskLine(kPairQuestion, typedAhead));
    typedAhead = TypedAhead::kKept;
    // The letters count wherever they stand: with A protected, "QA" is refused as well.
    bool refused = (answer.find('A') != std::string::npos && !deletability.aDeletable) ||
                   (answer.find('B') != std::string::npos && !deletability.bDeletable);
    if (!refused) return answer;
    console.PutText(kBlankRow, kQuestionRow, 1);
  }
}

}  // namespace zemp
