#include "platform/testing/scratch_host.h"

#include <algorithm>
#include <filesystem>

#include "platform/posix/posix_host.h"

namespace zemp {
namespace {

constexpr char kMemoryFolder[] = "/scratch";

}  // namespace

ScratchHost::ScratchHost(Face face) {
  if (face == Face::kPosix) {
    folder_ = std::make_unique<TempFolder>();
    host_ = NewPosixHost();
    path_ = folder_->path();
    return;
  }
  auto memory = std::make_unique<MemoryHost>();
  memory->AddFolder(kMemoryFolder);
  memory_ = memory.get();
  host_ = std::move(memory);
  path_ = kMemoryFolder;
}

std::string ScratchHost::HostPath(std::string_view relative) const {
  if (folder_) return folder_->HostPath(relative);
  return std::string(kMemoryFolder) + "/" + std::string(relative);
}

std::string ScratchHost::Write(std::string_view relative, std::string_view bytes) {
  if (folder_) return folder_->Write(relative, bytes);
  memory_->AddFile(HostPath(relative), bytes);
  return HostPath(relative);
}

std::string ScratchHost::MakeFolder(std::string_view relative) {
  if (folder_) return folder_->MakeFolder(relative);
  memory_->AddFolder(HostPath(relative));
  return HostPath(relative);
}

void ScratchHost::Link(std::string_view relative, const std::string& target) {
  if (folder_) {
    std::filesystem::create_symlink(target, HostPath(relative));
  } else {
    memory_->AddLink(HostPath(relative), target);
  }
}

std::string ScratchHost::Read(std::string_view relative) const {
  return folder_ ? folder_->Read(relative) : memory_->Bytes(HostPath(relative));
}

bool ScratchHost::Exists(std::string_view relative) const {
  if (!folder_) return memory_->Exists(HostPath(relative));
  std::error_code error;
  return std::filesystem::symlink_status(HostPath(relative), error).type() !=
         std::filesystem::file_type::not_found;
}

void ScratchHost::Remove(std::string_view relative) {
  if (folder_) {
    std::filesystem::remove_all(HostPath(relative));
  } else {
    memory_->RemoveEntry(HostPath(relative));
  }
}

std::vector<std::string> ScratchHost::Names(std::string_view relative) const {
  std::string folder = relative.empty() ? path_ : HostPath(relative);
  if (!folder_) return memory_->Names(folder);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zemp
