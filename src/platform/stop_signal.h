// The stop signal: a signal that asks the run to end (Ctrl-C, SIGTERM, a
// hangup, and the other signals whose default would end the program). The
// host console's signal handlers note it, and so does its keyboard when the
// terminal hangs up; the console ends the run at its next question or index
// line, and the file services end a wait on a stalled file for it.
#pragma once

#include <cerrno>

namespace zemp {

// The stop signal that has come, or 0. The first one noted counts.
int PendingStopSignal();

// Safe in a signal handler. Keeps the first signal noted.
void NoteStopSignal(int signal);

// Forgets the stop signal (a new console opens).
void ClearStopSignal();

// Throws StopSignalled when a stop signal is pending, so that a wait on a
// stalled file (a FIFO index that stays silent, a write that blocks) ends
// with the run; otherwise returns, and the caller, whose system call a
// signal interrupted, makes the call again itself.
void ThrowIfStopped();

// The outcome of a call of the host seam, which gives EINTR only while a
// stop signal is pending: for EINTR, throws StopSignalled (the run ends as
// it does when a signal interrupts a wait); else gives `error` back.
inline int UnlessStopped(int error) {
  if (error == EINTR) ThrowIfStopped();
  return error;
}

// Makes `call` (a system call returning -1 with errno set on failure) again
// while a signal interrupts it (see ThrowIfStopped); returns what the
// last one returned, errno as it left it.
template <typename Call>
auto Uninterrupted(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
    ThrowIfStopped();
  }
}

}  // namespace zemp
