// One owner for an open descriptor, so that it is closed on every way out,
// a stop signal thrown between its open and its close included.
#pragma once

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

}  // namespace zemp
