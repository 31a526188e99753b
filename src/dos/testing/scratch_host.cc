/*
 * Gives a test one set of file operations that run either on a real temporary folder or on an
 * in-memory host. The constructor picks the side once, and each later call branches on whether
 * folder_ is set. When it is null, memory_ points to the object that host_ owns, and relative
 * names are placed under kMemoryFolder.
 */
#include "dos/testing/scratch_host.h"

#include <algorithm>
#include <filesystem>

#include "platform/native_host.h"

namespace zemp {
namespace {

constexpr char kMemoryFolder[] = "/scratch";

}  // namespace

ScratchHost::ScratchHost(Face face) {
  if (face == Face::kHost) {
    folder_ = std::make_unique<TempFolder>();
    host_ = NewHost();
    return;
  }
  auto memory = std::make_unique<MemoryHost>();
  memory->AddFolder(kMemoryFolder);
  // Taken before the move: from then on host_ owns the object, and memory_ only borrows it, still
  // typed as MemoryHost.
  memory_ = memory.get();
  host_ = std::move(memory);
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

std::vector<std::string> ScratchHost::Names() const {
  if (!folder_) return memory_->Names(kMemoryFolder);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_->path())) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives entries in no specified order, so sort them.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zemp
