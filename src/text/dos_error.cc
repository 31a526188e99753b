#include "text/dos_error.h"

#include <cerrno>

namespace zemp {

uint16_t DosErrorCode(int error) {
  switch (error) {
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    case EEXIST:
      return dos_error::kAccessDenied;
    default:  // EIO, ENXIO, ENODEV, ENOMEDIUM, ESTALE and the like
      return dos_error::kDeviceFault;
  }
}

}  // namespace zemp
