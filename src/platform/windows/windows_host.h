// The Windows face of the host seam, on the Win32 wide-character calls.
// Host paths are "C:/LIB/GAMES/X.ZIP" (a drive or "//server/share", then
// "/"s), in UTF-8; see windows_path.h. What Windows has no word for comes
// as the seam's nearest: owner and group 0, the mode 0666 for a file (0444
// with the read-only attribute) and 0777 for a folder, the volume serial
// number as the device and the file index as the inode.
#pragma once

#include <memory>

#include "platform/host.h"

namespace zemp {

std::unique_ptr<Host> NewWindowsHost();

}  // namespace zemp
