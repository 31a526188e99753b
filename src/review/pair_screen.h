// The pair screen: both files of a pair with location, size and date, the
// larger and newer markers, the protection marks, and the pair question.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "detect/match_rules.h"
#include "detect/record_window.h"
#include "dos/content_comparison.h"

namespace zemp {

inline constexpr std::string_view kPairQuestion =
    "Erase A,B,AB, Q quits, J jumps, anything else continues ";

// Draws A (previous) and B (current) on rows 6 to 16 and returns the
// operator's answer, upper-cased. An answer that names a protected file is
// refused: row 18 is blanked and the question asked again. When the only
// deletable file is both the larger and the newer, or A and B are one file,
// nothing is asked and the answer is empty. Keys typed before the question
// first appears are dropped.
std::string ShowPair(Console& console, const FileRecord& a, const FileRecord& b,
                     const Deletability& deletability);

// True when the only deletable file is both the larger and the newer, or A
// and B are one file, so that ShowPair asks nothing.
bool NothingToAsk(const FileRecord& a, const FileRecord& b, const Deletability& deletability);

// A comparison as the pair screen (and the report) words it: "same
// content", "CONTENTS DIFFER at byte N", or "cannot compare: <reason>".
std::string ComparisonText(const ContentComparison& comparison);

// A date MM-DD-YYYY as a key that orders by calendar day: YYYYMM-DD.
std::string DateKey(std::string_view date);

}  // namespace zemp
