#include "dos/folder_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dos/file_system.h"
#include "dos/short_name.h"
#include "dos/stop_signal.h"

namespace zemp {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

unsigned char Upper(char c) {
  return static_cast<unsigned char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
}

// Compares two names by their upper-case form.
int CompareFolded(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    unsigned char x = Upper(a[i]), y = Upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

uint32_t FoldedHash(std::string_view name) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : name) hash = (hash ^ Upper(c)) * 16777619u;
  return hash;
}

uint32_t TextHash(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

// Descriptors left for everything but the kept folders: the standard
// streams, the index files, the kill log, and whatever a library opens.
constexpr rlim_t kSpareDescriptors = 64;

// How many folder descriptors may be kept open. A library has up to 999
// area folders, about the usual soft limit of 1024 open files, so the soft
// limit is raised to the hard one first; folders beyond the budget are
// looked up by their paths instead.
size_t DescriptorBudget() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return limit.rlim_cur > kSpareDescriptors ? limit.rlim_cur - kSpareDescriptors : 0;
}

bool NameLess(std::string_view a, std::string_view b) {
  int folded = CompareFolded(a, b);
  return folded != 0 ? folded < 0 : a < b;
}

void AppendComponent(std::string& path, std::string_view name) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
}

void DropComponent(std::string& path) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) path.resize(slash == 0 ? 1 : slash);
}

// A failure to read a component as a folder: a missing one is a missing
// path, not a missing file.
uint16_t FolderCode(int error) {
  return error == ENOENT ? dos_error::kPathNotFound : DosErrorCode(error);
}

std::string CurrentFolder(int& error) {
  std::string path(256, '\0');
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) {
      error = errno;
      return {};
    }
    path.resize(path.size() * 2);
  }
  path.resize(path.find('\0'));
  return path;
}

}  // namespace

Folder::Folder(std::string hostPath, std::vector<std::string> names, int descriptor)
    : hostPath_(std::move(hostPath)), names_(std::move(names)), descriptor_(descriptor) {
  std::sort(names_.begin(), names_.end(),
            [](const std::string& a, const std::string& b) { return NameLess(a, b); });
  Index();
}

Folder::~Folder() {
  if (descriptor_ >= 0) close(descriptor_);
}

// The filter's words and bits come from the high bits of the hash spread
// over 64 bits, the table's slots from its low bits.
size_t Folder::FilterWord(uint32_t hash) const {
  return ((hash * 0x9e3779b97f4a7c15u) >> 20) & (filter_.size() - 1);
}

uint64_t Folder::FilterBits(uint32_t hash) {
  uint64_t spread = hash * 0x9e3779b97f4a7c15u;
  return (uint64_t{1} << (spread >> 58)) | (uint64_t{1} << ((spread >> 52) & 63));
}

void Folder::Index() {
  size_t size = 8;
  while (size < 2 * names_.size()) size *= 2;
  slots_.assign(size, Slot());
  // About eight bits for each name: one name in thirty that is missing gets
  // past the filter.
  size_t words = 1;
  while (words * 8 < names_.size()) words *= 2;
  filter_.assign(words, 0);
  for (size_t i = 0; i < names_.size(); ++i) {
    // Names equal but for case stand together; only the first is indexed.
    if (i > 0 && CompareFolded(names_[i - 1], names_[i]) == 0) continue;
    uint32_t hash = FoldedHash(names_[i]);
    filter_[FilterWord(hash)] |= FilterBits(hash);
    size_t at = hash & (size - 1);
    while (slots_[at].first != 0) at = (at + 1) & (size - 1);
    slots_[at] = {hash, static_cast<uint32_t>(i + 1)};
  }
}

const std::string* Folder::Find(std::string_view name) const {
  uint32_t hash = FoldedHash(name);
  uint64_t bits = FilterBits(hash);
  if ((filter_[FilterWord(hash)] & bits) != bits) return nullptr;
  size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask; slots_[at].first != 0; at = (at + 1) & mask) {
    if (slots_[at].hash != hash || CompareFolded(names_[slots_[at].first - 1], name) != 0) continue;
    // The names equal but for case follow in byte order.
    const std::string* first = &names_[slots_[at].first - 1];
    for (const std::string* entry = first; entry != names_.data() + names_.size(); ++entry) {
      if (CompareFolded(*entry, name) != 0) break;
      if (*entry == name) return entry;
    }
    return removed_.contains(name) ? nullptr : first;
  }
  return nullptr;
}

std::span<const std::string> Folder::NamesStartingWith(std::string_view prefix) const {
  // Cut to the prefix's length, the names stay in order.
  auto head = [&prefix](std::string_view name) { return name.substr(0, prefix.size()); };
  auto [first, last] = std::equal_range(
      names_.begin(), names_.end(), prefix,
      [&head](std::string_view a, std::string_view b) {
        return CompareFolded(head(a), head(b)) < 0;
      });
  return {first, last};
}

bool Folder::FoldedLess::operator()(std::string_view a, std::string_view b) const {
  return CompareFolded(a, b) < 0;
}

void Folder::Add(std::string_view name) {
  auto at =
      std::lower_bound(names_.begin(), names_.end(), name,
                       [](const std::string& a, std::string_view b) { return NameLess(a, b); });
  if (at != names_.end() && *at == name) return;
  names_.emplace(at, name);
  Index();
}

void Folder::Remove(std::string_view name) {
  auto at =
      std::lower_bound(names_.begin(), names_.end(), name,
                       [](const std::string& a, std::string_view b) { return NameLess(a, b); });
  if (at == names_.end() || *at != name) return;
  names_.erase(at);
  removed_.emplace(name);
  Index();
}

DosPath SplitDosPath(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return {path.substr(0, i), path.substr(i)};
  }
  if (path.size() >= 2 && path[1] == ':') return {path.substr(0, 2), path.substr(2)};
  return {{}, path};
}

uint16_t DosErrorCode(int error) {
  switch (error) {
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    case EEXIST:
      return dos_error::kAccessDenied;
    default:  // EIO, ENXIO, ENODEV, ENOMEDIUM, ESTALE and the like
      return dos_error::kDeviceFault;
  }
}

FolderCache::FolderCache(DriveMap drives, size_t keptDescriptors)
    : drives_(std::move(drives)),
      workingFolder_(CurrentFolder(workingFolderError_)),
      descriptorsLeft_(keptDescriptors == kAsManyAsAllowed ? DescriptorBudget() : keptDescriptors),
      known_(64) {}

std::string FolderCache::WorkingFolder() {
  int error = 0;
  return CurrentFolder(error);
}

uint16_t FolderCache::Resolve(std::string_view folderText, Folder*& folder, int& error) {
  uint32_t hash = TextHash(folderText);
  size_t mask = known_.size() - 1;
  size_t at = hash & mask;
  while (known_[at].used && (known_[at].hash != hash || known_[at].text != folderText)) {
    at = (at + 1) & mask;
  }
  Outcome outcome;
  if (known_[at].used) {
    outcome = known_[at].outcome;
  } else {
    outcome = Walk(folderText);
    // Outcomes that the names already read decide are kept; a folder that
    // could not be read for another reason is tried again next time. An
    // index can name endless different folder texts, so their number is
    // capped: past it a text is walked again, through folders already read.
    bool decided = outcome.error == 0 || outcome.error == ENOENT || outcome.error == ENOTDIR;
    if (decided && knownCount_ < kMaxKnownTexts) {
      Remember(folderText, hash, outcome);
    }
  }
  folder = outcome.folder;
  error = outcome.error;
  return outcome.code;
}

void FolderCache::Remember(std::string_view folderText, uint32_t hash, const Outcome& outcome) {
  // At most half full, so that probes stay short.
  if (2 * (knownCount_ + 1) > known_.size()) {
    std::vector<KnownText> old(2 * known_.size());
    old.swap(known_);
    knownCount_ = 0;
    for (KnownText& entry : old) {
      if (entry.used) Remember(entry.text, entry.hash, entry.outcome);
    }
  }
  size_t mask = known_.size() - 1;
  size_t at = hash & mask;
  while (known_[at].used) at = (at + 1) & mask;
  known_[at] = {true, hash, std::string(folderText), outcome};
  ++knownCount_;
}

FolderCache::Outcome FolderCache::Walk(std::string_view text) {
  std::string path;
  size_t floor;  // the length of the root's path, which ".." never passes
  const std::string* root = nullptr;
  if (text.size() >= 2 && text[1] == ':') {
    root = drives_.Folder(text[0]);
    text.remove_prefix(2);
    if (root == nullptr) return {nullptr, dos_error::kInvalidDrive, 0};
  } else if (!text.empty() && IsSeparator(text[0])) {
    root = drives_.Folder('C');
    if (root == nullptr) return {nullptr, dos_error::kInvalidDrive, 0};
  }
  if (root != nullptr) {
    path = *root;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    floor = path.size();
  } else {
    if (workingFolderError_ != 0)
      return {nullptr, FolderCode(workingFolderError_), workingFolderError_};
    path = workingFolder_;
    floor = 1;
  }

  Folder* folder = nullptr;
  if (int error = Read(path, folder)) return {nullptr, FolderCode(error), error};
  while (!text.empty()) {
    size_t end = std::min(text.find_first_of("\\/"), text.size());
    std::string_view component = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (path.size() > floor) DropComponent(path);
    } else {
      const std::string* entry = HasWildcard(component) ? nullptr : folder->Find(component);
      if (entry == nullptr) return {nullptr, dos_error::kPathNotFound, ENOENT};
      AppendComponent(path, *entry);
    }
    if (int error = Read(path, folder)) return {nullptr, FolderCode(error), error};
  }
  return {folder, 0, 0};
}

int FolderCache::Read(const std::string& hostPath, Folder*& folder) {
  auto known = byHostPath_.find(hostPath);
  if (known != byHostPath_.end()) {
    folder = known->second;
    return 0;
  }
  int fd =
      Uninterrupted([&] { return open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return errno;
  struct stat status;
  if (Uninterrupted([&] { return fstat(fd, &status); }) != 0) {
    int error = errno;
    close(fd);
    return error;
  }
  std::pair<uint64_t, uint64_t> identity(status.st_dev, status.st_ino);
  auto same = folders_.find(identity);
  if (same != folders_.end()) {
    close(fd);
    folder = byHostPath_[hostPath] = same->second.get();
    return 0;
  }

  // The listing closes the descriptor it reads from, so a kept one is a
  // copy.
  int kept = descriptorsLeft_ > 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    int error = errno;
    close(fd);
    if (kept >= 0) close(kept);
    return error;
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry == nullptr && errno == EINTR) {
      RetryUnlessStopped();
      continue;
    }
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  int error = errno;
  closedir(listing);
  if (error != 0) {
    if (kept >= 0) close(kept);
    return error;
  }

  if (kept >= 0) --descriptorsLeft_;
  auto made = std::make_unique<Folder>(hostPath, std::move(names), kept);
  folder = byHostPath_[hostPath] = made.get();
  folders_.emplace(identity, std::move(made));
  return 0;
}

}  // namespace zemp
