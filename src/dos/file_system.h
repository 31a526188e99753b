// The file-system services the program relies on. Names are DOS paths; the
// face behind this interface resolves them. Callers tell only zero from
// non-zero in the codes; a device fault is a code, never a question.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dos/find_buffer.h"
#include "dos/text_file.h"

namespace zemp {

// DOS error codes the services give.
namespace dos_error {
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidDrive = 15;
inline constexpr uint16_t kNoMoreFiles = 18;
inline constexpr uint16_t kDeviceFault = 21;
}  // namespace dos_error

// How a text file is opened for reading: the system's default mode, or
// deny-none so that other programs may keep reading and writing it.
enum class ShareMode { kCompatibility, kDenyNone };

// A file opened for appending lines (the kill log).
class AppendFile {
 public:
  virtual ~AppendFile() = default;
  // Writes text and CR LF and makes them durable before returning. Throws
  // FileFailure when the write or the flush fails.
  virtual void WriteLine(std::string_view text) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when the file can be opened for reading; false for an empty name, a
  // folder, or a missing or unreadable file.
  virtual bool FileExists(std::string_view name) = 0;

  // Deletes exactly the named file. 0 when it was deleted, else the DOS code
  // (2 missing, 3 no such folder, 5 read-only, a folder, or a file open for
  // appending). 2 for an empty name.
  virtual uint16_t KillFile(std::string_view name) = 0;

  // Looks the name up; its last component may hold the wildcards ? and *.
  // Attribute 0 finds ordinary files only. 0 when an entry was found, its
  // facts now in `buffer`; else the DOS code (2 for an empty name).
  virtual uint16_t FindFirst(FindBuffer& buffer, std::string_view name,
                             uint16_t attribute) = 0;

  // Opens a text file for reading. nullptr when it cannot be opened, with the
  // system's reason in `reason`.
  virtual std::unique_ptr<TextFile> OpenTextFile(std::string_view name, ShareMode mode,
                                                 std::string& reason) = 0;

  // Opens a file for appending, creating it when missing. Writing starts at
  // the end, or at the first Ctrl-Z among the last 128 bytes. nullptr when it
  // can be neither opened nor created, or is read-only, with the reason in
  // `reason`.
  virtual std::unique_ptr<AppendFile> OpenAppendFile(std::string_view name,
                                                     std::string& reason) = 0;
};

}  // namespace zemp
