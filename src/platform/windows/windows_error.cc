#include "platform/windows/windows_error.h"

#include <windows.h>

#include <cerrno>

namespace zemp {

int ErrorNumberOf(unsigned long error) {
  struct Mapping {
    DWORD error;
    int number;
  };
  // A sharing violation is a file that another process holds open without
  // letting others in: the file is busy, not forbidden, so EBUSY (which the
  // DOS services give as access denied, as DOS itself did).
  static constexpr Mapping kTable[] = {
      {ERROR_SUCCESS, 0},
      {ERROR_FILE_NOT_FOUND, ENOENT},
      {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_INVALID_DRIVE, ENOENT},
      {ERROR_INVALID_NAME, ENOENT},
      {ERROR_BAD_PATHNAME, ENOENT},
      {ERROR_BAD_NETPATH, ENOENT},
      {ERROR_BAD_NET_NAME, ENOENT},
      {ERROR_NO_MORE_FILES, ENOENT},
      {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_INVALID_ACCESS, EACCES},
      {ERROR_CURRENT_DIRECTORY, EACCES},
      {ERROR_WRITE_PROTECT, EROFS},
      {ERROR_LOCK_VIOLATION, EACCES},
      {ERROR_NETWORK_ACCESS_DENIED, EACCES},
      {ERROR_SHARING_VIOLATION, EBUSY},
      {ERROR_BUSY, EBUSY},
      {ERROR_FILE_EXISTS, EEXIST},
      {ERROR_ALREADY_EXISTS, EEXIST},
      {ERROR_DIRECTORY, ENOTDIR},
      {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
      {ERROR_NOT_SAME_DEVICE, EXDEV},
      {ERROR_DISK_FULL, ENOSPC},
      {ERROR_HANDLE_DISK_FULL, ENOSPC},
      {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
      {ERROR_BUFFER_OVERFLOW, ENAMETOOLONG},
      {ERROR_MORE_DATA, ENAMETOOLONG},  // a name longer than the call could give
      {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
      {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
      {ERROR_OUTOFMEMORY, ENOMEM},
      {ERROR_INVALID_HANDLE, EBADF},
      {ERROR_INVALID_PARAMETER, EINVAL},
      {ERROR_NOT_A_REPARSE_POINT, EINVAL},
      {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
      {ERROR_NOT_SUPPORTED, ENOTSUP},
      {ERROR_INVALID_FUNCTION, ENOSYS},
      {ERROR_CALL_NOT_IMPLEMENTED, ENOSYS},
      {ERROR_PRIVILEGE_NOT_HELD, EPERM},
      {ERROR_NOT_READY, EIO},
      {ERROR_CRC, EIO},
      {ERROR_BROKEN_PIPE, EPIPE},
      {ERROR_NO_DATA, EPIPE},
      {ERROR_OPERATION_ABORTED, EINTR},
  };
  for (const Mapping& mapping : kTable) {
    if (mapping.error == error) return mapping.number;
  }
  return EIO;
}

int LastErrorNumber() { return ErrorNumberOf(GetLastError()); }

}  // namespace zemp
