// The POSIX face of the host console: a terminal, or pipes and files, on
// descriptors.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"
#include "platform/host_console.h"

namespace zemp {

// The POSIX host console (see platform/host_console.h): a terminal on the
// input is read in raw mode while a line is asked. The stop signals become
// the keyboard's pending stop signal, and so does a terminal that hangs up
// (as SIGHUP); SIGWINCH redraws the screen (see host_signals.h). Destroying
// it puts the terminal and the signal handlers back as they were; a fatal
// signal, or exit(), while the terminal is raw also restores it first.
//
// OpenHostConsole(error) opens it on the standard descriptors; this one on
// others, for tests.
std::unique_ptr<HostConsole> OpenHostConsole(int input, int output, std::string& error);

}  // namespace zemp
