// The test folder on the Windows face: made and removed as the face's own
// test folder is, its files written and read through the face itself, so
// that any name the face takes can be set up.
#include "platform/testing/temp_folder.h"

#include <windows.h>

#include <stdexcept>

#include "platform/host_io.h"
#include "platform/windows/windows_host.h"
#include "platform/windows/windows_path.h"
#include "platform/windows/windows_temp_folder.h"

namespace zemp {
namespace {

// Makes the folder `path` and those on its way, below `top` (which stands).
void MakeFolders(Host& host, const std::string& top, const std::string& path) {
  for (size_t slash = path.find('/', top.size() + 1);; slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    int error = host.MakeFolder(folder);
    if (error != 0 && error != EEXIST) throw std::runtime_error("cannot make " + folder);
    if (slash == std::string::npos) return;
  }
}

}  // namespace

TempFolder::TempFolder(const char* base)
    : path_(MakeWindowsTempFolder(base != nullptr ? base : "")) {}

TempFolder::~TempFolder() { RemoveWindowsTree(path_); }

std::string TempFolder::HostPath(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

std::string TempFolder::Write(std::string_view relative, std::string_view bytes) const {
  std::string path = HostPath(relative);
  auto host = NewWindowsHost();
  if (size_t slash = path.rfind('/'); slash > path_.size()) {
    MakeFolders(*host, path_, path.substr(0, slash));
  }
  std::unique_ptr<HostFile> file;
  OpenMode mode;
  mode.write = mode.create = true;
  if (host->Open(path, mode, file) != 0 || file->Truncate(0) != 0 ||
      WriteAll(*file, bytes) != 0) {
    throw std::runtime_error("cannot write " + path);
  }
  return path;
}

std::string TempFolder::MakeFolder(std::string_view relative) const {
  std::string path = HostPath(relative);
  auto host = NewWindowsHost();
  MakeFolders(*host, path_, path);
  return path;
}

std::string TempFolder::Read(std::string_view relative) const {
  std::string bytes;
  if (ReadWhole(*NewWindowsHost(), HostPath(relative), bytes) != 0) bytes.clear();
  return bytes;
}

bool TempFolder::Exists(std::string_view relative) const {
  HostFacts facts;
  return NewWindowsHost()->Facts(HostPath(relative), Links::kDoNotFollow, facts) == 0;
}

void TempFolder::ChangeMode(std::string_view relative, unsigned mode) const {
  SetHostMode(HostPath(relative), mode);
}

const char* HostFaceName() { return "Windows"; }

// A link to a folder is made as one (Windows tells the two kinds apart); a
// process makes one without the privilege in developer mode alone. Wine 8's
// CreateSymbolicLinkW claims success and makes nothing: only what stands
// afterwards tells.
bool MakeHostLink(const std::string& target, const std::string& path) {
  std::wstring wideTarget, widePath;
  if (Win32PathOf(path, widePath) != 0 || !Utf8ToWide(target, wideTarget)) return false;
  for (wchar_t& c : wideTarget) {
    if (c == L'/') c = L'\\';
  }
  std::string full = path.substr(0, path.rfind('/') + 1) + target;
  std::wstring wideFull;
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (Win32PathOf(full, wideFull) == 0) {
    DWORD attributes = GetFileAttributesW(wideFull.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    }
  }
  HostFacts facts;
  return CreateSymbolicLinkW(widePath.c_str(), wideTarget.c_str(), flags) &&
         NewWindowsHost()->Facts(path, Links::kDoNotFollow, facts) == 0 &&
         facts.kind == HostFacts::Kind::kLink;
}

void RemoveHostTree(const std::string& path) {
  HostFacts facts;
  auto host = NewWindowsHost();
  if (host->Facts(path, Links::kDoNotFollow, facts) != 0) return;
  if (facts.kind == HostFacts::Kind::kFolder) {
    RemoveWindowsTree(path);
    return;
  }
  std::wstring wide;
  if (Win32PathOf(path, wide) != 0) return;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  SetFileAttributesW(wide.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  if (facts.kind == HostFacts::Kind::kLink && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    RemoveDirectoryW(wide.c_str());
  } else {
    DeleteFileW(wide.c_str());
  }
}

void SetHostMode(const std::string& path, unsigned mode) {
  std::unique_ptr<HostFile> file;
  if (NewWindowsHost()->Open(path, OpenMode{}, file) != 0 || file->SetMode(mode) != 0) {
    throw std::runtime_error("cannot change the mode of " + path);
  }
}

// Under Wine, Z: is the POSIX root, and /dev/shm a tmpfs there.
const char* SecondFileSystemBase() { return "Z:/dev/shm"; }

// Wine tells the POSIX path of a Windows path (wine_get_unix_file_name), and
// Z: is the POSIX root; Windows itself has none to give here.
std::string OtherHostPathOf(const std::string& folder) {
  using UnixNameOf = char*(CDECL*)(const wchar_t*);
  auto unixNameOf = reinterpret_cast<UnixNameOf>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  std::wstring wide;
  if (unixNameOf == nullptr || !Utf8ToWide(folder, wide)) return {};
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  char* name = unixNameOf(wide.c_str());
  if (name == nullptr) return {};
  std::string path = std::string("Z:") + name;
  HeapFree(GetProcessHeap(), 0, name);
  // Wine names C: by the prefix's link dosdevices/c:, which leads to its
  // folder drive_c; a name with a ":" past the drive names nothing here.
  const std::string link = "/dosdevices/c:/";
  if (size_t at = path.find(link); at != std::string::npos) path.replace(at, link.size(), "/drive_c/");
  if (path.find(':', 2) != std::string::npos || path == "Z:" + folder) return {};
  return path;
}

}  // namespace zemp
