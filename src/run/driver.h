// The program driver: start-up in its fixed order, the scan, the stops.
#pragma once

#include <string>
#include <string_view>

#include "detect/match_rules.h"
#include "detect/record_window.h"
#include "dos/console.h"
#include "dos/file_system.h"
#include "index/file_index.h"
#include "index/location_index.h"
#include "review/answer.h"
#include "run/settings.h"

namespace zemp {

// The program-wide state of one run. The driver owns it; each piece has one
// writer: Settings the option parser (during start-up only), the table the
// location index loader, the window the reader and ShiftWindow (the kill
// flags the answer), deletability the match rules, jumpText the answer
// (emptied by the reader when the jump ends), the tally the answer.
struct Program {
  Settings settings;
  LocationTable locations;
  RecordWindow window;
  Deletability deletability;
  std::string jumpText;
  DeletionTally tally;
};

struct RunResult {
  int exitStatus = 0;
  std::string failure;  // the message of an unexpected file failure, else empty
};

// Runs zemp once on `commandTail`. Every orderly stop (a missing index file,
// the end of the scan, the operator's Q) gives exit status 0, with every open
// file closed; a stop signal gives 128 plus its number. An unexpected file
// failure is written on the screen below the cursor and gives status 1, and
// so does a screen that could not be written (standard output full or
// closed), which ends the run at the next index line or deletion.
RunResult RunZemp(std::string_view commandTail, FileSystem& fileSystem, Console& console);

// The scan loop: each record read is compared with the previous one, and the
// window moves on after every comparison.
void RunScan(FileIndexReader& reader, Program& program, PairReviewer& reviewer);

}  // namespace zemp
