// Reading the area number of a file index line.
#pragma once

#include <cstdint>
#include <string_view>

namespace zemp {

// Reads `text` as a number and rounds it to the nearest integer, a half going
// to the even neighbour:
// - blanks, tabs and line feeds in front are skipped;
// - a decimal number: optional sign, digits with an optional decimal point,
//   an optional exponent (E or D in either case, optional sign, digits);
//   blanks, tabs, line feeds and carriage returns inside it are ignored, so
//   "1 2" reads as 12;
// - "&H" followed by hexadecimal digits, "&O" or "&" alone followed by octal
//   digits, read in that base (no blanks skipped inside);
// - reading stops at the first character that cannot continue the number;
//   text that does not begin with one reads as 0.
// Returns false when the rounded value lies outside -32768 to 32767.
bool ReadAreaNumber(std::string_view text, int16_t& area);

}  // namespace zemp
