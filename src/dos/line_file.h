// A file of lines written as they come, so that a run stopped at any moment
// leaves every complete line behind.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace zemp {

class LineFile {
 public:
  virtual ~LineFile() = default;
  // Writes text and LF in one piece. Throws FileFailure, naming the file,
  // when the write fails.
  virtual void WriteLine(std::string_view text) = 0;
};

// Creates the file at host path `hostPath`, or empties it when it is empty
// already or begins with "{" (an earlier report); any other file is refused,
// so that a mistyped name never empties an index or a kill log. A device or
// FIFO is written as it is. `what` names the file in messages ("report").
// nullptr with the reason when it cannot. Closing it flushes it to disk.
std::unique_ptr<LineFile> CreateLineFile(const std::string& hostPath, std::string_view what,
                                         std::string& reason);

}  // namespace zemp
