// Facts about the running process that the host tools need.
#pragma once

#include <string>

namespace zemp {

// The process's working folder as an absolute host path. Returns false with
// the system's reason when it cannot be told (it was removed, say).
bool WorkingFolder(std::string& folder, std::string& reason);

// True when standard error goes to a terminal.
bool StandardErrorIsTerminal();

// Has SIGPIPE ignored for the rest of the process, so that a write to a pipe
// whose reader has gone (`zemp | head -1`) fails with EPIPE, as any other
// failed write does, instead of ending the program without a word.
void IgnoreBrokenPipes();

// How many CPUs the process may run on (its affinity mask); at least 1.
unsigned UsableCpus();

}  // namespace zemp
