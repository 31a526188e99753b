#include "index/location_index.h"

#include "text/stop.h"
#include "text/text.h"

namespace zemp {

const std::string& LocationTable::LocationOf(int area) const {
  static const std::string kNone;
  return area >= 0 && area < kAreas ? entries[area] : kNone;
}

void LoadLocationIndex(TextFile& file, LocationTable& table) {
  std::string line;
  int n = 0;  // the number of the line just read, up to the last area
  while (!file.AtEnd()) {
    file.ReadLine(line);
    if (n == LocationTable::kAreas - 1) continue;  // no room: read on to the end, keep nothing
    ++n;
    if (line.size() > LocationTable::kMaxLocation) line.resize(LocationTable::kMaxLocation);
    TrimTrailingBlanks(line);
    if (line.size() >= 2 && line[1] == ':') table.entries[n] = line;
  }
}

void LoadLocationIndex(FileSystem& fileSystem, std::string_view path, ShareMode mode,
                       LocationTable& table) {
  std::string reason;
  std::unique_ptr<TextFile> file = fileSystem.OpenTextFile(path, mode, reason);
  if (!file) {
    throw FileFailure("Cannot open location index " + std::string(path) + ": " + reason);
  }
  LoadLocationIndex(*file, table);
}

}  // namespace zemp
