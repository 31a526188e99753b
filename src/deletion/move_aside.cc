#include "deletion/move_aside.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/host_io.h"
#include "platform/stop_signal.h"
#include "text/dos_path.h"
#include "text/host_path.h"
#include "text/text.h"

namespace zemp {
namespace {

constexpr size_t kCopyBlock = 1024 * 1024;
constexpr int kMaxSiblings = 100000;

std::string FolderOf(const std::string& path) {
  if (IsAbsoluteHostPath(path)) return std::string(HostParent(path));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Sibling(const std::string& target, int number) {
  return number == 0 ? target : target + ".~" + std::to_string(number) + "~";
}

constexpr std::string_view kPartMark = ".zemp-";
constexpr std::string_view kPartSuffix = ".part";

// The hidden name a copy is made under beside `target` until it is whole.
std::string PartName(Host& host, const std::string& target) {
  return FolderOf(target) + "/." + NameOf(target) + std::string(kPartMark) +
         std::to_string(host.ProcessId()) + std::string(kPartSuffix);
}

// The process that made the partial copy `name`, or 0 when it is none.
uint64_t PartOwner(std::string_view name) {
  if (name.size() < 2 || name[0] != '.' || !name.ends_with(kPartSuffix)) return 0;
  name.remove_suffix(kPartSuffix.size());
  size_t mark = name.rfind(kPartMark);
  if (mark == std::string_view::npos || mark == 0) return 0;
  std::string_view digits = name.substr(mark + kPartMark.size());
  if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return 0;
  }
  return std::stoull(std::string(digits));
}

// The number of `entryName` as a copy of `name` (0 for the name itself, N
// for NAME.~N~), in any letter case; -1 when it is no copy of it.
int CopyNumber(std::string_view entryName, std::string_view name) {
  if (entryName.size() < name.size() ||
      UpperCased(entryName.substr(0, name.size())) != UpperCased(name)) {
    return -1;
  }
  std::string_view rest = entryName.substr(name.size());
  if (rest.empty()) return 0;
  if (rest.size() <= 3 || rest.substr(0, 2) != ".~" || rest.back() != '~' || rest[2] == '0') {
    return -1;
  }
  std::string digits(rest.substr(2, rest.size() - 3));
  if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  long value = std::strtol(digits.c_str(), nullptr, 10);
  return value <= kMaxSiblings ? static_cast<int>(value) : -1;
}

// Copies every byte; 0, kStoppedWhileCopied when a stop signal is pending
// after a block, or the error number of the read or write that failed.
int CopyAll(HostFile& from, HostFile& to, const MoveChecks& checks) {
  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  for (;;) {
    if (PendingStopSignal() != 0) return kStoppedWhileCopied;
    size_t got = 0;
    if (int error = ReadFull(from, block.get(), kCopyBlock, got)) return error;
    if (got == 0) return 0;
    // WriteAll gives EINTR only when a stop signal ended the writing.
    int error = WriteAll(to, {block.get(), got});
    if (error == EINTR) return kStoppedWhileCopied;
    if (error != 0) return error;
    if (checks.afterBlock) checks.afterBlock();
  }
}

// Gives the copy the source's owner, group, mode and modification time.
// Who may not give a file away (no root) keeps it, but then the copy loses
// the set-user-id, set-group-id and sticky bits: a copy that another user's
// program became, say, would run as its mover. 0 or the error number.
int KeepFacts(HostFile& copy, const HostFacts& facts) {
  uint32_t mode = facts.mode & 07777;
  if (copy.SetOwner(facts.owner, facts.group) != 0) mode &= ~uint32_t{07000};
  // The mode goes after the owner, since a change of owner clears the
  // set-id bits.
  if (int error = copy.SetMode(mode)) return error;
  if (int error = copy.SetModified(facts.modified)) return error;
  return copy.Sync();
}

// A call of a copy that a stop signal interrupted (the seam gives EINTR
// only while one is pending), before the copy took its name: the copy is
// given up for the stop, as between blocks.
int StoppedIfInterrupted(int error) { return error == EINTR ? kStoppedWhileCopied : error; }

// The copy across file systems: see MoveWhole.
int CopyThenRemove(Host& host, const std::string& source, const std::string& target,
                   int firstNumber, WhenTaken whenTaken, std::string& placed,
                   const MoveChecks& checks) {
  OpenMode reading;
  reading.followLink = false;
  reading.noWait = true;
  std::unique_ptr<HostFile> in;
  if (int error = host.Open(source, reading, in)) {
    return error == ELOOP ? EXDEV : StoppedIfInterrupted(error);
  }
  HostFacts facts;
  if (int error = in->Facts(facts)) return StoppedIfInterrupted(error);
  if (facts.kind != HostFacts::Kind::kFile) return EXDEV;
  FileIdentity copied = IdentityOf(facts);
  if (checks.shown != nullptr && copied != *checks.shown) return kChangedWhileCopied;

  std::string temporary = PartName(host, target);
  OpenMode writing;
  writing.write = true;
  writing.create = true;
  writing.exclusive = true;
  writing.createMode = 0600;
  std::unique_ptr<HostFile> out;
  if (int error = host.Open(temporary, writing, out)) return StoppedIfInterrupted(error);
  int error = CopyAll(*in, *out, checks);
  if (error == 0) error = StoppedIfInterrupted(KeepFacts(*out, facts));
  out.reset();
  for (int number = firstNumber; error == 0; ++number) {
    placed = Sibling(target, number);
    error = host.Rename(temporary, placed);
    if (error != EEXIST || whenTaken == WhenTaken::kRefuse) break;
    if (number == kMaxSiblings) break;
    error = 0;
  }
  if (error != 0) {
    host.Remove(temporary);
    return error;
  }
  SyncFolderOf(host, placed);

  // The source goes only when it is still the file that was copied, as it
  // was copied: a write into it meanwhile would be lost with it. If it
  // cannot go, neither does the copy.
  HostFacts after;
  HostFacts now;
  error = in->Facts(after);
  if (error == 0) error = host.Facts(source, Links::kDoNotFollow, now);
  if (error == 0 && (IdentityOf(after) != copied || now.device != facts.device ||
                     now.inode != facts.inode)) {
    error = kChangedWhileCopied;
  }
  if (error == 0) error = host.Remove(source);
  if (error != 0) {
    host.Remove(placed);
    SyncFolderOf(host, placed);
    return error;
  }
  SyncFolderOf(host, source);
  return 0;
}

int MoveFrom(Host& host, const std::string& source, const std::string& target, int firstNumber,
             WhenTaken whenTaken, std::string& placed, const MoveChecks& checks) {
  for (int number = firstNumber; number <= kMaxSiblings; ++number) {
    placed = Sibling(target, number);
    int error = host.Rename(source, placed);
    if (error == 0) {
      SyncFolderOf(host, placed);
      SyncFolderOf(host, source);
      return 0;
    }
    if (error == EXDEV) {
      return CopyThenRemove(host, source, target, number, whenTaken, placed, checks);
    }
    if (error != EEXIST || whenTaken == WhenTaken::kRefuse) return error;
  }
  return EEXIST;
}

// The highest number among the copies of `name` in `folder` in any letter
// case (0 for the name itself), or -1 when there is none. Only a file or a
// link is a copy; a folder of that name is not.
int HighestCopy(Host& host, const std::string& folder, std::string_view name,
                std::string* entry) {
  std::unique_ptr<HostFolder> listing;
  if (host.OpenFolder(folder, listing) != 0) return -1;
  std::vector<std::pair<std::string, int>> copies;  // in the listing's order
  listing->List([&](std::string_view found, ListedType) {
    int number = CopyNumber(found, name);
    if (number >= 0) copies.emplace_back(found, number);
  });
  int highest = -1;
  for (const auto& [found, number] : copies) {
    HostFacts facts;
    if (number > highest && listing->FactsOf(found, Links::kDoNotFollow, facts) == 0 &&
        facts.kind != HostFacts::Kind::kFolder) {
      highest = number;
      if (entry != nullptr) *entry = found;
    }
  }
  return highest;
}

// Makes `folder` and the folders above it; 0 or the error number.
int MakeFolders(Host& host, const std::string& folder) {
  HostFacts facts;
  int error = host.Facts(folder, Links::kFollow, facts);
  if (error == 0) return facts.kind == HostFacts::Kind::kFolder ? 0 : ENOTDIR;
  if (error != ENOENT) return error;
  std::string parent = FolderOf(folder);
  if (parent != folder) {
    if (int made = MakeFolders(host, parent)) return made;
  }
  error = host.MakeFolder(folder);
  return error == EEXIST ? 0 : error;
}

// Removes the partial copies of runs that are gone in `folder` and in the
// folders below it, as RemoveStaleParts promises; a folder that cannot be
// listed is passed over. Links to folders are not followed.
void RemoveStalePartsIn(Host& host, const std::string& folder, std::vector<std::string>& removed) {
  std::unique_ptr<HostFolder> listing;
  if (host.OpenFolder(folder, listing) != 0) return;
  std::vector<std::pair<std::string, ListedType>> entries;
  listing->List([&](std::string_view name, ListedType type) { entries.emplace_back(name, type); });
  std::vector<std::string> folders;
  for (auto& [name, type] : entries) {
    if (type == ListedType::kUnknown) {
      HostFacts facts;
      if (listing->FactsOf(name, Links::kDoNotFollow, facts) != 0) continue;
      type = facts.kind == HostFacts::Kind::kFile     ? ListedType::kFile
             : facts.kind == HostFacts::Kind::kFolder ? ListedType::kFolder
                                                      : ListedType::kOther;
    }
    std::string path = folder + "/" + name;
    if (type == ListedType::kFolder) {
      folders.push_back(path);
      continue;
    }
    uint64_t owner = PartOwner(name);
    if (type != ListedType::kFile || owner == 0 || owner == host.ProcessId()) continue;
    // A process that still runs (or whose running cannot be told) may
    // still be copying.
    if (host.ProcessRuns(owner)) continue;
    if (host.Remove(path) == 0) removed.push_back(path);
  }
  listing.reset();
  for (const std::string& below : folders) RemoveStalePartsIn(host, below, removed);
}

}  // namespace

int MoveWhole(Host& host, const std::string& source, const std::string& target,
              WhenTaken whenTaken, std::string& placed, const MoveChecks& checks) {
  return MoveFrom(host, source, target, 0, whenTaken, placed, checks);
}

std::string OriginalName(std::string_view copyPath) {
  std::string name = NameOf(std::string(copyPath));
  if (name.size() > 3 && name.back() == '~') {
    size_t mark = name.rfind(".~");
    if (mark != std::string::npos && mark > 0 &&
        CopyNumber(name, std::string_view(name).substr(0, mark)) > 0) {
      name.resize(mark);
    }
  }
  return name;
}

std::string AsidePlace(std::string_view dosPath) { return NormalisedDosPath(dosPath); }

AsideFolder::AsideFolder(Host& host, std::string hostFolder)
    : host_(&host), hostFolder_(std::move(hostFolder)) {
  hostFolder_.resize(WithoutFinalSlashes(hostFolder_).size());
}

bool AsideFolder::Prepare(std::string& reason) const {
  if (int error = MakeFolders(*host_, hostFolder_)) {
    reason = std::strerror(error);
    return false;
  }
  return true;
}

std::string AsideFolder::RealFolder() const {
  std::string real;
  if (host_->RealPath(hostFolder_, real) != 0) return {};
  return real;
}

bool AsideFolder::Present(std::string& reason) const {
  HostFacts facts;
  int error = host_->Facts(hostFolder_, Links::kFollow, facts);
  if (error == 0 && facts.kind != HostFacts::Kind::kFolder) error = ENOTDIR;
  if (error != 0) reason = std::strerror(error);
  return error == 0;
}

int AsideFolder::MoveIn(const std::string& source, std::string_view dosPath,
                        std::string& placed, const MoveChecks& checks) const {
  std::string place = AsidePlace(dosPath);
  if (place.empty()) return ENOENT;
  std::string folder = FolderOf(hostFolder_ + "/" + place);
  if (int error = MakeFolders(*host_, folder)) return error;
  std::string name = NameOf(source);
  int number = HighestCopy(*host_, folder, name, nullptr) + 1;
  MoveChecks watched = checks;
  if (!watched.afterBlock) watched.afterBlock = afterBlock_;
  return MoveFrom(*host_, source, folder + "/" + name, number, WhenTaken::kNumberedSibling,
                  placed, watched);
}

std::string AsideFolder::Newest(std::string_view dosPath) const {
  std::string place = AsidePlace(dosPath);
  if (place.empty()) return {};
  std::string folder = FolderOf(hostFolder_ + "/" + place);
  std::string entry;
  if (HighestCopy(*host_, folder, NameOf(place), &entry) < 0) return {};
  return folder + "/" + entry;
}

void AsideFolder::RemoveStaleParts(std::vector<std::string>& removed) const {
  RemoveStalePartsIn(*host_, hostFolder_, removed);
}

}  // namespace zemp
