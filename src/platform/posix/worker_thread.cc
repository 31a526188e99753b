#include "platform/worker_thread.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace zemp {

std::thread StartWorkerThread(const char* name, std::function<void()> work) {
  // A thread starts with the mask of the one that made it, so the mask is
  // set around its start: no signal reaches it even before it runs.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  struct Restore {
    sigset_t* mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
  } restore{&before};
  return std::thread([name, work = std::move(work)] {
    pthread_setname_np(pthread_self(), name);
    work();
  });
}

}  // namespace zemp
