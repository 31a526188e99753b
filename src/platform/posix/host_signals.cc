#include "platform/posix/host_signals.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>

#include "platform/stop_signal.h"

namespace zemp {
namespace {

// Signals that end the run as Q does, with status 128 plus their number:
// those that ask it to end, and every other one whose default action would
// end the program without a fault (timers, resource limits, user signals,
// and the real-time signals, which are added when the handlers go in).
constexpr int kStopSignals[] = {
    SIGINT,  SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
    SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int kRedrawSignals[] = {SIGWINCH, SIGCONT};
// Signals that end the program at once, as a fault or an abort; the terminal
// is restored first. SIGPIPE is not among them: the program ignores it, and
// a write to a pipe without a reader fails as any other write.
constexpr int kFatalSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS,
                                 SIGFPE,  SIGILL,  SIGTRAP, SIGSYS};

// What the signal handlers share with the console.
volatile sig_atomic_t gRedraw = 0;
volatile sig_atomic_t gTerminalRaw = 0;
int gTerminalFd = -1;
termios gFoundMode;
termios gRawMode;
int gWakeFd = -1;  // the write end of a pipe that wakes a waiting ReadKey
struct sigaction gFatalActions[std::size(kFatalSignals)];  // the ones found

void Wake() {
  if (gWakeFd < 0) return;
  char byte = 0;
  ssize_t written = write(gWakeFd, &byte, 1);
  (void)written;  // a full pipe wakes the reader as well
}

void OnStopSignal(int signal) {
  int savedErrno = errno;
  NoteStopSignal(signal);
  Wake();
  errno = savedErrno;
}

void OnRedrawSignal(int signal) {
  int savedErrno = errno;
  // Back from a stop in the middle of a line: the shell set the terminal
  // back to its own mode meanwhile.
  if (signal == SIGCONT && gTerminalRaw) tcsetattr(gTerminalFd, TCSANOW, &gRawMode);
  gRedraw = 1;
  Wake();
  errno = savedErrno;
}

void OnFatalSignal(int signal, siginfo_t* info, void*) {
  RestoreTerminal();
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] == signal) sigaction(signal, &gFatalActions[i], nullptr);
  }
  // A fault strikes again when the handler returns, now with the action
  // that was there before; a signal that was sent is sent again.
  bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
  if (!fault || info->si_code <= 0) raise(signal);
}

bool Ignored(int signal) {
  struct sigaction action;
  return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

}  // namespace

void KeepTerminalModes(int fd, const termios& found, const termios& raw) {
  gTerminalFd = fd;
  gFoundMode = found;
  gRawMode = raw;
  static bool atExitSet = false;
  if (!atExitSet) atExitSet = std::atexit(RestoreTerminal) == 0;
}

bool EnterRawMode() {
  if (gTerminalFd < 0 || tcsetattr(gTerminalFd, TCSANOW, &gRawMode) != 0) return false;
  gTerminalRaw = 1;
  return true;
}

void RestoreTerminal() {
  if (gTerminalRaw) {
    tcsetattr(gTerminalFd, TCSANOW, &gFoundMode);
    gTerminalRaw = 0;
  }
}

bool TakeRedraw() {
  if (!gRedraw) return false;
  gRedraw = 0;
  return true;
}

HostSignals::HostSignals(int wakeFd) {
  ClearStopSignal();
  gRedraw = 0;
  gWakeFd = wakeFd;

  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read or write that waits on a stalled file must come
  // back, so that the stop is seen.
  action.sa_flags = 0;
  action.sa_handler = OnStopSignal;
  for (int signal : kStopSignals) Install(signal, action);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) Install(signal, action);
  // A redraw is only noted: whatever it interrupts goes on.
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnRedrawSignal;
  for (int signal : kRedrawSignals) Install(signal, action);

  struct sigaction fatal = {};
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_SIGINFO;
  fatal.sa_sigaction = OnFatalSignal;
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], nullptr, &gFatalActions[i]);
    Install(kFatalSignals[i], fatal);
  }
}

HostSignals::~HostSignals() {
  for (const Saved& saved : saved_) sigaction(saved.signal, &saved.action, nullptr);
  gWakeFd = -1;
}

void HostSignals::Install(int signal, const struct sigaction& action) {
  if (Ignored(signal)) return;
  Saved saved{signal, {}};
  if (sigaction(signal, &action, &saved.action) == 0) saved_.push_back(saved);
}

}  // namespace zemp
