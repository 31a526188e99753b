#include "index/file_index.h"

#include <charconv>

#include "detect/name_analysis.h"
#include "dos/stop.h"
#include "dos/text.h"
#include "index/area_number.h"

namespace zemp {
namespace {
constexpr size_t kNameColumns = 12;
constexpr char kNoDate[] = "00-00-0000";
}  // namespace

FileIndexReader::FileIndexReader(TextFile& index, std::string_view indexPath,
                                 const LocationTable& locations, FileSystem& fileSystem,
                                 Console& console, std::string& jumpText, ScanTally& tally)
    : index_(index),
      indexPath_(indexPath),
      locations_(locations),
      fileSystem_(fileSystem),
      console_(console),
      jumpText_(jumpText),
      tally_(tally) {}

void FileIndexReader::ReadNextRecord(FileRecord& current) {
  for (;;) {
    console_.StopIfSignalled();
    index_.ReadLine(line_);
    ++tally_.linesRead;
    std::string_view nameField = std::string_view(line_).substr(0, kNameColumns);
    current.name.assign(nameField);
    console_.PutText(current.name, 1, 25);
    console_.PutText(CountText(), 1, 40);

    if (!jumpText_.empty()) {
      if (FindText(line_, jumpText_) == 0 && !index_.AtEnd()) {
        ++tally_.linesJumped;
        continue;
      }
      jumpText_.clear();
    }

    TrimTrailingBlanks(current.name);
    std::string_view areaText =
        line_.size() > kNameColumns ? std::string_view(line_).substr(kNameColumns) : "";
    if (!ReadAreaNumber(areaText, current.area)) {
      throw FileFailure("Area number out of range in " + indexPath_ + " line " +
                        std::to_string(tally_.linesRead) + ": " + line_);
    }
    // Areas 1000 and up, and negative ones, have no location; an empty path
    // makes the lookup fail rather than offer a file of the working folder.
    bool located = current.area >= 0 && current.area < LocationTable::kAreas;
    current.fullPath.clear();
    if (located) {
      current.fullPath.append(locations_.LocationOf(current.area)).append(current.name);
    }

    uint16_t code = fileSystem_.FindFirst(findBuffer_, current.fullPath, 0);
    bool found = code == 0;
    Count(located ? &tally_.areas[static_cast<size_t>(current.area)] : nullptr, code);
    if (!found && !index_.AtEnd()) continue;

    current.extension = ExtensionOf(current.name);
    current.baseName = BaseName(current.name);
    current.size = found ? FoundSize(findBuffer_) : 0;
    current.date = found ? FoundDate(findBuffer_) : kNoDate;
    current.identity = found ? findBuffer_.identity : FileIdentity();
    current.drives = fileSystem_.DrivesOf(current.fullPath);
    return;
  }
}

void FileIndexReader::Count(ScanTally::AreaLookups* area, uint16_t code) {
  if (code == 0) {
    ++tally_.filesFound;
    if (area != nullptr) ++area->found;
    return;
  }
  ++tally_.filesMissing;
  if (area != nullptr) {
    ++area->missing;
    area->lastFailure = code;
  }
}

std::string_view FileIndexReader::CountText() {
  // As NumberText writes it, but without making a string for every line.
  countText_[0] = ' ';
  char* end = std::to_chars(countText_ + 1, countText_ + sizeof countText_, tally_.linesRead).ptr;
  return std::string_view(countText_, static_cast<size_t>(end - countText_));
}

}  // namespace zemp
