// The location index: the folder of every area.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/file_system.h"
#include "index/index_format.h"

namespace zemp {

// One location per area number 0 to 999, each a path prefix of at most 63
// characters to which a file name is appended directly. Area 0, and every
// area the index leaves out, has the empty location.
struct LocationTable {
  static constexpr int kAreas = index_format::kMostAreas + 1;
  static constexpr size_t kMaxLocation = index_format::kMaxLocation;

  // The location of an area; empty for an area number outside 0 to 999.
  const std::string& LocationOf(int area) const;

  std::array<std::string, kAreas> entries;
};

// Fills the table from the location index's lines: line n, cut to 63
// characters and stripped of trailing blanks, becomes the location of area n
// when its second character is ":"; else area n has none. Lines after the
// 999th are ignored. Throws what reading the file throws.
void LoadLocationIndex(TextFile& file, LocationTable& table);

// Opens the location index at `path`, loads it and closes it. Throws
// FileFailure when it cannot be opened or read.
void LoadLocationIndex(FileSystem& fileSystem, std::string_view path, ShareMode mode,
                       LocationTable& table);

}  // namespace zemp
