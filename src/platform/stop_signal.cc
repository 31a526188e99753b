#include "platform/stop_signal.h"

#include <csignal>

#include "text/stop.h"

namespace zemp {
namespace {
volatile std::sig_atomic_t gStopSignal = 0;
}  // namespace

int PendingStopSignal() { return gStopSignal; }

void NoteStopSignal(int signal) {
  if (!gStopSignal) gStopSignal = signal;
}

void ClearStopSignal() { gStopSignal = 0; }

void ThrowIfStopped() {
  if (int signal = gStopSignal) throw StopSignalled{signal};
}

}  // namespace zemp
