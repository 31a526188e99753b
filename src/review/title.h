// The title line that heads every screen.
#pragma once

#include <string_view>

#include "console/console.h"

namespace zemp {

inline constexpr std::string_view kTitle = "ZEMP v. 1.0";

// Clears rows 1 to 24 and writes the title at row 1, column 1; the cursor
// stays at row 1, column 1.
void ShowTitle(Console& console);

}  // namespace zemp
