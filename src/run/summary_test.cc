#include "run/summary.h"

#include <gtest/gtest.h>

#include "dos/file_system.h"

namespace zemp {
namespace {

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
  review.Deleted(20480);
  review.Deleted(1);
  review.NotDeleted();
  review.NotDeleted();
  ++review.notAsShown;
  EXPECT_EQ(RunSummary(scan, review, LocationTable(), "D:\\KILLED.FIL (/srv/KILLED.FIL)"),
            "zemp: 12 lines read (2 jumped over), 9 files found, 1 missing; pairs: 1 duplicate, "
            "2 older versions\n"
            "zemp: 2 files deleted (20481 bytes freed), 2 deletions refused or failed (1 changed "
            "after shown); kill log D:\\KILLED.FIL (/srv/KILLED.FIL)\n");

  std::string moved = RunSummary(scan, review, LocationTable(), "KILLED.FIL", true);
  EXPECT_EQ(moved.substr(moved.find('\n') + 1),
            "zemp: 2 files moved aside (20481 bytes), 2 deletions refused or failed (1 changed "
            "after shown); kill log KILLED.FIL\n");

  ++review.partnerMissing;
  std::string reasons = RunSummary(scan, review, LocationTable(), "KILLED.FIL");
  EXPECT_EQ(reasons.substr(reasons.find('\n') + 1),
            "zemp: 2 files deleted (20481 bytes freed), 2 deletions refused or failed (1 changed "
            "after shown, 1 with the other file missing); kill log KILLED.FIL\n");

  EXPECT_EQ(RunSummary(ScanTally(), ReviewTally(), LocationTable(), "KILLED.FIL"),
            "zemp: 0 lines read, 0 files found, 0 missing; pairs: 0 duplicates, 0 older versions\n"
            "zemp: 0 files deleted (0 bytes freed), 0 deletions refused or failed; kill log "
            "KILLED.FIL\n");
}

struct UnreachedCase {
  const char* what;
  std::vector<std::pair<int, ScanTally::AreaLookups>> areas;
  std::string line;  // the line after the first two, empty for none
};
void PrintTo(const UnreachedCase& c, std::ostream* out) { *out << c.what; }

const UnreachedCase kUnreached[] = {
    {"files missing in a folder that exists", {{1, Lookups(0, 5, dos_error::kFileNotFound)}}, ""},
    {"some found", {{1, Lookups(1, 5, dos_error::kPathNotFound)}}, ""},
    {"not one lookup", {{1, Lookups(0, 0, 0)}}, ""},
    {"no location", {{10, Lookups(0, 2, dos_error::kPathNotFound)}}, ""},
    {"an unmapped drive and a missing folder",
     {{2, Lookups(0, 3, dos_error::kInvalidDrive)},
      {5, Lookups(0, 1, dos_error::kPathNotFound)},
      {6, Lookups(2, 0, 0)}},
     "zemp: no file found in area 2 E:\\A2\\ (its drive is not mapped), area 5 E:\\A5\\ (its "
     "folder does not exist)\n"},
    {"more than three",
     {{1, Lookups(0, 1, dos_error::kInvalidDrive)},
      {2, Lookups(0, 1, dos_error::kInvalidDrive)},
      {3, Lookups(0, 1, dos_error::kInvalidDrive)},
      {4, Lookups(0, 1, dos_error::kInvalidDrive)},
      {9, Lookups(0, 1, dos_error::kPathNotFound)},
      {8, Lookups(1, 0, 0)}},
     "zemp: no file found in area 1 E:\\A1\\ (its drive is not mapped), area 2 E:\\A2\\ (its "
     "drive is not mapped), area 3 E:\\A3\\ (its drive is not mapped) and 2 more areas\n"},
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
    scan.areas[static_cast<size_t>(area)] = lookups;
    scan.filesFound += lookups.found;
    scan.filesMissing += lookups.missing;
  }
  scan.filesFound += 1;  // elsewhere, so that not every file is missing
  std::string summary = RunSummary(scan, ReviewTally(), locations, "KILLED.FIL");
  size_t second = summary.find('\n', summary.find('\n') + 1);
  EXPECT_EQ(summary.substr(second + 1), c.line);
}

INSTANTIATE_TEST_SUITE_P(RunSummary, UnreachedAreas, testing::ValuesIn(kUnreached));

TEST(RunSummary, SaysSoPlainlyWhenNotOneFileWasFound) {
  ScanTally scan;
  scan.linesRead = scan.filesMissing = 4;
  std::string summary = RunSummary(scan, ReviewTally(), LocationTable(), "KILLED.FIL");
  EXPECT_NE(summary.find("\nzemp: not one file that the index names was found: check the --drive "
                         "mappings and the location index\n"),
            std::string::npos)
      << summary;
}

}  // namespace
}  // namespace zemp
