// What the scan found over the whole run, for the summary at its end.
#pragma once

#include <array>
#include <cstdint>

#include "index/location_index.h"

namespace zemp {

// The file index reader is its only writer.
struct ScanTally {
  // The lookups of one area: how many found their file, how many did not,
  // and the DOS code of the last that did not.
  struct AreaLookups {
    int64_t found = 0;
    int64_t missing = 0;
    uint16_t lastFailure = 0;
  };

  int64_t linesRead = 0;
  int64_t filesFound = 0;
  int64_t filesMissing = 0;  // looked up and not found, the areas without a location included
  int64_t linesJumped = 0;   // passed over by a jump, never looked up
  std::array<AreaLookups, LocationTable::kAreas> areas;
};

}  // namespace zemp
