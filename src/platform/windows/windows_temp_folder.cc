#include "platform/windows/windows_temp_folder.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/windows/windows_host.h"
#include "platform/windows/windows_path.h"

namespace zemp {

WindowsTempFolder::WindowsTempFolder(const std::string& base) {
  static std::atomic<unsigned> made{0};
  std::string parent = base;
  if (parent.empty()) {
    wchar_t temp[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) throw std::runtime_error("no temporary folder");
    parent = HostPathOf(std::wstring_view(temp, length));
  }
  if (parent.ends_with('/')) parent.pop_back();
  auto host = NewWindowsHost();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = parent + "/zemp-windows-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(made++) + "-" + std::to_string(GetTickCount64() % 1000000);
    int error = host->MakeFolder(path);
    if (error == EEXIST) continue;
    if (error != 0) throw std::runtime_error("cannot make a folder in " + parent);
    if (host->RealPath(path, path_) != 0) throw std::runtime_error("no real path of " + path);
    return;
  }
  throw std::runtime_error("no free name in " + parent);
}

WindowsTempFolder::~WindowsTempFolder() {
  std::wstring wide;
  if (Win32PathOf(path_, wide) != 0) return;
  std::error_code ignored;
  // A read-only file is not removed until its attribute goes.
  for (auto it = std::filesystem::recursive_directory_iterator(wide, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(wide, ignored);
}

bool RunsUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace zemp
