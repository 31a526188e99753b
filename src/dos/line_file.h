// A file of lines written as they come, so that a run stopped at any moment
// leaves every complete line behind.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace zemp {

class LineFile {
 public:
  virtual ~LineFile() = default;
  // Writes text and LF in one piece. Throws FileFailure, naming the file,
  // when the write fails, and StopSignalled when a stop signal ends a write
  // that waits (a stalled network file system); either way the file is cut
  // back to where the line began first, so that no fragment of it stays.
  virtual void WriteLine(std::string_view text) = 0;
};

// Creates the file at host path `hostPath` on `host`, or empties it when it
// is empty already or begins with "{" (an earlier report); any other file is
// refused, so that a mistyped name never empties an index or a kill log, and
// so is a path that is not a regular file or a link to one ("Not a regular
// file": a FIFO or a device, whose writes could wait for ever or go
// nowhere). `what` names the file in messages ("report"). nullptr with the
// reason when it cannot. Closing it flushes it to disk.
std::unique_ptr<LineFile> CreateLineFile(Host& host, const std::string& hostPath,
                                         std::string_view what, std::string& reason);

// Writes lines as CreateLineFile's file does on `file`, whatever it is open
// on: for the tests of a write that waits (a full pipe). `description` names
// it in messages.
std::unique_ptr<LineFile> LineFileOn(std::unique_ptr<HostFile> file, std::string description);

}  // namespace zemp
