// The Windows face's errors: what GetLastError says, as the <cerrno> number
// that crosses the seam.
#pragma once

namespace zemp {

// The error number for the Windows error code `error` (a DWORD): ENOENT for
// a name or a path not found, EACCES for access denied or a locked range,
// EBUSY for a file another process holds without sharing, and so on; EIO
// for a code the table does not know. 0 for 0.
int ErrorNumberOf(unsigned long error);

// ErrorNumberOf(GetLastError()).
int LastErrorNumber();

}  // namespace zemp
