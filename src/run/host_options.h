// The host's own arguments, which come before the DOS command tail:
//   zemp [--drive X=DIR]... [--help] [--version] [--] [CONFIG] [/OPTION]...
#pragma once

#include <string>
#include <vector>

#include "dos/drive_map.h"

namespace zemp {

struct HostOptions {
  DriveMap drives;
  bool help = false;
  bool version = false;
  std::string commandTail;  // the remaining arguments joined with single blanks
};

// Arguments that begin with "--" are the host's, up to the first that does
// not, or a lone "--" (dropped). Returns false with a one-line message in
// `error` for an unknown flag or a malformed --drive.
bool ParseHostOptions(const std::vector<std::string>& arguments, HostOptions& options,
                      std::string& error);

}  // namespace zemp
