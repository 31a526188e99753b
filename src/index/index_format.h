// The format of the two index files, as the readers take them and
// zemp-index writes them:
// - the location index: line n holds the location of area n, the folder
//   path ("D:\GAMES\") to which a file name is appended directly;
// - the file index: one line per file, its name in the first columns and
//   its area number after them.
// Lines that zemp-index writes end with CR LF.
#pragma once

#include <cstddef>
#include <string_view>

namespace zemp::index_format {

// Areas 1 to 999 can have a location; the lines after the 999th count for
// nothing.
inline constexpr size_t kMostAreas = 999;
// Only the first 63 characters of a location count.
inline constexpr size_t kMaxLocation = 63;
// The file name stands in columns 1 to 12 of a file index line, filled with
// blanks; the area number follows from column 13.
inline constexpr size_t kNameColumns = 12;
inline constexpr std::string_view kLineEnd = "\r\n";

}  // namespace zemp::index_format
