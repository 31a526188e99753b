// The command line of zemp-index:
//   zemp-index [--drive X=DIR]... [--out DIR] [--help] [--version] [--] AREA_DIR...
#pragma once

#include <string>
#include <vector>

#include "folders/drive_map.h"

namespace zemp {

struct IndexOptions {
  DriveMap drives;
  std::string outFolder;  // where the index files go; empty for the working folder
  bool help = false;
  bool version = false;
  std::vector<std::string> areaFolders;  // area n is the n-th
};

// An argument that begins with "-" is an option, wherever it stands, until a
// lone "--" (dropped); every other argument names an area folder. --drive and
// --out take their value as the next argument or after "=". Returns false
// with a one-line message in `error` for an unknown option, a missing value,
// a malformed --drive, the same drive mapped to two folders, and, unless
// --help or --version is given, for no area folder or more than 999 of
// them.
bool ParseIndexOptions(const std::vector<std::string>& arguments, IndexOptions& options,
                       std::string& error);

}  // namespace zemp
