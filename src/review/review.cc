/*
 * Takes one accepted pair from headline to outcome. ReviewPair counts it, draws the headline,
 * compares the contents when that is asked for and the sizes match, and leaves the question and
 * its effect to Answer. With a report, a ReportedPair is filled in along the way and written even
 * when Answer throws. The deleted names and the tally live on from one pair to the next.
 */
#include "review/review.h"

#include <algorithm>

#include "review/answer.h"
#include "review/pair_screen.h"
#include "review/title.h"
#include "text/text.h"

namespace zemp {
namespace {

// Notes in `reported` what the answer made of its files.
void Note(const AnswerOutcome& outcome, ReportedPair& reported) {
  reported.a.outcome = outcome.a;
  reported.a.otherMissing = outcome.aOtherMissing;
  reported.b.outcome = outcome.b;
  reported.b.otherMissing = outcome.bOtherMissing;
  reported.jumpText = outcome.jumpText;
}

constexpr int kContentRow = 4;
constexpr int kContentColumn = 4;
const std::string kBlankContent(80 - kContentColumn, ' ');

}  // namespace

Review::Review(Console& console, FileSystem& fileSystem, AppendFile& killLog, ReviewTally& tally,
               ReviewExtras extras)
    : console_(console),
      fileSystem_(fileSystem),
      killLog_(killLog),
      tally_(tally),
      extras_(extras) {}

// Counts alone: nothing is drawn and the report gets no line, so its numbering shows no gap.
void Review::HoldBack(PairKind) { ++tally_.pairsHeldBack; }

std::string Review::ReviewPair(PairKind kind, RecordWindow& window,
                               const Deletability& deletability) {
  const FileRecord& a = window.previous;
  const FileRecord& b = window.current;
  ShowTitle(console_);
  std::string name;
  if (kind == PairKind::kProbableDuplicate) {
    ++tally_.duplicatesShown;
    name = b.name;
    console_.PutText("Probable Duplicate Files of " + name, 3, 1);
    console_.PutText("same name & size", 4, 4);
  } else {
    ++tally_.olderVersionsShown;
    name = b.baseName;
    console_.PutText("Possible older version " + name, 3, 1);
  }
  std::optional<ContentComparison> content;
  // One file on disk under two names is its own copy: nothing to compare.
  if (extras_.compare && a.size == b.size && !deletability.sameFile) {
    content = CompareTheFiles(window);
  }
  if (extras_.report == nullptr) return Answer(window, deletability, nullptr);

  ReportedPair reported;
  reported.kind = kind;
  reported.name = name;
  reported.content = content;
  reported.sameFile = deletability.sameFile;
  // When both dates give the same key, neither side is newer, just as equal sizes make neither
  // side larger.
  const bool aNewer = DateKey(a.date) > DateKey(b.date);
  const bool bNewer = DateKey(b.date) > DateKey(a.date);
  // A file that was not found has no host path to report.
  auto hostPathOf = [&](const FileRecord& file) {
    return file.identity.inode == 0 ? std::string() : fileSystem_.HostPathOf(file.fullPath);
  };
  // Set before the answer is carried out; outcome and otherMissing keep their defaults until Note
  // fills them in. The record pointers lead into the window, so the pair must be written before
  // the window is shifted.
  reported.a = {&a, hostPathOf(a), deletability.aDeletable, a.size > b.size, aNewer};
  reported.b = {&b, hostPathOf(b), deletability.bDeletable, b.size > a.size, bNewer};
  std::string jumpText;
  try {
    jumpText = Answer(window, deletability, &reported);
  } catch (...) {
    extras_.report->WritePair(reported);
    throw;
  }
  extras_.report->WritePair(reported);
  return jumpText;
}

// Shows the pair, takes the answer and carries it out, noting in `reported`
// (when there is one) the answer and what became of each file. Returns the
// jump text the answer asked for.
std::string Review::Answer(RecordWindow& window, const Deletability& deletability,
                           ReportedPair* reported) {
  const FileRecord& a = window.previous;
  const FileRecord& b = window.current;
  std::string answer = ShowPair(console_, a, b, deletability);
  // Stored before the answer is applied, so it is reported even when ApplyAnswer throws; it stays
  // unset when there was nothing to ask.
  if (reported != nullptr && !NothingToAsk(a, b, deletability)) reported->answer = answer;
  const std::string typed = answer;
  AnswerOutcome outcome;
  try {
    outcome = ApplyAnswer(answer, window, deletability, fileSystem_, killLog_, console_, tally_,
                          deleted_);
  } catch (...) {
    // Ended part way: the kill flags tell which files went.
    if (reported != nullptr) Note(OutcomeOf(typed, window, deletability), *reported);
    throw;
  }
  if (reported != nullptr) Note(outcome, *reported);
  console_.Present();
  return outcome.jumpText.value_or("");
}

ContentComparison Review::CompareTheFiles(const RecordWindow& window) {
  bool progressShown = false;
  ComparisonWatch watch;
  watch.progress = [&](int64_t compared, int64_t total) {
    // The first call clears the row, where the tail of the note on name and size could otherwise
    // stay behind the progress.
    if (!progressShown) console_.PutText(kBlankContent, kContentRow, kContentColumn);
    progressShown = true;
    // Multiplying first keeps the integer division from giving 0: 1 of 3 is 33. A total of 0
    // counts as 100, which avoids dividing by it.
    int64_t percent = total > 0 ? compared * 100 / total : 100;
    console_.PutText("comparing" + NumberText(percent) + "%", kContentRow, kContentColumn);
  };
  // A stop leaves the comparison only by what StopIfSignalled throws; the callback itself returns
  // nothing but false.
  watch.stopped = [&] {
    console_.StopIfSignalled();
    return false;
  };
  ContentComparison result =
      fileSystem_.CompareFiles(window.previous.fullPath, window.current.fullPath, watch);
  std::string text = ComparisonText(result);
  // Only the screen's copy is cut, to 76 characters at most; the result returned keeps its reason
  // whole. Taking the smaller size keeps resize from padding a short text.
  text.resize(std::min(text.size(), kBlankContent.size()));
  console_.PutText(kBlankContent, kContentRow, kContentColumn);
  console_.PutText(text, kContentRow, kContentColumn);
  return result;
}

}  // namespace zemp
