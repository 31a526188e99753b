// The console on the host's standard input and output: the display and
// keyboard of the program, whatever host it runs on. Each face of the host
// (posix/, windows/) gives its own; this header holds no type of a host's.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace zemp {

class Display;   // console/console.h
class Keyboard;  // console/console.h

// The display and keyboard of the host. A console or terminal on standard
// output shows the grid in place; otherwise the screen is printed as plain
// text each time the console presents a pair's outcome, and at the end. A
// console or terminal on standard input is read key by key while a line is
// asked; otherwise one line is read from it. What asks the program to end
// (a stop signal, Ctrl-C outside a line, a terminal that hangs up or a
// console window that closes) becomes the keyboard's pending stop signal,
// and a resize draws the screen anew. Destroying it puts the terminal or
// console back as it was found, as does the program's exit while a line is
// asked. One may be open at a time.
class HostConsole {
 public:
  virtual ~HostConsole() = default;
  virtual Display& display() = 0;
  virtual Keyboard& keyboard() = 0;
};

// nullptr with a message in `error` when standard output is a terminal or
// console smaller than 80 by 24; nothing has been written then.
std::unique_ptr<HostConsole> OpenHostConsole(std::string& error);

// Writes `text` on standard output (the host tools' help, say), waiting
// while it is full. False with the system's reason when it cannot be
// written: closed, or on a full disk.
bool WriteStandardOutput(std::string_view text, std::string& reason);

}  // namespace zemp
