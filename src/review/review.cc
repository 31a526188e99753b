#include "review/review.h"

#include "review/answer.h"
#include "review/pair_screen.h"
#include "review/title.h"

namespace zemp {

Review::Review(Console& console, RecordWindow& window, const Deletability& deletability,
               const LocationTable& locations, FileSystem& fileSystem, AppendFile& killLog,
               std::string& jumpText, ReviewTally& tally)
    : console_(console),
      window_(window),
      deletability_(deletability),
      locations_(locations),
      fileSystem_(fileSystem),
      killLog_(killLog),
      jumpText_(jumpText),
      tally_(tally) {}

void Review::ReviewPair(PairKind kind) {
  ShowTitle(console_);
  if (kind == PairKind::kProbableDuplicate) {
    ++tally_.duplicatesShown;
    console_.PutText("Probable Duplicate Files of " + window_.current.name, 3, 1);
    console_.PutText("same name & size", 4, 4);
  } else {
    ++tally_.olderVersionsShown;
    console_.PutText("Possible older version " + window_.current.baseName, 3, 1);
  }
  std::string answer =
      ShowPair(console_, window_.previous, window_.current, deletability_, locations_);
  ApplyAnswer(answer, window_, deletability_, fileSystem_, killLog_, console_, jumpText_, tally_);
  console_.Present();
}

}  // namespace zemp
