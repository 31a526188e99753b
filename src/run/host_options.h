// The host's own arguments, which come before the DOS command tail:
//   zemp [--drive X=DIR]... [--compare] [--move-to DIR] [--report FILE]
//        [--protect PATH]... [--restore] [--threads N] [--quiet] [--help] [--version] [--]
//        [CONFIG] [/OPTION]...
#pragma once

#include <string>
#include <vector>

#include "folders/drive_map.h"

namespace zemp {

struct HostOptions {
  // The threads that read folders ahead of the scan; 0 for none. By
  // default one for each CPU the process may use, at most kMostDefaultThreads.
  static constexpr unsigned kMostDefaultThreads = 8;
  static constexpr unsigned kMostThreads = 64;
  static unsigned DefaultThreads();

  DriveMap drives;
  unsigned threads = DefaultThreads();
  bool help = false;
  bool version = false;
  bool quiet = false;       // no summary at the end of the run
  bool compare = false;     // compare files of one size before asking
  std::string moveTo;       // the aside folder (host path); empty: delete
  std::string report;       // the report file (host path); empty: none
  std::vector<std::string> protectedFolders;  // DOS folder paths
  bool restore = false;     // put back what the kill log moved aside
  std::string commandTail;  // the remaining arguments joined with single blanks
};

// Arguments that begin with "--" are the host's, up to the first that does
// not, or a lone "--" (dropped). The rest is the DOS command line, in which
// "/?" asks for the help, and so does "-h" as its first word. Returns false
// with a one-line message in `error` for an unknown flag, a missing or
// empty --move-to, --report or --protect, a malformed
// --drive, one drive mapped to two folders, a first DOS word that begins
// with "-", and a DOS word that begins with "--" (a host flag written too
// late), a --threads that is not a whole number from 0 to 64, and with
// --restore any of --compare, --report, --protect, --threads and --quiet,
// which it would not use. After a
// lone "--" every word is taken as it stands, "/?" apart.
bool ParseHostOptions(const std::vector<std::string>& arguments, HostOptions& options,
                      std::string& error);

}  // namespace zemp
