// The POSIX face of the host seam: each primitive of host.h made with the
// host's own calls, every descriptor closed on exec.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>

#include "platform/host.h"

namespace zemp {

// The host the program runs on (NewHost gives it in a POSIX build).
std::unique_ptr<Host> NewPosixHost();

// A time of the host's as nanoseconds since 1970.
inline int64_t Nanoseconds(const timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// A file over the open descriptor `fd`, which it takes over and closes
// (a pipe's end, say, for a test that writes to a full pipe).
std::unique_ptr<HostFile> AdoptPosixDescriptor(int fd);

}  // namespace zemp
