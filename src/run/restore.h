// zemp --restore: putting back what a run moved aside instead of deleting.
#pragma once

#include <ostream>
#include <string>

#include "deletion/move_aside.h"
#include "dos/file_system.h"

namespace zemp {

// Puts back, newest line first, every file of the kill log at DOS path
// `killLogPath` that has a copy in `aside` (its newest copy) and whose place
// is free, and says so on `out`: "restored PATH", "place taken, not
// restored: PATH", "cannot restore PATH: REASON", then a count. Lines whose
// file has no copy are passed over in silence. The log is only read.
// Returns 0, or 1 when the log cannot be read or a file could not be put
// back.
int RestoreFromKillLog(FileSystem& fileSystem, const AsideFolder& aside,
                       const std::string& killLogPath, std::ostream& out);

}  // namespace zemp
