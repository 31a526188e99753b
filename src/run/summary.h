// The summary of a run, which zemp writes on standard error at its end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "index/location_index.h"
#include "index/scan_tally.h"
#include "review/review_tally.h"

namespace zemp {

// At most this many areas are named one by one; the rest are counted.
inline constexpr int kAreasNamed = 3;
// No line of the summary is wider, so that none wraps on a terminal of 80
// columns.
inline constexpr size_t kSummaryColumns = 79;

// What the run read, found, showed (the probable duplicates and the possible
// older versions, and the pairs held back since both files are protected)
// and deleted, and where the kill log is (`killLog`, as it should be named),
// in four lines. Then, when there are
// such areas, a line naming the areas whose lookups all failed because the
// drive is not mapped or the folder does not exist, with their locations;
// and when no file of the index was found at all, a line that says so.
// Every line begins with "zemp: " and ends with "\n"; one that would be
// wider than kSummaryColumns runs on, between words, to further lines
// beginning with "zemp:   ". With `movesAside`, the
// files deleted were moved aside, and are said to be.
std::string RunSummary(const ScanTally& scan, const ReviewTally& review,
                       const LocationTable& locations, std::string_view killLog,
                       bool movesAside = false);

}  // namespace zemp
