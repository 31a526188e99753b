/*
 * Gives a test one set of file operations over either a real temp folder or an in-memory host. The
 * constructor picks the face, and from then on a non-null memory_ selects the in-memory branch.
 * Paths pass through HostPath, which sends the second device's subtree to another temp folder once
 * MakeSecondDevice has proved one on the host's face. Link and case support are probed once and
 * shared by all objects in the process, while the second device is proved for each object.
 */
#include "platform/testing/scratch_host.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>

#include "platform/host_io.h"
#include "platform/native_host.h"

namespace zemp {
namespace {

constexpr char kMemoryFolder[] = "/scratch";

// Makes the folder `path` and those on its way that are missing.
void MakeFolders(Host& host, const std::string& path) {
  // The search starts at 1 to pass a leading slash: "/tmp/a/b" is tried as "/tmp", "/tmp/a", then
  // "/tmp/a/b", where no slash is left and the loop returns.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    HostFacts facts;
    // A bare drive such as "C:" and a piece ending in a slash are not folders to make, so they are
    // passed over.
    if (!folder.empty() && folder.back() != ':' && folder.back() != '/' &&
        host.Facts(folder, Links::kFollow, facts) != 0) {
      int error = host.MakeFolder(folder);
      // EEXIST is accepted because the folder may appear between the Facts call and this one.
      if (error != 0 && error != EEXIST) throw std::runtime_error("cannot make " + folder);
    }
    if (slash == std::string::npos) return;
  }
}

// What the host's own face holds, tried once for the whole run.
std::optional<bool> hostLinks, hostCaseTwins;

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
  // The typed pointer is taken before the move. host_ owns the object, so memory_ is valid just as
  // long as host_ is.
  memory_ = memory.get();
  host_ = std::move(memory);
  path_ = kMemoryFolder;
}

bool ScratchHost::CanLink() {
  if (memory_) return true;
  if (!hostLinks) {
    const std::string probe = path_ + "/.zemp-link-probe";
    // The target need not exist: the probe asks if a link can be made, not if it leads anywhere.
    hostLinks = MakeHostLink("nowhere", probe);
    RemoveHostTree(probe);
  }
  return *hostLinks;
}

bool ScratchHost::HoldsCaseTwins() {
  if (memory_) return true;
  if (!hostCaseTwins) {
    const std::string probe = path_ + "/.zemp-case-probe";
    MakeFolders(*host_, probe);
    OpenMode create{.write = true, .create = true, .exclusive = true};
    std::unique_ptr<HostFile> file;
    // Exclusive creation makes the second Open fail where "A" names the file "a". Counting two
    // names also catches a host that reports success without keeping both.
    hostCaseTwins = host_->Open(probe + "/a", create, file) == 0 &&
                    host_->Open(probe + "/A", create, file) == 0 &&
                    Names(".zemp-case-probe").size() == 2;
    // The file is closed first, since an open file can block its folder's removal on Windows.
    file.reset();
    RemoveHostTree(probe);
  }
  return *hostCaseTwins;
}

bool ScratchHost::MakeSecondDevice() {
  if (memory_) {
    memory_->MakeDevice(HostPath(kSecondDevice));
    return true;
  }
  // A folder there is on another file system when a file cannot be renamed
  // into it (EXDEV).
  try {
    // The folder must be set before the probe below, which needs a path on each side. A missing
    // base makes the constructor throw, which here just means there is no second device.
    second_ = std::make_unique<TempFolder>(SecondFileSystemBase());
  } catch (const std::runtime_error&) {
    return false;
  }
  const std::string probe = Write(".zemp-device-probe");
  const std::string moved = second_->HostPath(".zemp-device-probe");
  const int error = host_->Rename(probe, moved);
  // Both names are removed because the rename's result decides which of them holds the file.
  host_->Remove(probe);
  host_->Remove(moved);
  // Any result but EXDEV, success included, drops the folder, and HostPath goes back to plain
  // joining.
  if (error != EXDEV) second_.reset();
  return second_ != nullptr;
}

std::string ScratchHost::HostPath(std::string_view relative) const {
  const std::string_view second = kSecondDevice;
  // The prefix must be a whole path component: "other" and "other/x" match, "others/x" does not.
  if (second_ && relative.substr(0, second.size()) == second &&
      (relative.size() == second.size() || relative[second.size()] == '/')) {
    // For "other/x" six characters go and "x" is left. For "other" alone the minimum limits the
    // cut to five, and the empty rest gives the second folder itself.
    relative.remove_prefix(std::min(relative.size(), second.size() + 1));
    return relative.empty() ? second_->path() : second_->HostPath(relative);
  }
  return path_ + "/" + std::string(relative);
}

std::string ScratchHost::Write(std::string_view relative, std::string_view bytes) {
  const std::string path = HostPath(relative);
  if (memory_) {
    // A file that is there is written over, staying the same file, as on
    // the host; anything else is replaced by a new file.
    std::optional<HostFacts> facts = memory_->FactsOf(path);
    std::unique_ptr<HostFile> file;
    // When any of these steps fails, control falls through to AddFile below.
    if (facts && facts->kind == HostFacts::Kind::kFile &&
        memory_->Open(path, OpenMode{.write = true}, file) == 0 && file->Truncate(0) == 0 &&
        WriteAll(*file, bytes) == 0) {
      return path;
    }
    memory_->AddFile(path, bytes);
    return path;
  }
  MakeFolders(*host_, path.substr(0, path.rfind('/')));
  std::unique_ptr<HostFile> file;
  // Opening without exclusive keeps a file that is there, so Truncate must clear it: otherwise a
  // shorter text would leave the old tail behind.
  if (host_->Open(path, OpenMode{.write = true, .create = true}, file) != 0 ||
      file->Truncate(0) != 0 || WriteAll(*file, bytes) != 0) {
    throw std::runtime_error("cannot write " + path);
  }
  return path;
}

void ScratchHost::WriteInto(std::string_view relative, int64_t offset, std::string_view bytes) {
  const std::string path = HostPath(relative);
  std::unique_ptr<HostFile> file;
  if (host_->Open(path, OpenMode{.write = true}, file) != 0) {
    throw std::runtime_error("cannot open " + path);
  }
  // Reading `offset` bytes moves the file's position to where the write begins. The offset must
  // not be negative, and one past the end throws: offset 10 in a 4-byte file reads too little.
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
    MakeFolders(*host_, path);
  }
  return path;
}

void ScratchHost::Link(std::string_view relative, const std::string& target) {
  if (memory_) {
    memory_->AddLink(HostPath(relative), target);
  } else if (!MakeHostLink(target, HostPath(relative))) {
    // This failure is not fatal, so the test runs on without the link.
    ADD_FAILURE() << "no link made at " << HostPath(relative) << ": " << kNoLinks;
  }
}

void ScratchHost::UntilChanged(const std::string& path, const std::function<void()>& change) {
  HostFacts before, after;
  if (host_->Facts(path, Links::kDoNotFollow, before) != 0) {
    throw std::runtime_error("no facts of " + path);
  }
  // The change runs at least once and perhaps many times, so it must be harmless to repeat.
  // `before` stays the first reading throughout.
  do {
    change();
    if (host_->Facts(path, Links::kDoNotFollow, after) != 0) {
      throw std::runtime_error("no facts of " + path);
    }
  } while (after.changed == before.changed);
}

void ScratchHost::SetMode(std::string_view relative, uint32_t mode) {
  const std::string path = HostPath(relative);
  if (memory_) {
    UntilChanged(path, [&] { memory_->SetMode(path, mode); });
    return;
  }
  // Bits that the host does not keep (Windows keeps the read-only
  // attribute alone) change nothing there, not even the change time.
  HostFacts before, after;
  if (host_->Facts(path, Links::kFollow, before) != 0) throw std::runtime_error("no facts of " + path);
  for (;;) {
    SetHostMode(path, mode);
    if (host_->Facts(path, Links::kFollow, after) != 0) throw std::runtime_error("no facts of " + path);
    // An unchanged mode also ends the loop, or a host that ignores the bits would keep it going
    // forever. A new mode with an old change time goes round again.
    if (after.changed != before.changed || after.mode == before.mode) return;
  }
}

void ScratchHost::SetModified(std::string_view relative, int64_t modified) {
  const std::string path = HostPath(relative);
  // Each retry on the host's face opens the file anew and closes it before the facts are read
  // again.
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
  std::string bytes;
  // A failed read gives an empty string, even if some bytes had arrived.
  if (ReadWhole(*host_, HostPath(relative), bytes) != 0) bytes.clear();
  return bytes;
}

bool ScratchHost::Exists(std::string_view relative) const {
  if (memory_) return memory_->Exists(HostPath(relative));
  HostFacts facts;
  return host_->Facts(HostPath(relative), Links::kDoNotFollow, facts) == 0;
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
    RemoveHostTree(HostPath(relative));
  }
}

std::vector<std::string> ScratchHost::Names(std::string_view relative) const {
  // HostPath of an empty name would end in a slash, so the root is used directly.
  const std::string folder = relative.empty() ? path_ : HostPath(relative);
  if (memory_) return memory_->Names(folder);
  std::vector<std::string> names;
  std::unique_ptr<HostFolder> open;
  if (host_->OpenFolder(folder, open) != 0 ||
      open->List([&](std::string_view name, ListedType) { names.emplace_back(name); }) != 0) {
    throw std::runtime_error("cannot list " + folder);
  }
  // A host may list in any order, and sorting lets tests compare the names directly.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zemp
