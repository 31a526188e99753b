/*
 * Pins the text that RunSummary makes from tallies filled in by hand, so no folder is scanned and
 * no file is deleted. Small tallies are compared with the exact text, and huge ones are checked
 * only for line width and whole words. A table of area lookups covers the extra line about areas
 * that could not be reached, which depends on the tally and on the location table together.
 */
#include "run/summary.h"

#include <gtest/gtest.h>

#include <sstream>

#include "dos/file_system.h"

namespace zemp {
namespace {

// The order is that of the aggregate's fields. The last failure matters only when nothing was
// found and something is missing.
ScanTally::AreaLookups Lookups(int64_t found, int64_t missing, uint16_t lastFailure) {
  return {found, missing, lastFailure};
}

TEST(RunSummary, SaysWhatWasReadShownAndDeletedAndWhereTheLogIs) {
  ScanTally scan;
  scan.linesRead = 12;
  scan.filesFound = 9;
  scan.filesMissing = 1;
  scan.linesJumped = 2;
  scan.areas[1] = Lookups(9, 1, dos_error::kFileNotFound);
  ReviewTally review;
  review.duplicatesShown = 1;
  review.olderVersionsShown = 2;
  // The two calls add up to 2 files and 20480 + 1 = 20481 bytes.
  review.Deleted(20480);
  review.Deleted(1);
  review.NotDeleted();
  review.NotDeleted();
  // The reason explains one of the two deletions not done and does not add to them, so the text
  // still says 2. The first two pieces fill 72 columns; a blank and the 23 columns of the reason
  // would make 96, so the reason moves to a run-on line.
  ++review.notAsShown;
  EXPECT_EQ(RunSummary(scan, review, LocationTable(), "D:\\KILLED.FIL (/srv/KILLED.FIL)"),
            "zemp: 12 lines read (2 jumped over), 9 files found, 1 missing\n"
            "zemp: pairs: 1 duplicate, 2 older versions\n"
            "zemp: 2 files deleted (20481 bytes freed), 2 deletions refused or failed\n"
            "zemp:   (1 changed after shown)\n"
            "zemp: kill log D:\\KILLED.FIL (/srv/KILLED.FIL)\n");

  std::string moved = RunSummary(scan, review, LocationTable(), "KILLED.FIL", true);
  // The search finds the line feed before the third line, and the + 1 steps over it, so the
  // comparison runs from that line to the end of the summary.
  EXPECT_EQ(moved.substr(moved.find("\nzemp: 2 files") + 1),
            "zemp: 2 files moved aside (20481 bytes), 2 deletions refused or failed\n"
            "zemp:   (1 changed after shown)\n"
            "zemp: kill log KILLED.FIL\n");

  ++review.partnerMissing;
  std::string reasons = RunSummary(scan, review, LocationTable(), "KILLED.FIL");
  EXPECT_EQ(reasons.substr(reasons.find("\nzemp: 2 files") + 1),
            "zemp: 2 files deleted (20481 bytes freed), 2 deletions refused or failed\n"
            "zemp:   (1 changed after shown, 1 with the other file missing)\n"
            "zemp: kill log KILLED.FIL\n");

  // Zero takes the plural. The advice to check the mappings stays out because nothing is missing
  // either.
  EXPECT_EQ(RunSummary(ScanTally(), ReviewTally(), LocationTable(), "KILLED.FIL"),
            "zemp: 0 lines read, 0 files found, 0 missing\n"
            "zemp: pairs: 0 duplicates, 0 older versions\n"
            "zemp: 0 files deleted (0 bytes freed), 0 deletions refused or failed\n"
            "zemp: kill log KILLED.FIL\n");
}

// Pairs that protection kept from the screen are said to be there, so that
// a summary of none shown is not taken for a library without pairs.
TEST(RunSummary, CountsThePairsHeldBackByProtection) {
  ReviewTally review;
  review.pairsHeldBack = 3;
  std::string summary = RunSummary(ScanTally(), review, LocationTable(), "KILLED.FIL");
  // This line is exactly 79 columns wide, the most that is allowed, so it stays whole. With 30
  // pairs held back it would need 80 and would break before the last piece.
  EXPECT_NE(summary.find("\nzemp: pairs: 0 duplicates, 0 older versions; 3 held back (both files "
                         "protected)\n"),
            std::string::npos)
      << summary;
}

// Every line stays within an 80-column terminal, whatever the counts and
// the names, and breaks only between words: a name longer than a line
// stands alone on one.
TEST(RunSummary, EveryLineFitsAnEightyColumnTerminal) {
  // Nineteen digits, just below the largest int64_t. RunSummary prints the counters without adding
  // them to each other, so setting them all this high overflows nothing.
  const int64_t kHuge = 9'000'000'000'000'000'000;
  ScanTally scan;
  scan.linesRead = scan.linesJumped = scan.filesFound = scan.filesMissing = kHuge;
  ReviewTally review;
  review.duplicatesShown = review.olderVersionsShown = review.pairsHeldBack = kHuge;
  review.filesDeleted = review.bytesFreed = review.deletionsNotDone = review.notAsShown = kHuge;
  LocationTable locations;
  // Five areas are two more than are named, so the line also ends in a count. Each location is 62
  // columns long, and with its number, reason and comma the piece takes 98. That is more than the
  // 71 a run-on line has room for, so it must break between its words.
  for (int area = 1; area <= 5; ++area) {
    locations.entries[area] = "D:\\" + std::string(58, 'A' + static_cast<char>(area)) + "\\";
    scan.areas[static_cast<size_t>(area)] = Lookups(0, 1, dos_error::kPathNotFound);
  }
  // Its second word is 134 columns long and fits on no line, so it has to stand alone.
  const std::string longName = "D:\\KILLED.FIL (/" + std::string(120, 'p') + "/KILLED.FIL)";
  for (const std::string& killLog : {std::string("KILLED.FIL"), longName}) {
    for (bool movesAside : {false, true}) {
      std::string summary = RunSummary(scan, review, locations, killLog, movesAside);
      std::istringstream lines(summary);
      std::string words, line;
      while (std::getline(lines, line)) {
        ASSERT_EQ(line.rfind("zemp: ", 0), 0u) << line;
        // The longer prefix is tested first because a run-on line also begins with "zemp: ".
        // Taking off only 6 columns there would leave blanks in front of the text.
        std::string text = line.substr(line.rfind("zemp:   ", 0) == 0 ? 8 : 6);
        if (text.size() <= kSummaryColumns - 8) {
          EXPECT_LE(line.size(), kSummaryColumns) << line;
        } else {
          EXPECT_EQ(text.find(' '), std::string::npos) << "one word alone: " << line;
        }
        // Joining the texts with single blanks undoes the line breaks. A word that had been cut
        // would now have a blank inside it, and the search below would miss it.
        words += text + " ";
      }
      for (const std::string& word :
           {std::string("9000000000000000000"), std::string("(9000000000000000000"),
            locations.entries[1], "(/" + std::string(120, 'p') + "/KILLED.FIL)"}) {
        // The word with the long path is in the summary only when the long name was passed.
        if (word.find('p') != std::string::npos && killLog != longName) continue;
        // The blank put in front lets the first word match as well, since each word is looked for
        // with a blank on both sides.
        EXPECT_NE((" " + words).find(" " + word + " "), std::string::npos)
            << "cut: " << word << "\n" << summary;
      }
    }
  }
}

// Areas not listed keep a tally of zero lookups, which is never reported.
struct UnreachedCase {
  const char* what;
  std::vector<std::pair<int, ScanTally::AreaLookups>> areas;
  std::string line;  // the line after the first two, empty for none
};
void PrintTo(const UnreachedCase& c, std::ostream* out) { *out << c.what; }

// Area 10 has failed lookups but no location, since the test sets only 1 to 9, so it is left out.
// In the last case the areas are named by number and not in the order listed: 1, 2 and 3 are
// named, 4 and 9 make up the "2 more areas", and 8 drops out because a file was found there.
const UnreachedCase kUnreached[] = {
    {"files missing in a folder that exists", {{1, Lookups(0, 5, dos_error::kFileNotFound)}}, ""},
    {"some found", {{1, Lookups(1, 5, dos_error::kPathNotFound)}}, ""},
    {"not one lookup", {{1, Lookups(0, 0, 0)}}, ""},
    {"no location", {{10, Lookups(0, 2, dos_error::kPathNotFound)}}, ""},
    {"an unmapped drive and a missing folder",
     {{2, Lookups(0, 3, dos_error::kInvalidDrive)},
      {5, Lookups(0, 1, dos_error::kPathNotFound)},
      {6, Lookups(2, 0, 0)}},
     "zemp: no file found in area 2 E:\\A2\\ (its drive is not mapped),\n"
     "zemp:   area 5 E:\\A5\\ (its folder does not exist)\n"},
    {"more than three",
     {{1, Lookups(0, 1, dos_error::kInvalidDrive)},
      {2, Lookups(0, 1, dos_error::kInvalidDrive)},
      {3, Lookups(0, 1, dos_error::kInvalidDrive)},
      {4, Lookups(0, 1, dos_error::kInvalidDrive)},
      {9, Lookups(0, 1, dos_error::kPathNotFound)},
      {8, Lookups(1, 0, 0)}},
     "zemp: no file found in area 1 E:\\A1\\ (its drive is not mapped),\n"
     "zemp:   area 2 E:\\A2\\ (its drive is not mapped),\n"
     "zemp:   area 3 E:\\A3\\ (its drive is not mapped) and 2 more areas\n"},
};

class UnreachedAreas : public testing::TestWithParam<UnreachedCase> {};

// A file of the area found, or a missing file in an existing folder, is no
// sign of a wrong location; only lookups that all failed for the folder are.
TEST_P(UnreachedAreas, AreNamedAtMostAFew) {
  const UnreachedCase& c = GetParam();
  LocationTable locations;
  for (int area = 1; area <= 9; ++area) locations.entries[area] = "E:\\A" + std::to_string(area) + "\\";
  ScanTally scan;
  for (const auto& [area, lookups] : c.areas) {
    // The totals are kept in step with the areas by hand, because RunSummary takes them from their
    // own fields and does not add up the areas.
    scan.areas[static_cast<size_t>(area)] = lookups;
    scan.filesFound += lookups.found;
    scan.filesMissing += lookups.missing;
  }
  scan.filesFound += 1;  // elsewhere, so that not every file is missing
  std::string summary = RunSummary(scan, ReviewTally(), locations, "KILLED.FIL");
  // Whatever follows the kill log line is the text about unreached areas, so an empty expectation
  // means that nothing at all may follow.
  size_t afterLog = summary.find('\n', summary.find("zemp: kill log"));
  EXPECT_EQ(summary.substr(afterLog + 1), c.line);
}

INSTANTIATE_TEST_SUITE_P(RunSummary, UnreachedAreas, testing::ValuesIn(kUnreached));

TEST(RunSummary, SaysSoPlainlyWhenNotOneFileWasFound) {
  ScanTally scan;
  scan.linesRead = scan.filesMissing = 4;
  std::string summary = RunSummary(scan, ReviewTally(), LocationTable(), "KILLED.FIL");
  // The two sentences are separate summary lines, so the second begins with "zemp: " and not with
  // the deeper indent of a run-on line.
  EXPECT_NE(summary.find("\nzemp: not one file that the index names was found:\n"
                         "zemp: check the --drive mappings and the location index\n"),
            std::string::npos)
      << summary;
}

}  // namespace
}  // namespace zemp
