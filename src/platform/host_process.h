// Facts about the running process that the host tools need; each face of
// the host (posix/, windows/) gives them.
#pragma once

#include <string>

namespace zemp {

// The process's working folder as an absolute host path ("/srv/files" on
// POSIX, "C:/Files" on Windows). Returns false with the system's reason
// when it cannot be told (it was removed, say).
bool WorkingFolder(std::string& folder, std::string& reason);

// True when standard error goes to a terminal or console.
bool StandardErrorIsTerminal();

// Has a write to a pipe whose reader has gone (`zemp | head -1`) fail with
// EPIPE, as any other failed write does, for the rest of the process,
// instead of ending the program without a word (POSIX ignores SIGPIPE;
// Windows has nothing to do).
void IgnoreBrokenPipes();

// True when the host's paths start at drive letters ("C:/Files", Windows),
// false when they start at one root "/" (POSIX).
bool HostPathsHaveDriveLetters();

// How many CPUs the process may run on (its affinity mask); at least 1.
unsigned UsableCpus();

}  // namespace zemp
