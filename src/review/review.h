// The review of one pair: the headline, the pair screen and the answer.
#pragma once

#include <string>

#include "console/console.h"
#include "detect/match_rules.h"
#include "detect/record_window.h"
#include "dos/file_system.h"
#include "review/answer.h"
#include "review/report.h"
#include "review/review_tally.h"

namespace zemp {

// What the host's flags add to a review; none of it by default.
struct ReviewExtras {
  bool compare = false;      // compare the contents of files of one size first
  Report* report = nullptr;  // where each pair shown is reported
};

// Puts each accepted pair before the operator: clears the screen to the
// title, writes the headline of the pair's kind, shows the pair, carries
// out the answer and then presents the screen with its outcome. Counts each
// pair and each deletion in `tally`. With `compare`, two files of one size
// are compared byte for byte before the question, and row 4 tells the result
// (meanwhile the progress, once the comparison takes a while). With a
// report, the pair and what became of its files is reported once the answer
// is carried out, or when the run ends during it.
class Review : public PairReviewer {
 public:
  Review(Console& console, FileSystem& fileSystem, AppendFile& killLog, ReviewTally& tally,
         ReviewExtras extras = {});

  // Returns what the answer gives (see ApplyAnswer), and throws what it and
  // the pair screen throw.
  std::string ReviewPair(PairKind kind, RecordWindow& window,
                         const Deletability& deletability) override;
  // Counts the pair, held back since both of its files are protected.
  void HoldBack(PairKind kind) override;

 private:
  ContentComparison CompareTheFiles(const RecordWindow& window);
  std::string Answer(RecordWindow& window, const Deletability& deletability,
                     ReportedPair* reported);

  Console& console_;
  FileSystem& fileSystem_;
  AppendFile& killLog_;
  ReviewTally& tally_;
  ReviewExtras extras_;
  DeletedNames deleted_;  // for the whole run
};

}  // namespace zemp
