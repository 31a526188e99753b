// Whole writes and whole reads of host files.
#pragma once

#include <string>
#include <string_view>

namespace zemp {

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
// waiting on a FIFO that stays silent. Returns 0, or the system's error
// number (ENOENT when there is no file).
int ReadWhole(const std::string& path, std::string& bytes);

}  // namespace zemp
