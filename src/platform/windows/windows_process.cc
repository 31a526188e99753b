// The Windows face of the process facts (platform/host_process.h).
#include <windows.h>

#include <bit>
#include <cstring>
#include <string>

#include "platform/host_process.h"
#include "platform/windows/windows_error.h"

namespace zemp {

bool WorkingFolder(std::string& folder, std::string& reason) {
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(wide.size()), wide.data());
    if (length == 0) {
      reason = std::strerror(LastErrorNumber());
      return false;
    }
    if (length < wide.size()) {
      wide.resize(length);
      break;
    }
    wide.resize(length);  // the size it needs, its NUL counted
  }
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                 0, nullptr, nullptr);
  folder.assign(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), folder.data(), size,
                      nullptr, nullptr);
  for (char& c : folder) {
    if (c == '\\') c = '/';
  }
  // "C:/" keeps its slash; any other folder is named without one at the end.
  if (folder.size() > 3 && folder.back() == '/') folder.pop_back();
  return true;
}

bool StandardErrorIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// A write to a pipe whose reader has gone fails (ERROR_NO_DATA) on Windows:
// no signal ends the program.
void IgnoreBrokenPipes() {}

unsigned UsableCpus() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  int count = std::popcount(static_cast<unsigned long long>(process));
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

bool HostPathsHaveDriveLetters() { return true; }

}  // namespace zemp
