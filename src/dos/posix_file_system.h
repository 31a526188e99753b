// The file-system services on a POSIX host.
#pragma once

#include <memory>

#include "dos/drive_map.h"
#include "dos/file_system.h"

namespace zemp {

// Services that resolve every DOS path through `drives`: drive letters to
// host folders, each component matched whatever its letter case.
std::unique_ptr<FileSystem> NewPosixFileSystem(DriveMap drives);

}  // namespace zemp
