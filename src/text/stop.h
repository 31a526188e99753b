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

// What ends the run with its message and exit status 1.
class RunFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An unexpected failure of a file operation. The message names the
// operation, the DOS path and the system's reason, for example
// "Cannot create kill log KILLED.FIL: Permission denied".
class FileFailure : public RunFailure {
 public:
  using RunFailure::RunFailure;
};

// An index line the run cannot go on from, for example "Area number out of
// range in FIDX.DEF line 2: GAME12.ZIP  40000".
class IndexLineError : public RunFailure {
 public:
  using RunFailure::RunFailure;
};

}  // namespace zemp
