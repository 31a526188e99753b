#include "platform/windows/windows_temp_folder.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>

#include "platform/windows/windows_host.h"
#include "platform/windows/windows_path.h"

namespace zemp {

namespace {

// Removes the folder `path` (a \\?\ path, so that no length limit applies)
// with everything in it; a link goes, its target stays.
void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                 nullptr, 0);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      // Following these would walk the same folder again or climb into its parent.
      if (name == L"." || name == L"..") continue;
      std::wstring entry = path + L"\\" + name;
      // Windows refuses to delete a read-only entry, so the attribute goes first.
      SetFileAttributesW(entry.c_str(), found.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(entry.c_str());
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link to a folder is removed as an entry; walking into it would empty its target.
        RemoveDirectoryW(entry.c_str());
      } else {
        RemoveTree(entry);
      }
    } while (FindNextFileW(find, &found));
    // An open search keeps the folder in use, so it ends before the folder is removed.
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

}  // namespace

std::string MakeWindowsTempFolder(const std::string& base) {
  // Tells apart the folders of one process, also when several threads make them.
  static std::atomic<unsigned> made{0};
  std::string parent = base;
  if (parent.empty()) {
    wchar_t temp[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) throw std::runtime_error("no temporary folder");
    parent = HostPathOf(std::wstring_view(temp, length));
  }
  // GetTempPathW ends its answer with a separator: "C:\T\" came as "C:/T/" and becomes "C:/T".
  if (parent.ends_with('/')) parent.pop_back();
  auto host = NewWindowsHost();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = parent + "/zemp-windows-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(made++) + "-" + std::to_string(GetTickCount64() % 1000000);
    int error = host->MakeFolder(path);
    // The next attempt draws a new number from `made`, and so another name.
    if (error == EEXIST) continue;
    if (error != 0) throw std::runtime_error("cannot make a folder in " + parent);
    std::string real;
    if (host->RealPath(path, real) != 0) throw std::runtime_error("no real path of " + path);
    return real;
  }
  throw std::runtime_error("no free name in " + parent);
}

void RemoveWindowsTree(const std::string& path) {
  std::wstring wide;
  if (Win32PathOf(path, wide) == 0) RemoveTree(wide);
}

WindowsTempFolder::WindowsTempFolder(const std::string& base)
    : path_(MakeWindowsTempFolder(base)) {}

WindowsTempFolder::~WindowsTempFolder() { RemoveWindowsTree(path_); }

bool RunsUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace zemp
