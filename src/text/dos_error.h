// The DOS error codes the services give, and the code for a system error.
#pragma once

#include <cstdint>

namespace zemp {

namespace dos_error {
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidDrive = 15;
inline constexpr uint16_t kNoMoreFiles = 18;
inline constexpr uint16_t kDeviceFault = 21;
// Not a DOS code: the file under the name is no longer the one that was
// shown (another file stands there now, or it was written to since).
inline constexpr uint16_t kNotAsShown = 0x100;
}  // namespace dos_error

// The DOS error code for a system error number: 2 file not found, 3 path
// not found, 5 access denied, 21 device fault for EIO and every other fault.
uint16_t DosErrorCode(int error);

}  // namespace zemp
