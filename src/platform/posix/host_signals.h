// The host console's signals, and the terminal modes they must be able to
// put back. The stop signals (see stop_signal.h) become the pending stop
// signal; SIGWINCH and SIGCONT ask for the screen to be drawn anew; the
// faults and aborts put the terminal back and end the program by that
// signal. A stop or redraw signal also writes a byte to the wake
// descriptor, so that a wait on the keyboard ends.
#pragma once

#include <signal.h>
#include <termios.h>

#include <vector>

namespace zemp {

// Keeps the keyboard terminal `fd`, the mode it was found in and the raw
// mode a line is read in, and has the found mode put back when the program
// exits.
void KeepTerminalModes(int fd, const termios& found, const termios& raw);

// Puts the kept terminal in its raw mode; false when it cannot.
bool EnterRawMode();

// Puts the kept terminal back in the mode it was found in, when it is raw.
// Safe in a signal handler.
void RestoreTerminal();

// True once for every time a redraw signal came since the last call.
bool TakeRedraw();

// The signal handling of one console.
class HostSignals {
 public:
  // Takes over the stop, redraw and fatal signals, each unless it is set to
  // be ignored (nohup, say); forgets a stop signal noted before.
  explicit HostSignals(int wakeFd);
  // Puts every signal's action back as it was found.
  ~HostSignals();
  HostSignals(const HostSignals&) = delete;
  HostSignals& operator=(const HostSignals&) = delete;

 private:
  void Install(int signal, const struct sigaction& action);

  struct Saved {
    int signal;
    struct sigaction action;
  };
  std::vector<Saved> saved_;
};

}  // namespace zemp
