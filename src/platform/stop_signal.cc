#include "platform/stop_signal.h"

#include <atomic>

#include "text/stop.h"

namespace zemp {
namespace {
// Atomic, not only volatile: the threads that wait on a host for the run
// (a lock's wait, the read-ahead) read it while a handler or another thread
// notes it. A lock-free atomic is safe in a signal handler.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace

int PendingStopSignal() { return gStopSignal.load(); }

void NoteStopSignal(int signal) {
  int none = 0;
  gStopSignal.compare_exchange_strong(none, signal);
}

void ClearStopSignal() { gStopSignal.store(0); }

void ThrowIfStopped() {
  if (int signal = gStopSignal.load()) throw StopSignalled{signal};
}

}  // namespace zemp
