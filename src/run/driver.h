// The program driver: start-up in its fixed order, the scan, the stops.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "detect/match_rules.h"
#include "detect/record_window.h"
#include "dos/file_system.h"
#include "dos/line_file.h"
#include "folders/look_ahead.h"
#include "index/file_index.h"
#include "index/location_index.h"
#include "index/scan_tally.h"
#include "review/review_tally.h"
#include "run/settings.h"

namespace zemp {

// The program-wide state of one run. The driver owns it; each piece has one
// writer: Settings the option parser (during start-up only), the table the
// location index loader, the window the reader and ShiftWindow (the kill
// flags the review of each pair), the scan's tally the reader, the review's
// tally the review, the kill log's place start-up. The match rules decide
// each pair's deletability and hand it to the review with the pair; the
// jump search the operator asks for is the reader's.
struct RunState {
  Settings settings;
  LocationTable locations;
  RecordWindow window;
  ScanTally scanTally;
  ReviewTally reviewTally;
  // The kill log as the summary names it, once the scan is about to begin;
  // empty before.
  std::string killLogPlace;
};

// What the host's flags add to a run; with none of them the run, its
// screens and its files are what they are without them.
struct RunExtras {
  bool compare = false;  // compare the files of one size before each question
  const ProtectedFolders* protectedFolders = &NoProtectedFolders();
  LineFile* report = nullptr;  // every pair shown as a JSON line, the summary last
  bool movesAside = false;     // deleted files are moved aside (the report says "moved")
  // The folder they are moved into, as CanonicalFolder gives folders: a run
  // whose location index has an area folder holding it (or being it) is
  // refused before the scan, since the scan could find the moved files
  // again.
  std::string asideFolder;
  // The lookups by folder number and the read-ahead of the host's folder
  // cache, for the file index reader; without them every file is looked up
  // by its whole path, with the same outcome.
  LookAhead* lookAhead = nullptr;
};

struct RunResult {
  int exitStatus = 0;
  // The message of a missing index file or a RunFailure, else empty.
  std::string failure;
  // What the run did (see RunSummary), however it ended, once the scan had
  // begun; empty when it ended before.
  std::string summary;
};

// Runs zemp once on `commandTail`. An aside folder inside an area folder
// ends the run before the scan with its message and status 2. Every orderly stop (the end of the scan,
// the operator's Q) gives exit status 0, with every open file closed; a stop
// signal gives 128 plus its number. A missing index file is reported on the
// screen and gives status 1; so does an unexpected file failure or an index
// line the run cannot go on from, written on the screen below the cursor,
// and a screen that could not be written (standard output full or closed),
// which ends the run at the next index line or deletion.
// The report, when there is one, ends with the summary on every way out but
// a kill.
RunResult RunZemp(std::string_view commandTail, FileSystem& fileSystem, Console& console,
                  const RunExtras& extras = {});

// The scan loop: each record read is compared with the previous one, and the
// window moves on after every comparison.
void RunScan(FileIndexReader& reader, RunState& run, PairReviewer& reviewer,
             const ProtectedFolders& protectedFolders = NoProtectedFolders());

}  // namespace zemp
