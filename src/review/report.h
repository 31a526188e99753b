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

namespace zemp {

// What became of one file of a pair.
enum class FileOutcome {
  kKept,     // not asked for
  kKilled,   // deleted, or moved aside, and logged
  kUnable,   // asked for, but it could not be deleted
};

// One side of a pair as the screen showed it.
struct ReportedFile {
  const FileRecord* record = nullptr;
  std::string hostPath;  // empty when the file is not found
  bool deletable = false;
  bool larger = false;
  bool newer = false;
  FileOutcome outcome = FileOutcome::kKept;
};

struct ReportedPair {
  PairKind kind = PairKind::kProbableDuplicate;
  std::string name;  // the headline's: B's name, or B's base name
  ReportedFile a;
  ReportedFile b;
  std::optional<ContentComparison> content;  // when the files were compared
  std::optional<std::string> answer;         // none when nothing was asked, or the run stopped first
  std::optional<std::string> jumpText;       // after J
};

class Report {
 public:
  // `movesAside`: a deleted file was moved aside, and is reported "moved".
  Report(LineFile& file, bool movesAside);

  // Writes the pair's line at once and counts it in the summary.
  void WritePair(const ReportedPair& pair);

  // Writes the last line: how the run ended ("end of index", "quit",
  // "signal", "failure" with its message), the index lines read, and the
  // pairs and files of the lines written before it.
  void WriteSummary(std::string_view end, int64_t linesRead, std::string_view failure = {});

 private:
  LineFile& file_;
  bool movesAside_;
  int64_t pairsShown_ = 0;
  int64_t filesKilled_ = 0;
  int64_t filesUnable_ = 0;
  int64_t bytesKilled_ = 0;
};

}  // namespace zemp
