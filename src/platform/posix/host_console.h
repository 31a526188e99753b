// The console on the host's standard input and output.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"

namespace zemp {

// The display and keyboard of the host. A terminal on standard output shows
// the grid in place; otherwise the screen is printed as plain text each time
// the console presents a pair's outcome, and at the end. A terminal on
// standard input is read key by key in raw mode while a line is asked;
// otherwise one line is read from it. The stop signals become the
// keyboard's pending stop signal, and so does a terminal that hangs up (as
// SIGHUP); SIGWINCH redraws the screen (see host_signals.h). Destroying it
// puts the terminal and the signal handlers back as they were; a fatal
// signal, or exit(), while the terminal is raw also restores it first. One
// may be open at a time.
class HostConsole {
 public:
  virtual ~HostConsole() = default;
  virtual Display& display() = 0;
  virtual Keyboard& keyboard() = 0;
};

// nullptr with a message in `error` when standard output is a terminal
// smaller than 80 by 24; nothing has been written then.
std::unique_ptr<HostConsole> OpenHostConsole(std::string& error);

// The same on other descriptors, for tests.
std::unique_ptr<HostConsole> OpenHostConsole(int input, int output, std::string& error);

// Writes `text` on standard output (the host tools' help, say), waiting
// while it is full. False with the system's reason when it cannot be
// written: closed, or on a full disk.
bool WriteStandardOutput(std::string_view text, std::string& reason);

}  // namespace zemp
