// The records that take part in a comparison, and how the window moves on.
#pragma once

#include "index/file_record.h"

namespace zemp {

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
