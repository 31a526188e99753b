/*
 * Moves a file to a free name without replacing what is there, and files deleted files under a
 * folder by DOS path. MoveIn turns the DOS path into a place, makes its folders and hands over to
 * MoveWhole, which tries a rename for one name after another. EXDEV from that rename leads to
 * CopyThenRemove, which does the same search with a finished temporary copy. Newest goes the other
 * way and reads the numbers back out of the folder, so it must accept exactly the names that
 * Sibling builds.
 */
#include "dos/move_aside.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace zemp {
namespace {

constexpr size_t kCopyBlock = 1024 * 1024;
// The search for a free name and Newest share this bound, so a number that a move can give is one
// that Newest accepts.
constexpr int kMaxSiblings = 100000;

// "/x/a" gives "/x", "/a" gives "/" rather than an empty string, and a bare "a" gives ".", so the
// result can always be opened as a folder.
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

// Number 0 is the target itself; 2 makes "X.ZIP" into "X.ZIP.~2~".
std::string Sibling(const std::string& target, int number) {
  return number == 0 ? target : target + ".~" + std::to_string(number) + "~";
}

// Makes a rename or a new name durable; a file system that cannot flush a
// folder has the entry all the same.
void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Gives `from` the name `to` unless `to` is taken: 0, EEXIST, or another
// error number (EXDEV across file systems).
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These two mean that the flag or the call is not supported. Other errors go back to the caller,
  // which acts on EEXIST and EXDEV.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot refuse to replace in a rename: a new link
  // can never replace anything.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  // 0 or the error number of the close.
  int Close() {
    int fd = fd_;
    // The member is emptied first, so the destructor does not close the same number again after it
    // may have been given to another file.
    fd_ = -1;
    return close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

bool CopyAll(int from, int to) {
  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  for (;;) {
    ssize_t got = read(from, block.get(), kCopyBlock);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      // A write may take fewer bytes than it was offered; the loop goes on from `done` until the
      // block is out.
      ssize_t put = write(to, block.get() + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += put;
    }
  }
}

// The copy across file systems: see MoveWhole.
int CopyThenRemove(const std::string& source, const std::string& target, WhenTaken whenTaken,
                   std::string& placed) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the check for a regular file
  // then turns it away. O_NOFOLLOW makes a symbolic link fail with ELOOP, reported as EXDEV
  // because a link is not copied.
  Descriptor in(open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) return errno == ELOOP ? EXDEV : errno;
  struct stat status;
  if (fstat(in.get(), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return EXDEV;

  // The temporary file lies in the target's own folder so that the last step is a rename within
  // one file system. The process number keeps two running programs apart, and O_EXCL refuses a
  // name that is already there.
  std::string temporary =
      FolderOf(target) + "/." + NameOf(target) + ".zemp-" + std::to_string(getpid()) + ".part";
  Descriptor out(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return errno;
  const timespec times[2] = {status.st_atim, status.st_mtim};
  int error = 0;
  // The order matters: writing would change the modification time again, so the times are set
  // after the bytes, and fsync comes last to cover the contents, mode and times. Until fchmod the
  // copy is open to its owner alone.
  if (!CopyAll(in.get(), out.get()) || fchmod(out.get(), status.st_mode & 07777) != 0 ||
      futimens(out.get(), times) != 0 || fsync(out.get()) != 0) {
    error = errno;
  }
  // The close runs even after a failure, and its own error counts only when nothing failed before
  // it.
  if (int closed = out.Close(); error == 0) error = closed;
  for (int number = 0; error == 0; ++number) {
    placed = Sibling(target, number);
    error = RenameNoReplace(temporary, placed);
    if (error != EEXIST || whenTaken == WhenTaken::kRefuse) break;
    if (number == kMaxSiblings) break;
    // Only a taken name gets here; clearing the error lets the loop try the next number.
    error = 0;
  }
  if (error != 0) {
    unlink(temporary.c_str());
    return error;
  }
  // The new name is flushed before the source is unlinked, so that a crash in between does not
  // lose both.
  SyncFolder(FolderOf(placed));

  // The source goes only when it is still the file that was copied; if it
  // cannot go, neither does the copy.
  struct stat now;
  // lstat sees a link put in the source's place as a different file. A changed device or inode
  // gives EBUSY, and the file now under that name is left alone.
  if (lstat(source.c_str(), &now) != 0) {
    error = errno;
  } else if (now.st_dev != status.st_dev || now.st_ino != status.st_ino) {
    error = EBUSY;
  } else if (unlink(source.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    unlink(placed.c_str());
    SyncFolder(FolderOf(placed));
    return error;
  }
  SyncFolder(FolderOf(source));
  return 0;
}

// Makes `folder` and the folders above it; 0 or the error number.
int MakeFolders(const std::string& folder) {
  struct stat status;
  if (stat(folder.c_str(), &status) == 0) return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  std::string parent = FolderOf(folder);
  // "/" and "." are their own parents, which ends the recursion.
  if (parent != folder) {
    if (int error = MakeFolders(parent)) return error;
  }
  // EEXIST is accepted because another program may have made the folder since the stat.
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  return 0;
}

}  // namespace

int MoveWhole(const std::string& source, const std::string& target, WhenTaken whenTaken,
              std::string& placed) {
  // With "X.ZIP" and "X.ZIP.~1~" taken, numbers 0 and 1 give EEXIST and number 2 succeeds. With
  // kRefuse only number 0 is tried.
  for (int number = 0; number <= kMaxSiblings; ++number) {
    placed = Sibling(target, number);
    int error = RenameNoReplace(source, placed);
    if (error == 0) {
      SyncFolder(FolderOf(placed));
      SyncFolder(FolderOf(source));
      return 0;
    }
    if (error == EXDEV) return CopyThenRemove(source, target, whenTaken, placed);
    if (error != EEXIST || whenTaken == WhenTaken::kRefuse) return error;
  }
  return EEXIST;
}

std::string AsidePlace(std::string_view dosPath) {
  dosPath = dosPath.substr(0, dosPath.find('\0'));
  std::string root = "_";
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    char letter = dosPath[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    root.assign(1, letter);
    // What is left of "D:X.ZIP" is treated like "\X.ZIP", since the empty component before a
    // leading separator is skipped.
    dosPath.remove_prefix(2);
  } else if (!dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/')) {
    root = "C";
  }
  std::vector<std::string_view> components;
  // Starts true so that an empty path, or a drive alone such as "D:", names no file.
  bool endsWithSeparator = true;
  while (!dosPath.empty()) {
    size_t end = dosPath.find_first_of("\\/");
    std::string_view component = dosPath.substr(0, end);
    endsWithSeparator = end != std::string_view::npos;
    dosPath.remove_prefix(endsWithSeparator ? end + 1 : dosPath.size());
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // At the root ".." is dropped, so no ".." reaches the result and the place cannot climb out
      // of the aside folder.
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(component);
  }
  if (endsWithSeparator || components.empty()) return {};
  std::string place = root;
  for (std::string_view component : components) place.append("/").append(component);
  return place;
}

// Trailing slashes go because places are joined on with "/"; a lone "/" stays.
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

int AsideFolder::MoveIn(const std::string& source, std::string_view dosPath,
                        std::string& placed) const {
  std::string place = AsidePlace(dosPath);
  if (place.empty()) return ENOENT;
  std::string target = hostFolder_ + "/" + place;
  // MoveWhole needs the target's folder to exist. Folders made here stay even when the move then
  // fails.
  if (int error = MakeFolders(FolderOf(target))) return error;
  return MoveWhole(source, target, WhenTaken::kNumberedSibling, placed);
}

std::string AsideFolder::Newest(std::string_view dosPath) const {
  std::string place = AsidePlace(dosPath);
  if (place.empty()) return {};
  std::string target = hostFolder_ + "/" + place;
  std::string name = NameOf(target);
  DIR* folder = opendir(FolderOf(target).c_str());
  if (folder == nullptr) return {};
  int newest = -1;
  while (dirent* entry = readdir(folder)) {
    std::string_view entryName = entry->d_name;
    if (entryName.substr(0, name.size()) != name) continue;
    std::string_view rest = entryName.substr(name.size());
    int number = -1;
    if (rest.empty()) {
      // For "X.ZIP.~12~" the rest is ".~12~", five characters, and the digits are the two from
      // position 2. More than three characters means at least one digit, and a leading zero is
      // refused because Sibling writes none.
      number = 0;
    } else if (rest.size() > 3 && rest.substr(0, 2) == ".~" && rest.back() == '~' &&
               rest[2] != '0') {
      std::string digits(rest.substr(2, rest.size() - 3));
      char* end = nullptr;
      long value = std::strtol(digits.c_str(), &end, 10);
      // strtol would also take a sign or leading blanks, hence the second check; a number too long
      // for it comes back as the largest long and fails the bound.
      if (*end == '\0' && digits.find_first_not_of("0123456789") == std::string::npos &&
          value <= kMaxSiblings) {
        number = static_cast<int>(value);
      }
    }
    // Only a file or a link is a copy; a folder of that name is not.
    struct stat status;
    // The number is compared first, so only an entry that would win is looked up. The link itself
    // is examined, so one whose target is gone still counts.
    if (number > newest &&
        fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(status.st_mode)) {
      newest = number;
    }
  }
  closedir(folder);
  return newest < 0 ? std::string() : Sibling(target, newest);
}

}  // namespace zemp
