/*
 * Closes what the owners hold, skipping those that are empty.
 */
#include "platform/posix/owned_descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace zemp {

void OwnedDescriptor::reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

int OwnedDescriptor::Close() {
  // Released first, so the destructor won't close the same number again, even after an error.
  return fd_ >= 0 && close(release()) != 0 ? errno : 0;
}

OwnedFolderStream::~OwnedFolderStream() {
  if (stream_ != nullptr) closedir(stream_);
}

}  // namespace zemp
