// The review of one pair: the headline, the pair screen and the answer.
#pragma once

#include <string>

#include "detect/match_rules.h"
#include "detect/record_window.h"
#include "dos/console.h"
#include "dos/file_system.h"
#include "index/location_index.h"
#include "review/review_tally.h"

namespace zemp {

// Puts each accepted pair before the operator: clears the screen to the
// title, writes the headline of the pair's kind, shows the pair, carries
// out the answer and then presents the screen with its outcome. Counts each
// pair and each deletion in `tally`.
class Review : public PairReviewer {
 public:
  Review(Console& console, RecordWindow& window, const Deletability& deletability,
         const LocationTable& locations, FileSystem& fileSystem, AppendFile& killLog,
         std::string& jumpText, ReviewTally& tally);

  void ReviewPair(PairKind kind) override;

 private:
  Console& console_;
  RecordWindow& window_;
  const Deletability& deletability_;
  const LocationTable& locations_;
  FileSystem& fileSystem_;
  AppendFile& killLog_;
  std::string& jumpText_;
  ReviewTally& tally_;
};

}  // namespace zemp
