#include "folders/folder_cache.h"

#include <algorithm>
#include <cerrno>

#include "text/dos_error.h"
#include "text/dos_path.h"
#include "text/host_path.h"
#include "text/short_name.h"
#include "text/text.h"

namespace zemp {
namespace {

// Open files and folders left for everything but the kept folders: the
// standard streams, the index files, the kill log, and whatever a library
// opens.
constexpr size_t kSpareOpenFiles = 64;

// How many folders may be kept open. A library has up to 999 area folders,
// about the usual soft limit of 1024 open files, so the host raises the
// process's limit as far as it may first (it also makes room for them
// before any thread starts); folders beyond the budget are looked up by
// their paths instead. Raised for the read-ahead's workers too, whatever
// the budget.
size_t KeptFolderBudget(Host& host, size_t kept, unsigned readAheadThreads) {
  if (kept != FolderCache::kAsManyAsAllowed && readAheadThreads == 0) return kept;
  size_t limit = host.RaiseOpenLimit();
  if (kept != FolderCache::kAsManyAsAllowed) return kept;
  if (limit == SIZE_MAX) return SIZE_MAX;
  return limit > kSpareOpenFiles ? limit - kSpareOpenFiles : 0;
}

std::unique_ptr<FolderReadAhead> StartReadAhead(Host& host, unsigned threads) {
  if (threads == 0) return nullptr;
  return std::make_unique<FolderReadAhead>(host, threads);
}

void AppendComponent(std::string& path, std::string_view name) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
}

// True when the host folder `inner` is `outer` or lies inside it; both
// real folders.
bool HoldsFolder(const std::string& outer, const std::string& inner) {
  return HostPathWithin(inner, outer);
}

void DropComponent(std::string& path) {
  if (IsAbsoluteHostPath(path)) {
    path.resize(HostParent(path).size());
  } else if (size_t slash = path.rfind('/'); slash != std::string::npos) {
    path.resize(slash);
  }
}

// A failure to read a component as a folder: a missing one is a missing
// path, not a missing file.
uint16_t FolderCode(int error) {
  return error == ENOENT ? dos_error::kPathNotFound : DosErrorCode(error);
}

}  // namespace

FolderCache::FolderCache(Host& host, DriveMap drives, std::string workingFolder,
                         size_t keptDescriptors, unsigned readAheadThreads, size_t memoryCap)
    : host_(host),
      drives_(std::move(drives)),
      memoryCap_(memoryCap),
      workingFolder_(std::move(workingFolder)),
      descriptorsLeft_(KeptFolderBudget(host, keptDescriptors, readAheadThreads)),
      table_(64, 0),
      readAhead_(StartReadAhead(host, readAheadThreads)) {
  // ".." in a name relative to the working folder stops at the root of the
  // drive the working folder lies on, as it does for a drive's own paths.
  if (!workingFolder_.empty()) {
    char owner = DrivesHolding(workingFolder_)[0];
    const std::string& root = RealFolderOf(owner);
    if (!root.empty() && HoldsFolder(root, workingFolder_)) workingFloor_ = root.size();
  }
}

const std::string& FolderCache::RealFolderOf(char letter) {
  std::string& real = realFolders_[static_cast<size_t>(letter - 'A')];
  const std::string* folder = drives_.Folder(letter);
  if (real.empty() && folder != nullptr) {
    std::string canonical;
    if (host_.RealPath(*folder, canonical) == 0) real = std::move(canonical);
  }
  return real;
}

std::string FolderCache::DrivesHolding(const std::string& realFolder) {
  std::string letters;
  size_t longest = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string& root = RealFolderOf(letter);
    if (root.empty() || realFolder.empty() || !HoldsFolder(root, realFolder)) continue;
    if (letters.empty() || root.size() > longest) {
      longest = root.size();
      letters.assign(1, letter);
    } else if (root.size() == longest) {
      letters.push_back(letter);
    }
  }
  return letters.empty() ? "C" : letters;
}


uint32_t FolderCache::Number(std::string_view folderText) {
  uint32_t hash = CaseBlindHash(folderText);
  size_t mask = table_.size() - 1;
  size_t at = hash & mask;
  for (; table_[at] != 0; at = (at + 1) & mask) {
    const KnownText& known = texts_[table_[at] - 1];
    if (known.hash == hash && known.text == folderText) return table_[at];
  }
  // An index can name endless different folder texts, so their number is
  // capped: past it a text is walked again, through folders already read.
  if (texts_.size() >= kMaxKnownTexts) return 0;
  texts_.push_back({hash, std::string(folderText)});
  outcomes_.emplace_back();
  table_[at] = static_cast<uint32_t>(texts_.size());
  // At most half full, so that probes stay short.
  if (2 * texts_.size() > table_.size()) {
    table_.assign(2 * table_.size(), 0);
    mask = table_.size() - 1;
    for (uint32_t number = 1; number <= texts_.size(); ++number) {
      size_t slot = texts_[number - 1].hash & mask;
      while (table_[slot] != 0) slot = (slot + 1) & mask;
      table_[slot] = number;
    }
  }
  return static_cast<uint32_t>(texts_.size());
}

uint16_t FolderCache::Resolve(std::string_view folderText, Folder*& folder, int& error) {
  if (uint32_t number = Number(folderText)) return Resolve(number, folder, error);
  Outcome outcome = Walk(folderText);
  folder = outcome.folder;
  error = outcome.error;
  return outcome.code;
}

uint16_t FolderCache::Resolve(uint32_t number, Folder*& folder, int& error) {
  Outcome outcome = outcomes_[number - 1];
  if (!outcome.decided()) {
    outcome = Walk(texts_[number - 1].text);
    // Outcomes that the names already read decide are kept; a folder that
    // could not be read for another reason is tried again next time.
    if (outcome.error == 0 || outcome.error == ENOENT || outcome.error == ENOTDIR) {
      outcomes_[number - 1] = outcome;
    }
  } else if (outcome.folder != nullptr) {
    outcome.folder->Touch(++clock_);
    if (!outcome.folder->loaded()) {
      // Dropped for room: read again, through the path it was read by.
      Folder* again = nullptr;
      if (int failed = Read(outcome.folder->hostPath(), again)) {
        folder = nullptr;
        error = failed;
        return FolderCode(failed);
      }
    }
  }
  folder = outcome.folder;
  error = outcome.error;
  return outcome.code;
}

size_t FolderCache::Foresee(const uint32_t* numbers, size_t count) {
  if (readAhead_ == nullptr) return 0;
  // For each number, where its host path is in foreseen_, or none when its
  // folder needs no asking for (it is read, or there is none to read).
  constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> asked(count, kNone);
  foreseen_.clear();
  std::string path;
  for (size_t i = 0; i < count; ++i) {
    const Outcome& known = outcomes_[numbers[i] - 1];
    if (known.decided()) {
      if (known.folder == nullptr || known.folder->loaded()) continue;
      path = known.folder->hostPath();
    } else {
      path.clear();
      Outcome outcome = Walk(texts_[numbers[i] - 1].text, &path);
      if (outcome.code != 0 || outcome.folder != nullptr) continue;
    }
    asked[i] = foreseen_.size();
    foreseen_.push_back(path);
  }
  // A folder read meanwhile, on the way to a later one, needs no asking.
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    if (asked[i] == kNone) continue;
    auto known = byHostPath_.find(foreseen_[asked[i]]);
    if (known != byHostPath_.end() && known->second->loaded()) {
      asked[i] = kNone;
      continue;
    }
    if (asked[i] != kept) foreseen_[kept] = std::move(foreseen_[asked[i]]);
    asked[i] = kept++;
  }
  foreseen_.resize(kept);
  size_t taken = foreseen_.empty() ? 0 : readAhead_->Request(foreseen_);
  size_t done = 0;
  while (done < count && (asked[done] == kNone || asked[done] < taken)) ++done;
  return done;
}

FolderCache::Outcome FolderCache::Walk(std::string_view text, std::string* toForesee) {
  std::string path;
  size_t floor;  // the length of the root's path, which ".." never passes
  const std::string* root = nullptr;
  if (text.size() >= 2 && text[1] == ':') {
    root = drives_.Folder(text[0]);
    text.remove_prefix(2);
    if (root == nullptr) return {nullptr, dos_error::kInvalidDrive, 0};
  } else if (!text.empty() && IsDosSeparator(text[0])) {
    root = drives_.Folder('C');
    if (root == nullptr) return {nullptr, dos_error::kInvalidDrive, 0};
  }
  if (root != nullptr) {
    path = *root;
    path.resize(WithoutFinalSlashes(path).size());
    floor = path.size();
  } else {
    if (workingFolder_.empty()) return {nullptr, dos_error::kPathNotFound, ENOENT};
    path = workingFolder_;
    floor = workingFloor_;
  }

  Folder* folder = nullptr;
  if (int error = Read(path, folder)) return {nullptr, FolderCode(error), error};
  while (!text.empty()) {
    size_t end = std::min(text.find_first_of("\\/"), text.size());
    std::string_view component = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    PathStep step = StepOf(component, path.size() <= floor);
    if (step == PathStep::kPass) continue;
    if (step == PathStep::kBack) {
      DropComponent(path);
    } else if (step == PathStep::kInto) {
      FolderEntry entry = HasWildcard(component) ? FolderEntry() : folder->Find(component);
      if (!entry) return {nullptr, dos_error::kPathNotFound, ENOENT};
      AppendComponent(path, entry.name());
    }
    if (toForesee != nullptr && text.empty()) {
      auto known = byHostPath_.find(path);
      if (known != byHostPath_.end() && known->second->loaded()) return {known->second, 0, 0};
      *toForesee = std::move(path);
      return {nullptr, 0, 0};
    }
    if (int error = Read(path, folder)) return {nullptr, FolderCode(error), error};
  }
  return {folder, 0, 0};
}

int FolderCache::List(const std::string& hostPath, OpenedFolder& listing, bool& fromReadAhead,
                      bool& overdue) {
  int error = 0;
  overdue = false;
  fromReadAhead = readAhead_ != nullptr && readAhead_->Take(hostPath, listing, error, overdue);
  if (fromReadAhead) return error;
  if ((error = OpenFolder(host_, hostPath, listing)) != 0) return error;
  return 0;
}

int FolderCache::Read(const std::string& hostPath, Folder*& folder) {
  auto known = byHostPath_.find(hostPath);
  if (known != byHostPath_.end() && known->second->loaded()) {
    folder = known->second;
    folder->Touch(++clock_);
    return 0;
  }
  OpenedFolder listing;
  bool fromReadAhead, overdue;
  if (int error = List(hostPath, listing, fromReadAhead, overdue)) return error;
  auto close = [&] { listing.hostFolder.reset(); };
  std::pair<uint64_t, uint64_t> identity(listing.device, listing.inode);
  auto same = folders_.find(identity);
  if (same != folders_.end() && same->second->loaded()) {
    // Another path to a folder read already: the new read is not kept.
    close();
    if (listing.folder != nullptr) readAhead_->Discard(std::move(listing.folder));
    folder = byHostPath_[hostPath] = same->second.get();
    folder->Touch(++clock_);
    return 0;
  }
  if (!fromReadAhead) {
    if (int error = ReadEntries(listing)) {
      close();
      return error;
    }
  }

  std::unique_ptr<Folder> made = std::move(listing.folder);
  if (made == nullptr) made = std::make_unique<Folder>(hostPath, std::move(listing.entries));
  // A folder the read-ahead was too late for is still learnt by it, when
  // its listing left anything to learn.
  bool learn = overdue && made->HasUnknownEntries();
  if (same != folders_.end()) {
    // A folder dropped for room, read again.
    close();
    folder = byHostPath_[hostPath] = same->second.get();
    memoryInUse_ -= folder->Bytes();
    if (made->learning()) readAhead_->WaitUntilLearnt(made.get());
    folder->Load(std::move(*made));
  } else {
    if (descriptorsLeft_ > 0) {
      made->Adopt(std::move(listing.hostFolder));
      --descriptorsLeft_;
    }
    close();
    folder = byHostPath_[hostPath] = made.get();
    folders_.emplace(identity, std::move(made));
  }
  folder->Touch(++clock_);
  memoryInUse_ += folder->Bytes();
  if (learn) readAhead_->Learn(*folder, FolderPlace{identity.first, identity.second});
  Trim(folder);
  return 0;
}

void FolderCache::Trim(const Folder* keep) {
  while (memoryInUse_ > memoryCap_) {
    Folder* oldest = nullptr;
    for (auto& [identity, folder] : folders_) {
      if (folder.get() == keep || !folder->loaded() || folder->learning()) continue;
      if (oldest == nullptr || folder->lastUse() < oldest->lastUse()) oldest = folder.get();
    }
    if (oldest == nullptr) return;
    size_t before = oldest->Bytes();
    oldest->Unload();
    ++dropped_;
    memoryInUse_ -= before - oldest->Bytes();
  }
}

}  // namespace zemp
