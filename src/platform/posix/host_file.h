// Whole writes and whole reads of host files, and the facts of a host
// file as the program keeps them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/on_stop.h"
#include "text/find_buffer.h"

namespace zemp {

// A time of the system's as nanoseconds since the epoch.
inline int64_t Nanoseconds(const timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// What tells a file from the one that stood there before: its device,
// inode, size and modification and change times.
FileIdentity IdentityOf(const struct stat& status);

// Reads from `fd` into `buffer` until it holds `capacity` bytes, fewer only
// at the end of the file. A read that a signal interrupts is made again,
// unless `onStop` says otherwise. Returns the count, or -1 with errno set
// when a read fails.
ssize_t ReadFull(int fd, char* buffer, size_t capacity, OnStop onStop = OnStop::kReadOn);

// Writes all of `bytes` to the file `fd`, waiting while a descriptor that
// does not block is full. A write that a signal interrupts is made again,
// unless a stop signal is pending: a disk that stalls must not hold up the
// stop. Returns 0; EINTR when a stop signal ended the writing; else the
// system's error number of the write that failed. What was written before
// a failure stays written. (The console's writes have a rule of their own:
// they never wait past a stop at all.)
int WriteAll(int fd, std::string_view bytes);

// Makes the entries of the host folder `folder` durable, or of the folder
// that holds the file at `path`. A failure costs nothing but that promise,
// so it is not reported; a stop signal ends it without throwing, so that it
// never undoes the telling of what was done before it.
void SyncFolder(const std::string& folder);
void SyncFolderOf(const std::string& path);

// Appends the whole content of the file at `path` to `bytes`, without
// waiting on a FIFO that stays silent (see ReadFull). Returns 0, or the system's error
// number (ENOENT when there is no file).
int ReadWhole(const std::string& path, std::string& bytes);

}  // namespace zemp
