#include "run/summary.h"

#include <vector>

#include "dos/file_system.h"

namespace zemp {
namespace {

std::string Count(int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Why no file of an area could be found, when its folder is the cause;
// empty when the files themselves are missing.
std::string_view Unreachable(const ScanTally::AreaLookups& area) {
  if (area.found != 0 || area.missing == 0) return {};
  if (area.lastFailure == dos_error::kInvalidDrive) return "its drive is not mapped";
  if (area.lastFailure == dos_error::kPathNotFound) return "its folder does not exist";
  return {};
}

std::string UnreachableAreas(const ScanTally& scan, const LocationTable& locations) {
  std::vector<std::string> named;
  int more = 0;
  for (int area = 0; area < LocationTable::kAreas; ++area) {
    // An area without a location is looked up in the working folder, which
    // is there: its names are missing, not its folder.
    std::string_view why = Unreachable(scan.areas[static_cast<size_t>(area)]);
    if (why.empty() || locations.LocationOf(area).empty()) continue;
    if (static_cast<int>(named.size()) == kAreasNamed) {
      ++more;
      continue;
    }
    named.push_back("area " + std::to_string(area) + " " + locations.LocationOf(area) + " (" +
                    std::string(why) + ")");
  }
  if (named.empty()) return {};
  std::string line = "zemp: no file found in ";
  for (size_t i = 0; i < named.size(); ++i) line += (i == 0 ? "" : ", ") + named[i];
  if (more > 0) line += " and " + Count(more, "more area", "more areas");
  return line + "\n";
}

}  // namespace

std::string RunSummary(const ScanTally& scan, const ReviewTally& review,
                       const LocationTable& locations, std::string_view killLog,
                       bool movesAside) {
  std::string text = "zemp: " + Count(scan.linesRead, "line", "lines") + " read";
  if (scan.linesJumped > 0) text += " (" + std::to_string(scan.linesJumped) + " jumped over)";
  text += ", " + Count(scan.filesFound, "file", "files") + " found, " +
          std::to_string(scan.filesMissing) + " missing; pairs: " +
          Count(review.duplicatesShown, "duplicate", "duplicates") + ", " +
          Count(review.olderVersionsShown, "older version", "older versions") + "\n";
  text += "zemp: " + Count(review.filesDeleted, "file", "files") +
          (movesAside ? " moved aside (" + Count(review.bytesFreed, "byte", "bytes") + "), "
                      : " deleted (" + Count(review.bytesFreed, "byte", "bytes") + " freed), ") +
          Count(review.deletionsNotDone, "deletion", "deletions") + " refused or failed";
  std::string reasons;
  if (review.notAsShown > 0) reasons = std::to_string(review.notAsShown) + " changed after shown";
  if (review.partnerMissing > 0) {
    reasons += (reasons.empty() ? "" : ", ") + std::to_string(review.partnerMissing) +
               " with the other file missing";
  }
  if (!reasons.empty()) text += " (" + reasons + ")";
  text += "; kill log " + std::string(killLog) + "\n";
  text += UnreachableAreas(scan, locations);
  if (scan.filesFound == 0 && scan.filesMissing > 0) {
    text += "zemp: not one file that the index names was found: check the --drive mappings "
            "and the location index\n";
  }
  return text;
}

}  // namespace zemp
