#include "deletion/move_aside.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/posix/host_file.h"
#include "platform/posix/owned_descriptor.h"
#include "platform/stop_signal.h"
#include "text/dos_path.h"
#include "text/text.h"

namespace zemp {
namespace {

constexpr size_t kCopyBlock = 1024 * 1024;
constexpr int kMaxSiblings = 100000;

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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
std::string PartName(const std::string& target) {
  return FolderOf(target) + "/." + NameOf(target) + std::string(kPartMark) +
         std::to_string(getpid()) + std::string(kPartSuffix);
}

// The process that made the partial copy `name`, or 0 when it is none.
pid_t PartOwner(std::string_view name) {
  if (name.size() < 2 || name[0] != '.' || !name.ends_with(kPartSuffix)) return 0;
  name.remove_suffix(kPartSuffix.size());
  size_t mark = name.rfind(kPartMark);
  if (mark == std::string_view::npos || mark == 0) return 0;
  std::string_view digits = name.substr(mark + kPartMark.size());
  if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return 0;
  }
  return static_cast<pid_t>(std::stol(std::string(digits)));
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

// Gives `from` the name `to` unless `to` is taken: 0, EEXIST, or another
// error number (EXDEV across file systems).
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot refuse to replace in a rename: a new link
  // can never replace anything.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

// Copies every byte; 0, kStoppedWhileCopied when a stop signal is pending
// after a block, or the error number of the read or write that failed.
int CopyAll(int from, int to, const MoveChecks& checks) {
  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  for (;;) {
    if (PendingStopSignal() != 0) return kStoppedWhileCopied;
    ssize_t got = ReadFull(from, block.get(), kCopyBlock);
    if (got < 0) return errno;
    if (got == 0) return 0;
    // WriteAll gives EINTR only when a stop signal ended the writing.
    int error = WriteAll(to, {block.get(), static_cast<size_t>(got)});
    if (error == EINTR) return kStoppedWhileCopied;
    if (error != 0) return error;
    if (checks.afterBlock) checks.afterBlock();
  }
}

// Gives the copy the source's owner, group, mode and times. Who may not
// give a file away (no root) keeps it, but then the copy loses the
// set-user-id, set-group-id and sticky bits: a copy that another user's
// program became, say, would run as its mover. 0 or the error number.
int KeepFacts(int copy, const struct stat& status) {
  mode_t mode = status.st_mode & 07777;
  if (fchown(copy, status.st_uid, status.st_gid) != 0) mode &= ~static_cast<mode_t>(07000);
  // The mode goes after the owner, since a change of owner clears the
  // set-id bits.
  const timespec times[2] = {status.st_atim, status.st_mtim};
  if (fchmod(copy, mode) != 0 || futimens(copy, times) != 0 || fsync(copy) != 0) return errno;
  return 0;
}

// The copy across file systems: see MoveWhole.
int CopyThenRemove(const std::string& source, const std::string& target, int firstNumber,
                   WhenTaken whenTaken, std::string& placed, const MoveChecks& checks) {
  OwnedDescriptor in(open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) return errno == ELOOP ? EXDEV : errno;
  struct stat status;
  if (fstat(in.get(), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return EXDEV;
  if (checks.shown != nullptr && IdentityOf(status) != *checks.shown) return kChangedWhileCopied;

  std::string temporary = PartName(target);
  OwnedDescriptor out(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return errno;
  int error = CopyAll(in.get(), out.get(), checks);
  if (error == 0) error = KeepFacts(out.get(), status);
  if (int closed = out.Close(); error == 0) error = closed;
  for (int number = firstNumber; error == 0; ++number) {
    placed = Sibling(target, number);
    error = RenameNoReplace(temporary, placed);
    if (error != EEXIST || whenTaken == WhenTaken::kRefuse) break;
    if (number == kMaxSiblings) break;
    error = 0;
  }
  if (error != 0) {
    unlink(temporary.c_str());
    return error;
  }
  SyncFolderOf(placed);

  // The source goes only when it is still the file that was copied, as it
  // was copied: a write into it meanwhile would be lost with it. If it
  // cannot go, neither does the copy.
  struct stat after;
  struct stat now;
  if (fstat(in.get(), &after) != 0 || lstat(source.c_str(), &now) != 0) {
    error = errno;
  } else if (IdentityOf(after) != IdentityOf(status) || now.st_dev != status.st_dev ||
             now.st_ino != status.st_ino) {
    error = kChangedWhileCopied;
  } else if (unlink(source.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    unlink(placed.c_str());
    SyncFolderOf(placed);
    return error;
  }
  SyncFolderOf(source);
  return 0;
}

int MoveFrom(const std::string& source, const std::string& target, int firstNumber,
             WhenTaken whenTaken, std::string& placed, const MoveChecks& checks) {
  for (int number = firstNumber; number <= kMaxSiblings; ++number) {
    placed = Sibling(target, number);
    int error = RenameNoReplace(source, placed);
    if (error == 0) {
      SyncFolderOf(placed);
      SyncFolderOf(source);
      return 0;
    }
    if (error == EXDEV) {
      return CopyThenRemove(source, target, number, whenTaken, placed, checks);
    }
    if (error != EEXIST || whenTaken == WhenTaken::kRefuse) return error;
  }
  return EEXIST;
}

// The highest number among the copies of `name` in `folder` in any letter
// case (0 for the name itself), or -1 when there is none. Only a file or a
// link is a copy; a folder of that name is not.
int HighestCopy(const std::string& folder, std::string_view name, std::string* entry) {
  OwnedFolderStream listing(opendir(folder.c_str()));
  if (!listing) return -1;
  int highest = -1;
  while (dirent* found = readdir(listing.get())) {
    int number = CopyNumber(found->d_name, name);
    struct stat status;
    if (number > highest &&
        fstatat(dirfd(listing.get()), found->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(status.st_mode)) {
      highest = number;
      if (entry != nullptr) *entry = found->d_name;
    }
  }
  return highest;
}

// Makes `folder` and the folders above it; 0 or the error number.
int MakeFolders(const std::string& folder) {
  struct stat status;
  if (stat(folder.c_str(), &status) == 0) return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  std::string parent = FolderOf(folder);
  if (parent != folder) {
    if (int error = MakeFolders(parent)) return error;
  }
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  return 0;
}

}  // namespace

int MoveWhole(const std::string& source, const std::string& target, WhenTaken whenTaken,
              std::string& placed, const MoveChecks& checks) {
  return MoveFrom(source, target, 0, whenTaken, placed, checks);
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

AsideFolder::AsideFolder(std::string hostFolder) : hostFolder_(std::move(hostFolder)) {
  while (hostFolder_.size() > 1 && hostFolder_.back() == '/') hostFolder_.pop_back();
}

bool AsideFolder::Prepare(std::string& reason) const {
  if (int error = MakeFolders(hostFolder_)) {
    reason = std::strerror(error);
    return false;
  }
  return true;
}

std::string AsideFolder::RealFolder() const {
  char* resolved = realpath(hostFolder_.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string real = resolved;
  free(resolved);
  return real;
}

bool AsideFolder::Present(std::string& reason) const {
  struct stat status;
  int error = stat(hostFolder_.c_str(), &status) != 0 ? errno
              : S_ISDIR(status.st_mode)              ? 0
                                                     : ENOTDIR;
  if (error != 0) reason = std::strerror(error);
  return error == 0;
}

int AsideFolder::MoveIn(const std::string& source, std::string_view dosPath,
                        std::string& placed, const MoveChecks& checks) const {
  std::string place = AsidePlace(dosPath);
  if (place.empty()) return ENOENT;
  std::string folder = FolderOf(hostFolder_ + "/" + place);
  if (int error = MakeFolders(folder)) return error;
  std::string name = NameOf(source);
  int number = HighestCopy(folder, name, nullptr) + 1;
  MoveChecks watched = checks;
  if (!watched.afterBlock) watched.afterBlock = afterBlock_;
  return MoveFrom(source, folder + "/" + name, number, WhenTaken::kNumberedSibling, placed,
                  watched);
}

std::string AsideFolder::Newest(std::string_view dosPath) const {
  std::string place = AsidePlace(dosPath);
  if (place.empty()) return {};
  std::string folder = FolderOf(hostFolder_ + "/" + place);
  std::string entry;
  if (HighestCopy(folder, NameOf(place), &entry) < 0) return {};
  return folder + "/" + entry;
}

void AsideFolder::RemoveStaleParts(std::vector<std::string>& removed) const {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::recursive_directory_iterator entries(
      hostFolder_, fs::directory_options::skip_permission_denied, error);
  for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
    std::string name = entries->path().filename().string();
    pid_t owner = PartOwner(name);
    if (owner == 0 || owner == getpid()) continue;
    // A process that still runs (or that this one may not signal) may
    // still be copying.
    if (kill(owner, 0) == 0 || errno != ESRCH) continue;
    std::error_code kind;
    if (!entries->is_regular_file(kind) || entries->is_symlink(kind)) continue;
    std::string path = entries->path().string();
    if (unlink(path.c_str()) == 0) removed.push_back(path);
  }
}

}  // namespace zemp
