// The bytes of a host file opened for reading, for a text file read through
// the host seam.
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"
#include "text/text_file.h"

namespace zemp {

// Reads `file` from its position on. A file opened with noWait (a FIFO) that
// has nothing to give yet is waited for a while at a time, so that a stop
// signal that comes meanwhile is seen whenever it comes (StopSignalled). A
// read that fails throws FileFailure "Cannot read file PATH: REASON", PATH
// being `dosPath`.
std::unique_ptr<ByteSource> NewHostByteSource(std::unique_ptr<HostFile> file, std::string dosPath);

}  // namespace zemp
