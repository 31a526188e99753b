// The records that take part in a comparison, and how the window moves on.
#pragma once

#include <cstdint>
#include <string>

#include "dos/find_buffer.h"

namespace zemp {

// One file index entry with its disk facts. A plain value.
struct FileRecord {
  std::string name;      // columns 1 to 12 of the index line, trailing blanks removed
  int64_t size = 0;      // bytes; 0 when the file was not found
  std::string date;      // MM-DD-YYYY; "00-00-0000" when the file was not found
  std::string fullPath;  // the area's location followed directly by name
  std::string drives;    // the drives fullPath lies on (see FileSystem::DrivesOf)
  FileIdentity identity;  // the file as it was found; all zero when it was not
  int16_t area = 0;
  std::string extension;
  std::string baseName;
};

struct RecordWindow {
  FileRecord current;   // B: the record just read; written by the reader only
  FileRecord previous;  // A: what current is compared with
  FileRecord saved;     // brought back as previous after both files were deleted
  bool aKilled = false;  // previous's file was deleted in the last review
  bool bKilled = false;  // current's file was deleted in the last review
};

// Moves the window on after a comparison: a deleted current record is
// dropped, a deleted previous record is never saved, and when both were
// deleted the saved record comes back as previous. Clears bKilled; leaves
// aKilled and current alone.
void ShiftWindow(RecordWindow& window);

}  // namespace zemp
