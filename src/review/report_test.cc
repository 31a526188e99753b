/*
 * Drives Report with a line file held in memory and parses the lines back, so the checks compare
 * JSON values and not the order of keys or the spacing. Each test builds a fixture pair, changes
 * what it needs and writes it; the last one also checks the summary in both the deleting and the
 * moving wording.
 */
#include "review/report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

namespace zemp {
namespace {

using Json = nlohmann::json;

class MemoryLines : public LineFile {
 public:
  void WriteLine(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

FileRecord Record(std::string fullPath, int64_t size, std::string date) {
  FileRecord record;
  record.fullPath = std::move(fullPath);
  record.size = size;
  record.date = std::move(date);
  return record;
}

// `reported` points at this object's own `a` and `b`. A change to them after construction
// therefore shows in the next line written, and a copy of the fixture would still point into the
// object it was copied from.
struct Pair {
  FileRecord a = Record("D:\\GAMES\\GAME12.ZIP", 30, "01-02-1994");
  FileRecord b = Record("E:\\GAME13.ZIP", 20, "03-04-1995");
  ReportedPair reported;
  Pair() {
    reported.kind = PairKind::kPossibleOlderVersion;
    reported.name = "GAME";
    // The values follow the field order of ReportedFile, and otherMissing keeps its default. The
    // markers are set by hand and not worked out from the sizes 30 and 20.
    reported.a = {&a, "/srv/games/game12.zip", true, true, false, FileOutcome::kKilled};
    reported.b = {&b, "", false, false, true, FileOutcome::kKept};
    reported.answer = "AJ";
    reported.jumpText = "GAME2";
  }
};

TEST(Report, WritesEachPairAsItWasShownAndDone) {
  MemoryLines lines;
  Report report(lines, false);
  Pair pair;
  report.WritePair(pair.reported);
  ASSERT_EQ(lines.lines.size(), 1u);
  // Comparing the whole object also proves that content, same_file and unable_reason are absent
  // when they do not apply.
  EXPECT_EQ(Json::parse(lines.lines[0]), Json::parse(R"({
    "pair": 1, "kind": "possible older version", "name": "GAME",
    "a": {"dos": "D:\\GAMES\\GAME12.ZIP", "host": "/srv/games/game12.zip", "size": 30,
          "date": "01-02-1994", "deletable": true, "markers": ["larger"]},
    "b": {"dos": "E:\\GAME13.ZIP", "host": null, "size": 20, "date": "03-04-1995",
          "deletable": false, "markers": ["newer", "no kill"]},
    "answer": "AJ", "jump": "GAME2", "outcome": {"a": "killed", "b": "kept"}})"));
}

TEST(Report, CarriesTheContentResult) {
  // Each case gives the outcome, the first difference and the reason; the 7 must come back both as
  // a number and inside the text.
  const std::pair<ContentComparison, const char*> cases[] = {
      {{ContentComparison::kSame, 0, ""}, R"({"result": "same", "text": "same content"})"},
      {{ContentComparison::kDiffer, 7, ""},
       R"({"result": "differ", "first_difference": 7, "text": "CONTENTS DIFFER at byte 7"})"},
      {{ContentComparison::kCannotCompare, 0, "Permission denied"},
       R"({"result": "cannot compare", "reason": "Permission denied",
           "text": "cannot compare: Permission denied"})"},
  };
  for (const auto& [comparison, expected] : cases) {
    MemoryLines lines;
    Report report(lines, false);
    Pair pair;
    pair.reported.content = comparison;
    report.WritePair(pair.reported);
    EXPECT_EQ(Json::parse(lines.lines[0])["content"], Json::parse(expected)) << expected;
  }
}

TEST(Report, WritesTextsThatAreNotUtf8AsTheirBytes) {
  MemoryLines lines;
  Report report(lines, false);
  Pair pair;
  pair.a.fullPath = "D:\\CAF\x82.ZIP";  // code page 437
  pair.reported.answer = "\xff";
  report.WritePair(pair.reported);
  Json line = Json::parse(lines.lines[0]);
  // One bad byte turns the whole text into hexadecimal: 44 3a 5c is the drive, colon and
  // backslash, 82 the bad byte and 2e the dot after it.
  EXPECT_EQ(line["a"]["dos"], Json::parse(R"({"hex": "443a5c434146822e5a4950"})"));
  EXPECT_EQ(line["answer"], Json::parse(R"({"hex": "ff"})"));
  EXPECT_EQ(line["b"]["dos"], "E:\\GAME13.ZIP");
}

TEST(Report, NumbersThePairsAndEndsWithTheRunsSummary) {
  ScanTally scan;
  scan.linesRead = 12;
  scan.linesJumped = 3;
  scan.filesFound = 6;
  scan.filesMissing = 3;
  ReviewTally review;
  review.duplicatesShown = 1;
  review.olderVersionsShown = 1;
  review.pairsHeldBack = 2;
  review.Deleted(30);
  review.NotDeleted();
  for (bool movesAside : {false, true}) {
    MemoryLines lines;
    Report report(lines, movesAside);
    Pair pair;
    report.WritePair(pair.reported);
    // The first line is already stored as text, so changing the same pair here affects the second
    // line alone.
    pair.reported.a.outcome = FileOutcome::kUnable;
    pair.reported.a.otherMissing = true;
    pair.reported.b.outcome = FileOutcome::kKilled;
    pair.reported.answer.reset();
    pair.reported.sameFile = true;
    report.WritePair(pair.reported);
    report.WriteSummary("quit", 0, scan, review, "KILLED.FIL (/srv/KILLED.FIL)", "");
    ASSERT_EQ(lines.lines.size(), 3u);
    Json second = Json::parse(lines.lines[1]);
    EXPECT_EQ(second["pair"], 2);
    EXPECT_EQ(second["answer"], nullptr);
    EXPECT_EQ(second["same_file"], true);
    EXPECT_FALSE(Json::parse(lines.lines[0]).contains("same_file"));
    EXPECT_EQ(second["outcome"], Json::parse(movesAside ? R"({"a": "unable", "b": "moved"})"
                                                        : R"({"a": "unable", "b": "killed"})"));
    EXPECT_EQ(second["a"]["unable_reason"], "other file missing");
    EXPECT_FALSE(second["b"].contains("unable_reason"));
    // The raw string needs its own delimiter, since the kill log text holds a closing parenthesis
    // followed by a quote, which would end a plain one.
    std::string expected = R"json({"summary": {"end": "quit", "exit_status": 0, "lines_read": 12,
        "lines_jumped": 3, "files_found": 6, "files_missing": 3, "duplicates_shown": 1,
        "older_versions_shown": 1, "pairs_held_back": 2, "files_deleted": 1, "bytes_freed": 30,
        "deletions_not_done": 1, "changed_after_shown": 0, "other_file_missing": 0,
        "kill_log": "KILLED.FIL (/srv/KILLED.FIL)"}})json";
    if (movesAside) {
      // 13 and 11 are the lengths of the two key names being replaced.
      expected.replace(expected.find("files_deleted"), 13, "files_moved");
      expected.replace(expected.find("bytes_freed"), 11, "bytes_moved");
    }
    EXPECT_EQ(Json::parse(lines.lines[2]), Json::parse(expected));
  }

  MemoryLines lines;
  Report report(lines, false);
  // With an empty kill log the key stays and holds null, while the failure key appears only
  // because its text is not empty.
  report.WriteSummary("missing index file", 1, {}, {}, "", "Missing File Index");
  Json summary = Json::parse(lines.lines[0])["summary"];
  EXPECT_EQ(summary["kill_log"], nullptr);
  EXPECT_EQ(summary["failure"], "Missing File Index");
}

}  // namespace
}  // namespace zemp
