#include "review/review.h"

#include <algorithm>
#include <tuple>

#include "dos/text.h"
#include "review/answer.h"
#include "review/pair_screen.h"
#include "review/title.h"

namespace zemp {
namespace {

constexpr int kContentRow = 4;
constexpr int kContentColumn = 4;
const std::string kBlankContent(80 - kContentColumn, ' ');

// The kill log as the review hands it to the deletions, noting each file of
// the pair whose line it takes: that file was deleted (or moved aside).
class LoggedKills : public AppendFile {
 public:
  LoggedKills(AppendFile& killLog, ReportedPair& pair) : killLog_(killLog), pair_(pair) {}

  // The file is gone when its line comes, whether or not the line can be
  // written.
  void WriteLine(std::string_view text) override {
    for (ReportedFile* file : {&pair_.a, &pair_.b}) {
      if (file->record->fullPath == text) file->outcome = FileOutcome::kKilled;
    }
    killLog_.WriteLine(text);
  }
  void NotePending(const PendingKill& kill) override { killLog_.NotePending(kill); }
  void ClearPending() override { killLog_.ClearPending(); }

 private:
  AppendFile& killLog_;
  ReportedPair& pair_;
};

// Whether the answer asks to delete the file of `letter`: the letters count
// up to the first J or Q.
bool Asks(std::string_view answer, char letter) {
  return answer.substr(0, answer.find_first_of("JQ")).find(letter) != std::string_view::npos;
}

}  // namespace

Review::Review(Console& console, FileSystem& fileSystem, AppendFile& killLog, ReviewTally& tally,
               ReviewExtras extras)
    : console_(console),
      fileSystem_(fileSystem),
      killLog_(killLog),
      tally_(tally),
      extras_(extras) {}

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
  const bool aNewer = DateKey(a.date) > DateKey(b.date);
  const bool bNewer = DateKey(b.date) > DateKey(a.date);
  // A file that was not found has no host path to report.
  auto hostPathOf = [&](const FileRecord& file) {
    return file.identity.inode == 0 ? std::string() : fileSystem_.HostPathOf(file.fullPath);
  };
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
  if (reported == nullptr) {
    std::string jumpText =
        ApplyAnswer(answer, window, deletability, fileSystem_, killLog_, console_, tally_, deleted_);
    console_.Present();
    return jumpText;
  }
  if (!NothingToAsk(a, b, deletability)) reported->answer = answer;
  // J ends the answer; Q before it ends the run.
  size_t jump = answer.find('J');
  bool jumps = jump != std::string::npos && answer.find('Q') > jump;
  // A file asked for whose line never came could not be deleted.
  struct Outcomes {
    ReportedPair& pair;
    const Deletability& deletability;
    std::string answer;
    ~Outcomes() {
      for (auto [file, other, letter, deletable] :
           {std::tuple(&pair.a, &pair.b, 'A', deletability.aDeletable),
            std::tuple(&pair.b, &pair.a, 'B', deletability.bDeletable)}) {
        if (!Asks(answer, letter) || !deletable || file->outcome == FileOutcome::kKilled) continue;
        file->outcome = FileOutcome::kUnable;
        file->otherMissing = ShownMissing(*other->record);
      }
    }
  } outcomes{*reported, deletability, answer};
  LoggedKills killLog(killLog_, *reported);
  std::string jumpText =
      ApplyAnswer(answer, window, deletability, fileSystem_, killLog, console_, tally_, deleted_);
  if (jumps) reported->jumpText = jumpText;
  console_.Present();
  return jumpText;
}

ContentComparison Review::CompareTheFiles(const RecordWindow& window) {
  bool progressShown = false;
  ComparisonWatch watch;
  watch.progress = [&](int64_t compared, int64_t total) {
    if (!progressShown) console_.PutText(kBlankContent, kContentRow, kContentColumn);
    progressShown = true;
    int64_t percent = total > 0 ? compared * 100 / total : 100;
    console_.PutText("comparing" + NumberText(percent) + "%", kContentRow, kContentColumn);
  };
  watch.stopped = [&] {
    console_.StopIfSignalled();
    return false;
  };
  ContentComparison result =
      fileSystem_.CompareFiles(window.previous.fullPath, window.current.fullPath, watch);
  std::string text = ComparisonText(result);
  text.resize(std::min(text.size(), kBlankContent.size()));
  console_.PutText(kBlankContent, kContentRow, kContentColumn);
  console_.PutText(text, kContentRow, kContentColumn);
  return result;
}

}  // namespace zemp
