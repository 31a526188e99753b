#include "platform/testing/scratch_host.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/host_io.h"
#include "platform/native_host.h"

namespace zemp {
namespace {

namespace fs = std::filesystem;

constexpr char kMemoryFolder[] = "/scratch";

}  // namespace

ScratchHost::ScratchHost(Face face) : face_(face) {
  if (face == Face::kHost) {
    folder_ = std::make_unique<TempFolder>();
    host_ = NewHost();
    path_ = folder_->path();
    return;
  }
  auto memory = std::make_unique<MemoryHost>();
  memory->AddFolder(kMemoryFolder);
  memory_ = memory.get();
  host_ = std::move(memory);
  path_ = kMemoryFolder;
}

bool ScratchHost::MakeSecondDevice() {
  if (memory_) {
    memory_->MakeDevice(HostPath(kSecondDevice));
    return true;
  }
  // A tmpfs at /dev/shm, where the host has one apart from the test's own.
  HostFacts here, shm;
  if (host_->Facts(path_, Links::kFollow, here) != 0 ||
      host_->Facts("/dev/shm", Links::kFollow, shm) != 0 || here.device == shm.device) {
    return false;
  }
  second_ = std::make_unique<TempFolder>("/dev/shm");
  return true;
}

std::string ScratchHost::HostPath(std::string_view relative) const {
  const std::string_view second = kSecondDevice;
  if (second_ && relative.substr(0, second.size()) == second &&
      (relative.size() == second.size() || relative[second.size()] == '/')) {
    relative.remove_prefix(std::min(relative.size(), second.size() + 1));
    return relative.empty() ? second_->path() : second_->HostPath(relative);
  }
  return path_ + "/" + std::string(relative);
}

std::string ScratchHost::Write(std::string_view relative, std::string_view bytes) {
  const std::string path = HostPath(relative);
  if (memory_) {
    // A file that is there is written over, staying the same file, as on
    // POSIX; anything else is replaced by a new file.
    std::optional<HostFacts> facts = memory_->FactsOf(path);
    std::unique_ptr<HostFile> file;
    if (facts && facts->kind == HostFacts::Kind::kFile &&
        memory_->Open(path, OpenMode{.write = true}, file) == 0 && file->Truncate(0) == 0 &&
        WriteAll(*file, bytes) == 0) {
      return path;
    }
    memory_->AddFile(path, bytes);
  } else {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return path;
}

void ScratchHost::WriteInto(std::string_view relative, int64_t offset, std::string_view bytes) {
  const std::string path = HostPath(relative);
  std::unique_ptr<HostFile> file;
  if (host_->Open(path, OpenMode{.write = true}, file) != 0) {
    throw std::runtime_error("cannot open " + path);
  }
  std::string skipped(static_cast<size_t>(offset), '\0');
  size_t got = 0, written = 0;
  if ((offset > 0 && (file->Read(skipped.data(), skipped.size(), got) != 0 ||
                      got != skipped.size())) ||
      file->Write(bytes, written) != 0 || written != bytes.size()) {
    throw std::runtime_error("cannot write into " + path);
  }
}

std::string ScratchHost::MakeFolder(std::string_view relative) {
  const std::string path = HostPath(relative);
  if (memory_) {
    memory_->AddFolder(path);
  } else {
    fs::create_directories(path);
  }
  return path;
}

void ScratchHost::Link(std::string_view relative, const std::string& target) {
  if (memory_) {
    memory_->AddLink(HostPath(relative), target);
  } else {
    fs::create_symlink(target, HostPath(relative));
  }
}

void ScratchHost::UntilChanged(const std::string& path, const std::function<void()>& change) {
  HostFacts before, after;
  if (host_->Facts(path, Links::kDoNotFollow, before) != 0) {
    throw std::runtime_error("no facts of " + path);
  }
  do {
    change();
    if (host_->Facts(path, Links::kDoNotFollow, after) != 0) {
      throw std::runtime_error("no facts of " + path);
    }
  } while (after.changed == before.changed);
}

void ScratchHost::SetMode(std::string_view relative, uint32_t mode) {
  const std::string path = HostPath(relative);
  UntilChanged(path, [&] {
    if (memory_) {
      memory_->SetMode(path, mode);
    } else {
      fs::permissions(path, static_cast<fs::perms>(mode), fs::perm_options::replace);
    }
  });
}

void ScratchHost::SetModified(std::string_view relative, int64_t modified) {
  const std::string path = HostPath(relative);
  UntilChanged(path, [&] {
    if (memory_) {
      memory_->SetModified(path, modified);
      return;
    }
    std::unique_ptr<HostFile> file;
    if (host_->Open(path, OpenMode{.write = true}, file) != 0 || file->SetModified(modified) != 0) {
      throw std::runtime_error("cannot set the time of " + path);
    }
  });
}

std::string ScratchHost::Read(std::string_view relative) const {
  if (memory_) return memory_->Bytes(HostPath(relative));
  std::ifstream in(HostPath(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ScratchHost::Exists(std::string_view relative) const {
  if (memory_) return memory_->Exists(HostPath(relative));
  std::error_code error;
  return fs::symlink_status(HostPath(relative), error).type() != fs::file_type::not_found;
}

HostFacts ScratchHost::FactsOf(std::string_view relative) {
  HostFacts facts;
  if (host_->Facts(HostPath(relative), Links::kDoNotFollow, facts) != 0) return HostFacts{};
  return facts;
}

void ScratchHost::Remove(std::string_view relative) {
  if (memory_) {
    memory_->RemoveEntry(HostPath(relative));
  } else {
    fs::remove_all(HostPath(relative));
  }
}

std::vector<std::string> ScratchHost::Names(std::string_view relative) const {
  const std::string folder = relative.empty() ? path_ : HostPath(relative);
  if (memory_) return memory_->Names(folder);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zemp
