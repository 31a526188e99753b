// The test folder on the Windows face: made and removed as the face's own
// test folder is, its files written and read through the face itself, so
// that any name the face takes can be set up.
#include "platform/testing/temp_folder.h"

#include <stdexcept>

#include "platform/host_io.h"
#include "platform/windows/windows_host.h"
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
  std::string path = HostPath(relative);
  std::unique_ptr<HostFile> file;
  OpenMode open;
  if (NewWindowsHost()->Open(path, open, file) != 0 || file->SetMode(mode) != 0) {
    throw std::runtime_error("cannot change the mode of " + path);
  }
}

const char* HostFaceName() { return "Windows"; }

}  // namespace zemp
