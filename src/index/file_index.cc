#include "index/file_index.h"

#include <charconv>

#include "index/area_number.h"
#include "index/name_analysis.h"
#include "text/dos_path.h"
#include "text/stop.h"
#include "text/text.h"

namespace zemp {
namespace {
using index_format::kNameColumns;
constexpr char kNoDate[] = "00-00-0000";

bool HasSeparator(std::string_view name) { return HoldsEither(name, '\\', '/'); }
}  // namespace

FileIndexReader::FileIndexReader(TextFile& index, std::string_view indexPath,
                                 const LocationTable& locations, FileSystem& fileSystem,
                                 Console& console, ScanTally& tally, LookAhead* lookAhead)
    : index_(index),
      indexPath_(indexPath),
      locations_(locations),
      fileSystem_(fileSystem),
      lookAhead_(lookAhead),
      console_(console),
      tally_(tally),
      foresee_(lookAhead != nullptr && lookAhead->readsAhead()) {
  for (int area = 0; area < LocationTable::kAreas; ++area) {
    if (!locations_.LocationOf(area).empty()) ++locatedAreas_;
  }
}

void FileIndexReader::ReadNextRecord(FileRecord& current) {
  for (;;) {
    console_.StopIfSignalled();
    index_.ReadLine(line_);
    ++tally_.linesRead;
    ForeseeAhead();
    std::string_view nameField = std::string_view(line_).substr(0, kNameColumns);
    current.name.assign(nameField);
    console_.PutText({{current.name, 1, 25}, {CountText(), 1, 40}});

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
      throw IndexLineError("Area number out of range in " + indexPath_ + " line " +
                            std::to_string(tally_.linesRead) + ": " + line_);
    }
    // Areas 1000 and up, and negative ones, have no location; an empty path
    // makes the lookup fail rather than offer a file of the working folder.
    bool located = current.area >= 0 && current.area < LocationTable::kAreas;
    auto spellPath = [&] {
      current.location.assign(locations_.LocationOf(current.area));
      current.fullPath.clear();
      if (located) current.fullPath.append(current.location).append(current.name);
    };

    // A name without separators is looked up in the area's folder, found
    // once, and its path is spelt only when it is there; any other path the
    // long way.
    AreaFolder* place = located ? &FolderOfArea(current.area) : nullptr;
    bool inPlace = place != nullptr && place->number != 0 && !HasSeparator(current.name);
    uint16_t code;
    if (inPlace) {
      std::string_view last = current.name;
      if (!place->prefix.empty()) last = last_.assign(place->prefix).append(current.name);
      // Whether the file is there is enough: a file that may pair is
      // looked up again (Confirm) before anything is judged by its size.
      code = lookAhead_->FindFirstIn(findBuffer_, place->number, last, 0,
                                     LookAhead::FindDetail::kWhetherFound);
    } else {
      spellPath();
      code = fileSystem_.FindFirst(findBuffer_, current.fullPath, 0);
    }
    bool found = code == 0;
    Count(located ? &tally_.areas[static_cast<size_t>(current.area)] : nullptr, code);
    if (!found && !index_.AtEnd()) continue;
    if (inPlace) spellPath();

    current.extension = ExtensionOf(current.name);
    current.baseName = BaseName(current.name);
    current.size = found ? FoundSize(findBuffer_) : 0;
    current.date = found ? FoundDate(findBuffer_) : kNoDate;
    current.identity = found ? findBuffer_.identity : FileIdentity();
    current.readAhead = found && current.identity == FileIdentity();
    if (inPlace && found) {
      std::string& drives = areaDrives_[static_cast<size_t>(current.area)];
      if (!place->drivesKnown) {
        drives = fileSystem_.DrivesOf(current.fullPath);
        place->drivesKnown = true;
      }
      current.drives = drives;
    } else {
      current.drives = fileSystem_.DrivesOf(current.fullPath);
    }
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

void FileIndexReader::ForeseeAhead() {
  if (!foresee_) return;
  uint64_t invalidations = lookAhead_->invalidations() + 1;
  if (invalidations != foreseeing_) {
    foreseeing_ = invalidations;
    unforeseenAreas_ = locatedAreas_ - longWayAreas_;
  }
  if (unforeseenAreas_ == 0) return;
  std::string_view ahead = index_.Ahead();
  uint64_t taken = index_.Taken();
  if (foreseenTo_ < taken) foreseenTo_ = taken;
  size_t from = static_cast<size_t>(foreseenTo_ - taken);
  // Once the read-ahead had no room, the folders are asked for one at a
  // time while it takes them, so that while it stays full (a folder taken by
  // the scan makes room for one) a line costs a look at a line or two, not
  // at the whole buffer; once every line of the buffer is asked for, the
  // next buffer's folders go in one call again.
  size_t most = readAheadFull_ ? 1 : SIZE_MAX;
  for (;;) {
    toForesee_.clear();
    foreseenBy_.clear();
    while (from < ahead.size() && toForesee_.size() < most) {
      size_t end = FindControl(ahead, from);
      while (end < ahead.size() && ahead[end] != '\r' && ahead[end] != '\n') {
        end = FindControl(ahead, end + 1);
      }
      if (end == ahead.size()) break;  // cut short: its end comes with the next read
      std::string_view line = ahead.substr(from, end - from);
      std::string_view name = line.substr(0, kNameColumns);
      int16_t area = 0;
      if (ReadAreaNumber(line.size() > kNameColumns ? line.substr(kNameColumns) : "", area) &&
          area >= 0 && area < LocationTable::kAreas && !HasSeparator(name)) {
        AreaFolder& place = FolderOfArea(area);
        if (place.number != 0 && place.foreseenAt != invalidations) {
          place.foreseenAt = invalidations;  // asked for once in this call
          --unforeseenAreas_;
          toForesee_.push_back(place.number);
          foreseenBy_.emplace_back(&place, from);
        }
      }
      from = end + 1;
      if (ahead[end] == '\r' && from < ahead.size() && ahead[from] == '\n') ++from;
    }
    size_t done =
        toForesee_.empty() ? 0 : lookAhead_->Foresee(toForesee_.data(), toForesee_.size());
    if (done < toForesee_.size()) {
      // The folders not taken are asked for again from the line of the first.
      for (size_t i = done; i < foreseenBy_.size(); ++i) foreseenBy_[i].first->foreseenAt = 0;
      unforeseenAreas_ += foreseenBy_.size() - done;
      foreseenTo_ = taken + foreseenBy_[done].second;
      readAheadFull_ = true;
      return;
    }
    foreseenTo_ = taken + from;
    if (!readAheadFull_) return;
    if (toForesee_.empty()) {
      readAheadFull_ = false;
      return;
    }
  }
}

bool FileIndexReader::Confirm(FileRecord& record) {
  // Only a found record can lack its identity; the empty record that no
  // line filled is left as it is.
  if (!record.readAhead) return record.identity != FileIdentity();
  record.readAhead = false;
  uint16_t code = fileSystem_.FindFirst(findBuffer_, record.fullPath, 0);
  if (code == 0) {
    record.size = FoundSize(findBuffer_);
    record.date = FoundDate(findBuffer_);
    record.identity = findBuffer_.identity;
    return true;
  }
  record.size = 0;
  record.date = kNoDate;
  record.identity = FileIdentity();
  // Counted as a lookup made now would count it.
  --tally_.filesFound;
  bool located = record.area >= 0 && record.area < LocationTable::kAreas;
  ScanTally::AreaLookups* area = located ? &tally_.areas[static_cast<size_t>(record.area)] : nullptr;
  if (area != nullptr) --area->found;
  Count(area, code);
  return false;
}

FileIndexReader::AreaFolder& FileIndexReader::FolderOfArea(int area) {
  AreaFolder& place = areaFolders_[area];
  if (!place.known) {
    place.known = true;
    const std::string& location = locations_.LocationOf(area);
    if (!location.empty()) {
      DosPath path = SplitDosPath(location);
      place.number = lookAhead_ != nullptr ? lookAhead_->FolderNumber(path.folder) : 0;
      place.prefix = path.last;
      if (place.number == 0) {
        // Never foreseen: counted among the areas left to foresee until now.
        ++longWayAreas_;
        if (unforeseenAreas_ > 0) --unforeseenAreas_;
      }
    }
  }
  return place;
}

std::string_view FileIndexReader::CountText() {
  // As NumberText writes it, but without making a string for every line:
  // one line more adds one to the last count's digits, unless that carries
  // past the first.
  bool oneMore = countedLines_ + 1 == tally_.linesRead && countLength_ > 1;
  countedLines_ = tally_.linesRead;
  if (oneMore) {
    size_t at = countLength_ - 1;
    while (at > 0 && countText_[at] == '9') countText_[at--] = '0';
    if (at > 0) {
      ++countText_[at];
      return std::string_view(countText_, countLength_);
    }
  }
  countText_[0] = ' ';
  char* end = std::to_chars(countText_ + 1, countText_ + sizeof countText_, tally_.linesRead).ptr;
  countLength_ = static_cast<size_t>(end - countText_);
  return std::string_view(countText_, countLength_);
}

}  // namespace zemp
