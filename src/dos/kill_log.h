// The kill log on a POSIX host. Lines are appended whole or not at all,
// whatever other runs append to the same file at the same time; and a
// pending note beside the log (its name with ".PND" added) carries a
// deletion over a crash that comes between the deletion and its line. The
// note stays beside the log, written over in place for each deletion and
// emptied after its line, so that only the note itself is flushed before a
// deletion, not its folder.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "dos/file_system.h"
#include "dos/owned_descriptor.h"

namespace zemp {

// Files open as kill logs, by device and inode. None of them is deleted
// while it is open: the lines written to it would go with it.
using OpenFiles = std::multiset<std::pair<uint64_t, uint64_t>>;

// Takes over `fd`, the log at `hostPath` (absolute) opened for reading and
// appending, and readies it: refuses anything but a writable regular file,
// cuts it at the first Ctrl-Z among its last 128 bytes, and completes what a
// note beside it left pending: a noted file that is gone gets its line
// unless the log holds it already, a noted file still there loses any line
// it got. The log is one of `openFiles` while it is open. nullptr with the
// reason in `reason` when it cannot be used; the descriptor is closed then.
std::unique_ptr<AppendFile> OpenPosixKillLog(OwnedDescriptor fd, std::string dosPath,
                                             std::string hostPath,
                                             std::shared_ptr<OpenFiles> openFiles,
                                             std::string& reason);

}  // namespace zemp
