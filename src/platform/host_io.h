// Whole writes and whole reads of host files over the seam, and the facts
// of a host file as the program keeps them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "text/find_buffer.h"

namespace zemp {

// What tells a file from the one that stood there before: its device,
// inode, size and modification and change times.
FileIdentity IdentityOf(const HostFacts& facts);

// What a read that a signal interrupts does when a stop signal is pending:
// made again all the same (the caller looks at the stop between blocks), or
// ended by throwing StopSignalled.
enum class OnStop { kReadOn, kThrow };

// Reads from `file` into `buffer` until it holds `capacity` bytes, fewer
// only at the end of the file; `got` says how many. A read that a signal
// interrupts is made again, unless `onStop` says otherwise. Returns 0, or
// the error number of the read that failed (EAGAIN when a file opened with
// noWait has nothing yet), `got` then saying what was read before it.
int ReadFull(HostFile& file, char* buffer, size_t capacity, size_t& got,
             OnStop onStop = OnStop::kReadOn);

// Writes all of `bytes` to `file`, waiting while a file opened with noWait
// is full. A write that a signal interrupts is made again, unless a stop
// signal is pending: a disk that stalls must not hold up the stop. Returns
// 0; EINTR when a stop signal ended the writing; else the error number of
// the write that failed. What was written before a failure stays written.
// (The console's writes have a rule of their own: they never wait past a
// stop at all.)
int WriteAll(HostFile& file, std::string_view bytes);

// Makes the entries of the host folder `folder` durable, or of the folder
// that holds the file at `path`. A failure costs nothing but that promise,
// so it is not reported; a stop signal ends it without throwing, so that it
// never undoes the telling of what was done before it.
void SyncFolder(Host& host, const std::string& folder);
void SyncFolderOf(Host& host, const std::string& path);

// Appends the whole content of the file at `path` to `bytes`, without
// waiting on a FIFO that stays silent (see ReadFull). A stop signal pending
// while a read is interrupted throws StopSignalled. Returns 0, or the error
// number (ENOENT when there is no file); what was read before a failure
// stays appended.
int ReadWhole(Host& host, const std::string& path, std::string& bytes);

}  // namespace zemp
