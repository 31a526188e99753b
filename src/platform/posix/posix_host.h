// The POSIX face of the host seam: each primitive of host.h made with the
// host's own calls, every descriptor closed on exec.
#pragma once

#include <memory>

#include "platform/host.h"
#include "platform/posix/posix_host.h"

namespace zemp {

// The host the program runs on (NewHost gives it in a POSIX build).
std::unique_ptr<Host> NewPosixHost();

// A file over the open descriptor `fd`, which it takes over and closes
// (a pipe's end, say, for a test that writes to a full pipe).
std::unique_ptr<HostFile> AdoptPosixDescriptor(int fd);

}  // namespace zemp
