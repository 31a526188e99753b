// The file index reader: turns the next usable index line into the current
// record, looking the file up on disk.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "dos/file_system.h"
#include "folders/look_ahead.h"
#include "index/file_record.h"
#include "index/location_index.h"
#include "index/scan_tally.h"

namespace zemp {

class FileIndexReader {
 public:
  // Reads `index` (open, positioned at its first line) for the whole run.
  // Every line read and every lookup is counted in `tally`. A name without
  // separators is looked up through `lookAhead`'s number for its area's
  // folder, and the folders that the lines read ahead name are foreseen
  // there; without one, every file is looked up by its whole path. The
  // outcome is the same either way.
  FileIndexReader(TextFile& index, std::string_view indexPath, const LocationTable& locations,
                  FileSystem& fileSystem, Console& console, ScanTally& tally,
                  LookAhead* lookAhead = nullptr);

  // Starts the operator's jump search for `text` (nothing for an empty
  // text): from the next line on, the lines that do not hold it are passed
  // over, up to the first that does, or the last line.
  void JumpTo(std::string text) { jumpText_ = std::move(text); }

  // The text of the jump search under way; empty when none is.
  const std::string& jumpText() const { return jumpText_; }

  // True when no line is left to read.
  bool AtEnd() { return index_.AtEnd(); }

  // Fills `current` from the next line whose file exists, passing over the
  // others; the last line of the index is taken even when its file is
  // missing (size 0, date "00-00-0000"). Every line read is shown on row 1
  // with the running count. While a jump text is set, lines that do not hold
  // it are counted and shown but not looked up. Precondition: !AtEnd().
  // Throws IndexLineError for an area number outside -32768 to 32767, and
  // what the index and the console throw.
  void ReadNextRecord(FileRecord& current);

  // Looks a found file up again when its size and date were learnt when
  // its folder was read ahead, so that `record` tells the file as it is
  // now, with its identity; a file gone since then is missing (size 0, date
  // "00-00-0000") and counted as missing instead of found. Any other record
  // is left as it is. False when the record is (now) missing.
  bool Confirm(FileRecord& record);

  // Every line read so far. 64-bit, so that no index is long enough to make
  // it wrap.
  int64_t lineCount() const { return tally_.linesRead; }

 private:
  // Counts one lookup: `code` is its DOS code, `area` the area's lookups
  // or nullptr for an area without a location.
  void Count(ScanTally::AreaLookups* area, uint16_t code);

  // lineCount as the program writes a number, in a buffer that every line
  // reuses.
  std::string_view CountText();
  // Tells the look-ahead, in one call, of the folders that the lines
  // already buffered ahead name, and goes on next time from the first line
  // whose folder it could not take.
  void ForeseeAhead();

  // The folder of an area's paths, found once: the look-ahead's number for
  // it (0 when the paths go the long way) and the part of the location that
  // stands before the name in the last component. Small, so that the table
  // of them stays in the processor's cache: nearly every line asks for one.
  struct AreaFolder {
    uint32_t number = 0;
    bool known = false;
    // The drives of a file found there by a name without separators, in
    // `areaDrives_`: they depend on the folder alone.
    bool drivesKnown = false;
    uint64_t foreseenAt = 0;  // the look-ahead's invalidations when last foreseen, plus one
    std::string_view prefix;
  };
  AreaFolder& FolderOfArea(int area);

  TextFile& index_;
  std::string indexPath_;
  const LocationTable& locations_;
  FileSystem& fileSystem_;
  LookAhead* lookAhead_;
  Console& console_;
  std::string jumpText_;
  ScanTally& tally_;
  FindBuffer findBuffer_;
  std::string line_;
  char countText_[24];
  size_t countLength_ = 0;
  int64_t countedLines_ = 0;  // the count that countText_ holds
  std::array<AreaFolder, LocationTable::kAreas> areaFolders_;
  std::array<std::string, LocationTable::kAreas> areaDrives_;
  std::string last_;
  bool foresee_;
  uint64_t foreseenTo_ = 0;  // where the next line to foresee begins
  // The look-ahead's invalidations plus one, as ForeseeAhead last saw them;
  // the areas with a location, those of them whose paths go the long way,
  // and how many of the others were not foreseen since the invalidations
  // last changed: while none is left, no line ahead can name a folder to
  // ask for, and the lines ahead are not read for their folders.
  uint64_t foreseeing_ = 0;
  size_t locatedAreas_ = 0;
  size_t longWayAreas_ = 0;
  size_t unforeseenAreas_ = 0;
  // One call's folders to foresee, and for each its area's folder and where
  // in the lines ahead the line that names it begins.
  bool readAheadFull_ = false;  // the last Foresee found no room for a folder
  std::vector<uint32_t> toForesee_;
  std::vector<std::pair<AreaFolder*, size_t>> foreseenBy_;
};

}  // namespace zemp
