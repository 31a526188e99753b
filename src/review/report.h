// The report: every pair shown, as one JSON object on a line of its own,
// and the run's summary last (JSON Lines). Texts that are not valid UTF-8
// are written as {"hex": "<their bytes in hexadecimal>"} instead of a JSON
// string, so that every byte can be had back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "detect/match_rules.h"
#include "detect/record_window.h"
#include "dos/content_comparison.h"
#include "dos/line_file.h"
#include "index/scan_tally.h"
#include "review/answer.h"
#include "review/review_tally.h"

namespace zemp {

// One side of a pair as the screen showed it.
struct ReportedFile {
  const FileRecord* record = nullptr;
  std::string hostPath;  // empty when the file is not found
  bool deletable = false;
  bool larger = false;
  bool newer = false;
  FileOutcome outcome = FileOutcome::kKept;
  // Asked for, but refused since the other file of the pair was missing.
  bool otherMissing = false;
};

struct ReportedPair {
  PairKind kind = PairKind::kProbableDuplicate;
  std::string name;  // the headline's: B's name, or B's base name
  ReportedFile a;
  ReportedFile b;
  bool sameFile = false;                     // A and B are one file on disk
  std::optional<ContentComparison> content;  // when the files were compared
  std::optional<std::string> answer;    // none when nothing was asked, or the run stopped first
  std::optional<std::string> jumpText;  // after J
};

class Report {
 public:
  // `movesAside`: a deleted file was moved aside, and is reported "moved".
  Report(LineFile& file, bool movesAside);

  // Writes the pair's line at once, numbered from 1.
  void WritePair(const ReportedPair& pair);

  // Writes the last line, the run's summary: how it ended ("end of index",
  // "quit", "signal", "failure", "missing index file") with its exit status,
  // what the scan and the review counted, the kill log as the summary names
  // it (none when the scan never began) and the failure's message, if any.
  void WriteSummary(std::string_view end, int exitStatus, const ScanTally& scan,
                    const ReviewTally& review, std::string_view killLog,
                    std::string_view failure);

 private:
  LineFile& file_;
  bool movesAside_;
  int64_t pairsWritten_ = 0;
};

}  // namespace zemp
