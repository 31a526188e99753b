// One owner for an open descriptor, and one for a folder stream, so that
// each is closed on every way out, a stop signal thrown between its open
// and its close included.
#pragma once

#include <dirent.h>

#include <utility>

namespace zemp {

class OwnedDescriptor {
 public:
  OwnedDescriptor() = default;
  // Takes over `fd` (-1 for none).
  explicit OwnedDescriptor(int fd) : fd_(fd) {}
  OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd_(other.release()) {}
  OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~OwnedDescriptor() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up to the caller, who closes it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held, if any, and takes over `fd`.
  void reset(int fd = -1);
  // Closes the descriptor: 0, or the error number of the close.
  int Close();

 private:
  int fd_ = -1;
};

// A folder stream (and the descriptor it reads from), closed when its owner
// goes.
class OwnedFolderStream {
 public:
  // Takes over `stream` (nullptr for none).
  explicit OwnedFolderStream(DIR* stream) : stream_(stream) {}
  ~OwnedFolderStream();
  OwnedFolderStream(const OwnedFolderStream&) = delete;
  OwnedFolderStream& operator=(const OwnedFolderStream&) = delete;

  DIR* get() const { return stream_; }
  explicit operator bool() const { return stream_ != nullptr; }

 private:
  DIR* stream_;
};

}  // namespace zemp
