// The two ways a run ends early. Both unwind to the entry point, which
// closes every open file on the way out.
#pragma once

#include <stdexcept>
#include <string>

namespace zemp {

// An orderly stop: the operator's Q, Ctrl-C, or a signal asking the program
// to end. Nothing further is read, deleted or logged.
struct ProgramStop {
  int exitStatus = 0;
};

// A stop signal that came while a file service was waiting on the system
// (a stalled FIFO, a blocked write): the run ends as the console ends it for
// that signal during the scan.
struct StopSignalled {
  int signal = 0;
};

// An unexpected failure of a file operation. The message names the
// operation, the DOS path and the system's reason, for example
// "Cannot create kill log KILLED.FIL: Permission denied". An index line the
// run cannot go on from (an area number out of range) ends it the same way.
class FileFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zemp
