// The host the program runs on: the face of the seam that its build links
// (posix/ or windows/) gives it, so that nothing above chooses a face.
#pragma once

#include <memory>

#include "platform/host.h"

namespace zemp {

// The host's own files, through the face of this build.
std::unique_ptr<Host> NewHost();

}  // namespace zemp
