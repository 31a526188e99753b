// Comparing two files byte for byte: are two files of one name and size
// really the same file? The result is facts only; the pair screen words it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/host.h"

namespace zemp {

struct ContentComparison {
  enum Outcome {
    kSame,          // every byte agrees and both end together
    kDiffer,        // firstDifference is the first byte that disagrees
    kCannotCompare  // one file could not be opened or read; see reason
  };
  Outcome outcome = kCannotCompare;
  int64_t firstDifference = 0;  // counted from 1; a file that ends first differs at its end + 1
  std::string reason;           // the system's words, for kCannotCompare

  friend bool operator==(const ContentComparison&, const ContentComparison&) = default;
};

// What a comparison reports while it runs. Both may be left empty.
struct ComparisonWatch {
  // Called after a comparison has run for kProgressDelay, and then at most
  // every kProgressInterval, with the bytes compared so far and the larger
  // of the two sizes.
  std::function<void(int64_t compared, int64_t total)> progress;
  // Asked after every block; a comparison that it stops returns at once
  // (kCannotCompare, reason "stopped"). It may also throw, to end the run.
  std::function<bool()> stopped;
};

inline constexpr int kProgressDelayMilliseconds = 500;
inline constexpr int kProgressIntervalMilliseconds = 25;

// Reads the two files (host paths on `host`) from the front block by block,
// told to the host as sequential reads, and stops at the first byte that differs.
// Memory stays at two blocks whatever the sizes. Only regular files are
// compared: a folder, device or FIFO gives kCannotCompare.
ContentComparison CompareContents(Host& host, const std::string& hostPathA,
                                  const std::string& hostPathB, const ComparisonWatch& watch = {});

}  // namespace zemp
