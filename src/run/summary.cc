#include "run/summary.h"

#include <initializer_list>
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

// The columns `text` takes on a terminal: one for each character, a UTF-8
// sequence being one character.
size_t ColumnsOf(std::string_view text) {
  size_t columns = 0;
  for (unsigned char byte : text) columns += (byte & 0xC0) != 0x80;
  return columns;
}

// One line of the summary, the `pieces` joined by blanks, in lines of at
// most kSummaryColumns columns: "zemp: " before the first, "zemp:   " before
// each one it runs on to. A line breaks between pieces; a piece too long for
// a line of its own breaks between its words. A word is never cut: one too
// long for a line (a long host path) stands alone on its line.
class SummaryLine {
 public:
  explicit SummaryLine(std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces) Add(piece);
    text_ += "\n";
  }
  explicit SummaryLine(const std::vector<std::string>& pieces) {
    for (std::string_view piece : pieces) Add(piece);
    text_ += "\n";
  }
  const std::string& text() const { return text_; }

 private:
  static constexpr std::string_view kFirst = "zemp: ";
  static constexpr std::string_view kRunOn = "zemp:   ";

  void Add(std::string_view piece) {
    size_t columns = ColumnsOf(piece);
    if (columns == 0) return;
    if (!Fits(columns) && kRunOn.size() + columns > kSummaryColumns &&
        piece.find(' ') != std::string_view::npos) {
      while (!piece.empty()) {
        size_t blank = piece.find(' ');
        Add(piece.substr(0, blank));
        piece.remove_prefix(blank == std::string_view::npos ? piece.size() : blank + 1);
      }
      return;
    }
    if (!Fits(columns)) {
      text_ += "\n";
      text_ += kRunOn;
      columns_ = kRunOn.size();
      empty_ = true;
    }
    if (!empty_) {
      text_ += ' ';
      ++columns_;
    }
    text_ += piece;
    columns_ += columns;
    empty_ = false;
  }

  bool Fits(size_t columns) const {
    return empty_ || columns_ + 1 + columns <= kSummaryColumns;
  }

  std::string text_{kFirst};
  size_t columns_ = kFirst.size();
  bool empty_ = true;
};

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
  // Each area is a piece of its own, so that a line breaks between areas.
  std::string andMore;
  if (more > 0) andMore = "and " + Count(more, "more area", "more areas");
  for (size_t i = 0; i + 1 < named.size(); ++i) named[i] += ",";
  named.resize(kAreasNamed);
  return SummaryLine({"no file found in", named[0], named[1], named[2], andMore}).text();
}

}  // namespace

std::string RunSummary(const ScanTally& scan, const ReviewTally& review,
                       const LocationTable& locations, std::string_view killLog,
                       bool movesAside) {
  std::string read = Count(scan.linesRead, "line", "lines") + " read";
  if (scan.linesJumped > 0) read += " (" + std::to_string(scan.linesJumped) + " jumped over)";
  std::string pairs = "pairs: " + Count(review.duplicatesShown, "duplicate", "duplicates") + ",";
  std::string olderVersions =
      Count(review.olderVersionsShown, "older version", "older versions");
  std::string heldBack;
  if (review.pairsHeldBack > 0) {
    olderVersions += ";";
    heldBack = std::to_string(review.pairsHeldBack) + " held back (both files protected)";
  }
  std::string bytes = Count(review.bytesFreed, "byte", "bytes");
  std::string deleted =
      Count(review.filesDeleted, "file", "files") +
      (movesAside ? " moved aside (" + bytes + ")," : " deleted (" + bytes + " freed),");
  std::string notDone =
      Count(review.deletionsNotDone, "deletion", "deletions") + " refused or failed";
  // The reasons, each a clause of its own so that a long line breaks between them.
  std::vector<std::string> reasons;
  if (review.notAsShown > 0) {
    reasons.push_back(std::to_string(review.notAsShown) + " changed after shown");
  }
  if (review.partnerMissing > 0) {
    reasons.push_back(std::to_string(review.partnerMissing) + " with the other file missing");
  }
  std::vector<std::string> deletions = {deleted, notDone};
  for (size_t i = 0; i < reasons.size(); ++i) {
    deletions.push_back((i == 0 ? "(" : "") + reasons[i] +
                        (i + 1 < reasons.size() ? "," : ")"));
  }
  std::string text =
      SummaryLine({read + ",", Count(scan.filesFound, "file", "files") + " found,",
                   std::to_string(scan.filesMissing) + " missing"})
          .text() +
      SummaryLine({pairs, olderVersions, heldBack}).text() +
      SummaryLine(deletions).text() +
      SummaryLine({"kill log", killLog}).text();
  text += UnreachableAreas(scan, locations);
  if (scan.filesFound == 0 && scan.filesMissing > 0) {
    text += SummaryLine({"not one file that the index names was found:"}).text() +
            SummaryLine({"check the --drive mappings and the location index"}).text();
  }
  return text;
}

}  // namespace zemp
