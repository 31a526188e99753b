// The kill log, over the host seam. Lines are appended whole or not at all,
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
#include <string_view>
#include <utility>

#include "platform/host.h"
#include "text/stop.h"

namespace zemp {

// A deletion about to be made, as the kill log notes it beside itself
// before the file goes: the line it will take, and what tells a later run
// whether the file went.
struct PendingKill {
  std::string_view line;      // the file's DOS path, as the log takes it
  std::string_view hostPath;  // where the entry is on the host, absolute
  uint64_t device = 0;        // of the entry itself, a link not followed
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified = 0;  // nanoseconds since 1970
};

// The file was deleted, but its line could not be written to the kill log.
// The message names the path.
class UnloggedDeletion : public FileFailure {
 public:
  using FileFailure::FileFailure;
};

// A file opened for appending lines (the kill log). Other runs may append
// to the same file; each line goes in whole, after whatever they wrote.
class AppendFile {
 public:
  virtual ~AppendFile() = default;
  // Writes text and CR LF and makes them durable before returning; when the
  // file's last line has no line end (a hand edit), CR LF goes first, so
  // that every line stays a line of its own (NotePending ends such a line
  // before it notes where the line goes). Throws
  // UnloggedDeletion, naming `text`, when the write or the flush fails; what
  // went in of the line, whole or in part, is cut off again first.
  virtual void WriteLine(std::string_view text) = 0;
  // Notes `kill` durably beside the log, so that when the run dies between
  // the deletion and its line, the next run that opens the log completes
  // the line; a note another run left is settled first. Holds other runs
  // off the log until ClearPending. Throws FileFailure when the note cannot
  // be written or an old one settled, and StopSignalled, with no note left,
  // when a stop signal comes meanwhile; nothing may be deleted then.
  virtual void NotePending(const PendingKill& kill) = 0;
  // Drops the note once the line is in the log, or the deletion failed.
  virtual void ClearPending() = 0;
};

// Files open as kill logs, by device and inode. None of them is deleted
// while it is open: the lines written to it would go with it.
using OpenFiles = std::multiset<std::pair<uint64_t, uint64_t>>;

// Takes over `log`, the file at `hostPath` (absolute) on `host` opened for
// reading and appending, and readies it: refuses anything but a writable
// regular file, cuts it at the first Ctrl-Z among its last 128 bytes, and
// completes what a note beside it left pending: a noted file that is gone
// gets its line unless the log holds it already, a noted file still there
// loses any line it got. The log is one of `openFiles` while it is open.
// nullptr with the reason in `reason` when it cannot be used; the file is
// closed then. `host` outlives the log.
std::unique_ptr<AppendFile> OpenKillLog(Host& host, std::unique_ptr<HostFile> log,
                                        std::string dosPath, std::string hostPath,
                                        std::shared_ptr<OpenFiles> openFiles,
                                        std::string& reason);

}  // namespace zemp
