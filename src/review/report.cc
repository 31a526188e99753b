/*
 * Turns each reviewed pair, and at the end the run's tallies, into one JSON object and hands it to
 * the line file as a single line. The helpers build the nested parts, and the two writers put them
 * together in a fixed key order, since ordered_json keeps the order of insertion. Between calls
 * only the pair count changes; the flag set at construction chooses between the words for moving
 * and for deleting.
 */
#include "review/report.h"

#include <nlohmann/json.hpp>

#include "review/pair_screen.h"

namespace zemp {
namespace {

using Json = nlohmann::ordered_json;

// A text as the report writes it: a string when it is valid UTF-8, else its
// bytes in hexadecimal.
Json TextOf(std::string_view text) {
  Json string = std::string(text);
  // dump() throws type_error on a byte that is not valid UTF-8; its text is dropped, as only that
  // check is wanted here.
  try {
    (void)string.dump();
    return string;
  } catch (const Json::type_error&) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // The bytes must be unsigned: 0x82 gives the indexes 8 and 2, while a negative char would
    // index before the table.
    for (unsigned char byte : text) {
      hex.push_back(kDigits[byte >> 4]);
      hex.push_back(kDigits[byte & 15]);
    }
    return Json{{"hex", hex}};
  }
}

const char* OutcomeOf(FileOutcome outcome, bool movesAside) {
  switch (outcome) {
    case FileOutcome::kKilled:
      return movesAside ? "moved" : "killed";
    case FileOutcome::kUnable:
      return "unable";
    case FileOutcome::kKept:
      break;
  }
  return "kept";
}

Json FileOf(const ReportedFile& file) {
  Json markers = Json::array();
  if (file.larger) markers.push_back("larger");
  if (file.newer) markers.push_back("newer");
  if (!file.deletable) markers.push_back("no kill");
  Json object;
  object["dos"] = TextOf(file.record->fullPath);
  // An unknown host path is written as null, so the key is there either way.
  object["host"] = file.hostPath.empty() ? Json() : TextOf(file.hostPath);
  object["size"] = file.record->size;
  object["date"] = TextOf(file.record->date);
  object["deletable"] = file.deletable;
  object["markers"] = markers;
  if (file.otherMissing) object["unable_reason"] = "other file missing";
  return object;
}

Json ContentOf(const ContentComparison& comparison) {
  Json object;
  switch (comparison.outcome) {
    case ContentComparison::kSame:
      object["result"] = "same";
      break;
    case ContentComparison::kDiffer:
      object["result"] = "differ";
      object["first_difference"] = comparison.firstDifference;
      break;
    case ContentComparison::kCannotCompare:
      object["result"] = "cannot compare";
      object["reason"] = TextOf(comparison.reason);
      break;
  }
  object["text"] = ComparisonText(comparison);
  return object;
}

}  // namespace

Report::Report(LineFile& file, bool movesAside) : file_(file), movesAside_(movesAside) {}

void Report::WritePair(const ReportedPair& pair) {
  Json line;
  // Counted up before the write, so the first pair is 1 and a write that throws still uses up its
  // number.
  line["pair"] = ++pairsWritten_;
  line["kind"] =
      pair.kind == PairKind::kProbableDuplicate ? "probable duplicate" : "possible older version";
  line["name"] = TextOf(pair.name);
  line["a"] = FileOf(pair.a);
  line["b"] = FileOf(pair.b);
  if (pair.sameFile) line["same_file"] = true;
  if (pair.content) line["content"] = ContentOf(*pair.content);
  // A missing answer is written as null, while same_file, content and jump are left out when they
  // do not apply.
  line["answer"] = pair.answer ? TextOf(*pair.answer) : Json();
  if (pair.jumpText) line["jump"] = TextOf(*pair.jumpText);
  line["outcome"] = {{"a", OutcomeOf(pair.a.outcome, movesAside_)},
                     {"b", OutcomeOf(pair.b.outcome, movesAside_)}};
  // Without an indent dump() adds no line breaks, and it escapes those inside strings, so the
  // object stays on one line.
  file_.WriteLine(line.dump());
}

void Report::WriteSummary(std::string_view end, int exitStatus, const ScanTally& scan,
                          const ReviewTally& review, std::string_view killLog,
                          std::string_view failure) {
  Json counts;
  counts["end"] = std::string(end);
  counts["exit_status"] = exitStatus;
  counts["lines_read"] = scan.linesRead;
  counts["lines_jumped"] = scan.linesJumped;
  counts["files_found"] = scan.filesFound;
  counts["files_missing"] = scan.filesMissing;
  counts["duplicates_shown"] = review.duplicatesShown;
  counts["older_versions_shown"] = review.olderVersionsShown;
  counts["pairs_held_back"] = review.pairsHeldBack;
  counts[movesAside_ ? "files_moved" : "files_deleted"] = review.filesDeleted;
  counts[movesAside_ ? "bytes_moved" : "bytes_freed"] = review.bytesFreed;
  counts["deletions_not_done"] = review.deletionsNotDone;
  counts["changed_after_shown"] = review.notAsShown;
  counts["other_file_missing"] = review.partnerMissing;
  counts["kill_log"] = killLog.empty() ? Json() : TextOf(killLog);
  if (!failure.empty()) counts["failure"] = TextOf(failure);
  // The wrapper key tells this line from the pair lines, which have no summary key.
  file_.WriteLine(Json{{"summary", counts}}.dump());
}

}  // namespace zemp
