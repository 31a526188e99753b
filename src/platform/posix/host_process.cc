/*
 * Answers questions about the running process by asking the system on each call, with nothing kept
 * in between; ignoring SIGPIPE is the one lasting change.
 */
#include "platform/host_process.h"

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zemp {

bool WorkingFolder(std::string& folder, std::string& reason) {
  std::string buffer(256, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      folder.assign(buffer.c_str());
      return true;
    }
    if (errno != ERANGE) {
      reason = std::strerror(errno);
      return false;
    }
    // ERANGE means the path and its closing null did not fit, so 256 bytes become 512, then 1024,
    // until they do.
    buffer.resize(buffer.size() * 2);
  }
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

unsigned UsableCpus() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  int count = CPU_COUNT(&cpus);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

bool HostPathsHaveDriveLetters() { return false; }

}  // namespace zemp
