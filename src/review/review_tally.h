// What the review did over the whole run, for the summary at its end.
#pragma once

#include <cstdint>

namespace zemp {

// The review is its only writer: each pair put before the operator (or held
// back from it, both files being protected), and the
// outcome of each deletion the answer attempted. Every way a deletion does
// not happen (the system refused it, the file was gone, a check said no)
// counts once in deletionsNotDone; the reasons worth telling apart count
// again on their own.
struct ReviewTally {
  int64_t duplicatesShown = 0;
  int64_t olderVersionsShown = 0;
  int64_t pairsHeldBack = 0;  // not shown, since both files are protected
  int64_t filesDeleted = 0;
  int64_t bytesFreed = 0;  // the sizes the deleted files were shown with
  int64_t deletionsNotDone = 0;
  int64_t notAsShown = 0;  // of those, files that changed after they were shown
  int64_t partnerMissing = 0;  // of those, files whose other file was missing

  void Deleted(int64_t size) {
    ++filesDeleted;
    bytesFreed += size;
  }
  void NotDeleted() { ++deletionsNotDone; }
};

}  // namespace zemp
