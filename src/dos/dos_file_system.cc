#include "dos/dos_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "deletion/kill_log.h"
#include "dos/host_byte_source.h"
#include "folders/folder_cache.h"
#include "folders/folder_places.h"
#include "folders/folder_reading.h"
#include "platform/host_io.h"
#include "platform/stop_signal.h"
#include "text/dos_error.h"
#include "text/dos_path.h"
#include "text/find_buffer.h"
#include "text/host_path.h"
#include "text/short_name.h"
#include "text/stop.h"
#include "text/text.h"

namespace zemp {
namespace {

// The system sees a name up to its first zero byte.
std::string_view SystemName(std::string_view name) { return name.substr(0, name.find('\0')); }

// A last component that names the folder itself rather than an entry in it.
bool NamesFolder(std::string_view last) { return last.empty() || last == "." || last == ".."; }

bool IsHidden(std::string_view name) { return !name.empty() && name[0] == '.'; }

// The reason for a failure, in the system's words; an unmapped drive is no
// system error.
std::string Reason(int error) { return error == 0 ? "Invalid drive" : std::strerror(error); }

class DosFiles final : public DosFileSystem, private LookAhead {
 public:
  DosFiles(Host& host, DriveMap drives, std::string workingFolder, size_t keptFolders,
           unsigned readAheadThreads, std::optional<AsideFolder> aside)
      : host_(host),
        workingFolder_(workingFolder),
        folders_(host, std::move(drives), std::move(workingFolder), keptFolders, readAheadThreads),
        workingDrives_(folders_.WorkingDrives()),
        aside_(std::move(aside)) {}

  bool FileExists(std::string_view name) override {
    Folder* folder;
    std::string_view last;
    int error;
    if (Locate(name, folder, last, error) != 0) return false;
    if (NamesFolder(last) || HasWildcard(last)) return false;
    FolderEntry entry = folder->Find(last);
    if (!entry) return false;
    std::unique_ptr<HostFile> file;
    HostFacts facts;
    return OpenForReading(HostPath(*folder, entry.name()), file) == 0 &&
           UnlessStopped(file->Facts(facts)) == 0 && facts.kind != HostFacts::Kind::kFolder;
  }

  uint16_t KillFile(std::string_view name, const FileIdentity& shown,
                    AppendFile& killLog) override {
    Folder* folder;
    std::string_view last;
    int error;
    if (uint16_t code = Locate(name, folder, last, error)) return code;
    if (NamesFolder(last)) return dos_error::kAccessDenied;
    if (HasWildcard(last)) return dos_error::kFileNotFound;
    FolderEntry entry = folder->Find(last);
    if (!entry || IsHidden(entry.name())) return dos_error::kFileNotFound;

    std::string hostPath = AbsoluteHostPath(HostPath(*folder, entry.name()));
    HostFacts status;
    if (int failed = UnlessStopped(host_.Facts(hostPath, Links::kDoNotFollow, status))) {
      return Unlinked(*folder, entry.name(), failed);
    }
    if (status.kind == HostFacts::Kind::kLink) {
      // The link goes, its target stays; but a link that stands for a
      // folder is a folder to the program.
      HostFacts target;
      if (host_.Facts(hostPath, Links::kFollow, target) == 0 &&
          target.kind == HostFacts::Kind::kFolder) {
        return dos_error::kAccessDenied;
      }
    } else if (status.kind != HostFacts::Kind::kFile || !status.ownerWritable() ||
               openFiles_->contains({status.device, status.inode})) {
      // Folders, devices, FIFOs and sockets are never deleted, and neither
      // is a read-only file, whoever runs the program, nor the open kill log.
      return dos_error::kAccessDenied;
    }
    // Only the file the operator was shown goes: looked up as it was then,
    // through a link, it must still have that inode, size and times.
    HostFacts now;
    bool found = UnlessStopped(host_.Facts(hostPath, Links::kFollow, now)) == 0;
    if (!found || shown.inode == 0 || IdentityOf(now) != shown) {
      return found || shown.inode != 0 ? dos_error::kNotAsShown : dos_error::kFileNotFound;
    }

    killLog.NotePending(
        {name, hostPath, status.device, status.inode, status.size, status.modified});
    if (aside_) {
      std::string placed;
      MoveChecks checks{&shown, {}};
      error = aside_->MoveIn(hostPath, SystemName(name), placed, checks);
      if (error == kStoppedWhileCopied) {
        // The partial copy is gone and the file stays: nothing to log.
        killLog.ClearPending();
        throw StopSignalled{PendingStopSignal()};
      }
      if (error == kChangedWhileCopied) {
        killLog.ClearPending();
        return dos_error::kNotAsShown;
      }
      // A file still in its place was not found gone, whatever the error.
      HostFacts still;
      if (error == ENOENT && host_.Facts(hostPath, Links::kDoNotFollow, still) == 0) {
        error = EACCES;
      }
    } else {
      // A stop that interrupts the removal ends the run with the note left:
      // the next run tells from the file whether it went.
      error = UnlessStopped(host_.Remove(hostPath));
    }
    // Nothing but the line may come between the deletion and the log: a
    // crash there is what the pending note is for.
    if (error == 0) killLog.WriteLine(name);
    if (error == 0) SyncFolder(host_, folder->hostPath());
    killLog.ClearPending();
    return Unlinked(*folder, entry.name(), error);
  }

  std::string DrivesOf(std::string_view name) override {
    name = SystemName(name);
    if (name.empty()) return {};
    std::string drives = name.size() >= 2 && name[1] == ':' ? std::string(1, Upper(name[0]))
                         : IsDosSeparator(name[0])          ? std::string("C")
                                                            : workingDrives_;
    // Where the path really lands counts too: ".." and folder links may take
    // it into another drive's folder, and two drives may share one.
    Folder* folder;
    std::string_view last;
    int error;
    if (Locate(name, folder, last, error) == 0) {
      for (char owner : OwnersOf(*folder)) {
        if (drives.find(owner) == std::string::npos) drives.push_back(owner);
      }
    }
    return drives;
  }

  ContentComparison CompareFiles(std::string_view nameA, std::string_view nameB,
                                 const ComparisonWatch& watch) override {
    std::string hostA;
    std::string hostB;
    int error;
    if (!HostFileOf(nameA, hostA, error) || !HostFileOf(nameB, hostB, error)) {
      ContentComparison failed;
      failed.reason = Reason(error);
      return failed;
    }
    return CompareContents(host_, hostA, hostB, watch);
  }

  std::string CanonicalFolder(std::string_view folderText) override {
    Folder* folder;
    int error;
    if (folders_.Resolve(SystemName(folderText), folder, error) != 0) return {};
    std::string canonical;
    if (host_.RealPath(folder->hostPath(), canonical) != 0) return {};
    return canonical;
  }

  std::vector<FolderPlace> FolderPlaces(std::string_view folderText) override {
    Folder* folder;
    int error;
    if (folders_.Resolve(SystemName(folderText), folder, error) != 0) return {};
    return PlacesOf(*folder);
  }

  RestoreOutcome RestoreFile(std::string_view name, const std::string& hostCopy,
                             std::string& reason) override {
    Folder* folder;
    std::string_view last;
    int error;
    if (Locate(name, folder, last, error) != 0) {
      reason = Reason(error);
      return RestoreOutcome::kFailed;
    }
    if (NamesFolder(last) || HasWildcard(last)) {
      reason = Reason(EINVAL);
      return RestoreOutcome::kFailed;
    }
    if (folder->Find(last)) return RestoreOutcome::kPlaceTaken;
    // The file takes its name as the log wrote it.
    std::string target = HostPath(*folder, last);
    std::string placed;
    error = MoveWhole(host_, hostCopy, target, WhenTaken::kRefuse, placed);
    if (error == EEXIST) return RestoreOutcome::kPlaceTaken;
    if (error != 0) {
      reason = Reason(error);
      return RestoreOutcome::kFailed;
    }
    folder->Add(last);
    return RestoreOutcome::kRestored;
  }

  uint16_t FindFirst(FindBuffer& buffer, std::string_view name, uint16_t /*attribute*/) override {
    Folder* folder;
    std::string_view last;
    int error;
    if (uint16_t code = Locate(name, folder, last, error)) return code;
    return FindIn(buffer, *folder, last, Trust::kNothing);
  }

  std::string HostPathOf(std::string_view name) override {
    Folder* folder;
    std::string_view last;
    int error;
    if (Locate(name, folder, last, error) != 0) return {};
    FolderEntry entry = HasWildcard(last) ? FolderEntry() : folder->Find(last);
    return HostPath(*folder, entry ? entry.name() : last);
  }

  LookAhead& lookAhead() override { return *this; }

  // Takes over the host the services run on.
  void Own(std::unique_ptr<Host> host) { ownedHost_ = std::move(host); }

  std::unique_ptr<TextFile> OpenTextFile(std::string_view name, ShareMode /*mode*/,
                                         std::string& reason) override {
    Folder* folder;
    std::string_view last;
    int error;
    if (Locate(name, folder, last, error) != 0) return Refuse(reason, error);
    if (NamesFolder(last)) return Refuse(reason, EISDIR);
    FolderEntry entry = HasWildcard(last) ? FolderEntry() : folder->Find(last);
    if (!entry) return Refuse(reason, ENOENT);
    std::unique_ptr<HostFile> file;
    if ((error = OpenForReading(HostPath(*folder, entry.name()), file)) != 0) {
      return Refuse(reason, error);
    }
    HostFacts facts;
    error = UnlessStopped(file->Facts(facts));
    if (error == 0 && facts.kind == HostFacts::Kind::kFolder) error = EISDIR;
    if (error != 0) return Refuse(reason, error);
    return std::make_unique<TextFile>(
        NewHostByteSource(std::move(file), std::string(SystemName(name))));
  }

  std::unique_ptr<AppendFile> OpenAppendFile(std::string_view name, std::string& reason) override {
    Folder* folder;
    std::string_view last;
    int error;
    if (Locate(name, folder, last, error) != 0) return Refuse(reason, error);
    if (NamesFolder(last)) return Refuse(reason, EISDIR);
    if (HasWildcard(last)) return Refuse(reason, EINVAL);
    FolderEntry entry = folder->Find(last);
    bool existed = static_cast<bool>(entry);
    // A new file takes the name as written. Opened without waiting, since a
    // FIFO or a device could wait for ever; neither is taken.
    std::string_view hostName = existed ? entry.name() : last;
    std::string hostPath = AbsoluteHostPath(HostPath(*folder, hostName));
    OpenMode mode{.write = true, .append = true, .create = true, .noWait = true};
    std::unique_ptr<HostFile> file;
    if ((error = UnlessStopped(host_.Open(hostPath, mode, file))) != 0) {
      return Refuse(reason, error);
    }
    if (!existed) {
      folder->Add(last);
      SyncFolder(host_, folder->hostPath());
    }
    return OpenKillLog(host_, std::move(file), std::string(SystemName(name)), std::move(hostPath),
                       openFiles_, reason);
  }

 private:
  // Finds the folder of a DOS name and its last component. 0 with both set,
  // else the DOS code and the system's error number: 2 for an empty name,
  // without a system call.
  uint16_t Locate(std::string_view name, Folder*& folder, std::string_view& last, int& error) {
    name = SystemName(name);
    if (name.empty()) {
      error = ENOENT;
      return dos_error::kFileNotFound;
    }
    DosPath path = SplitDosPath(name);
    last = path.last;
    return folders_.Resolve(path.folder, folder, error);
  }

  // Opens a file for reading without waiting: a FIFO would wait for a
  // writer (reading keeps that, see NewHostByteSource).
  int OpenForReading(const std::string& path, std::unique_ptr<HostFile>& file) {
    OpenMode mode{.noWait = true};
    return UnlessStopped(host_.Open(path, mode, file));
  }

  // A host path as an absolute one: a drive mapped to a relative folder
  // gives relative paths, which a later run may not share.
  std::string AbsoluteHostPath(const std::string& path) const {
    return IsAbsoluteHostPath(path) || workingFolder_.empty() ? path
                                                              : JoinHostPath(workingFolder_, path);
  }

  // The host path of the file a DOS name finds, in `hostPath`; false with
  // the system's error number (0 for an unmapped drive) when it finds none.
  bool HostFileOf(std::string_view name, std::string& hostPath, int& error) {
    Folder* folder;
    std::string_view last;
    if (Locate(name, folder, last, error) != 0) return false;
    FolderEntry entry = NamesFolder(last) || HasWildcard(last) ? FolderEntry() : folder->Find(last);
    if (!entry) {
      error = ENOENT;
      return false;
    }
    hostPath = HostPath(*folder, entry.name());
    return true;
  }

  // The host path of an entry, in a buffer that every call reuses.
  const std::string& HostPath(const Folder& folder, std::string_view entry) {
    hostPath_.assign(folder.hostPath());
    if (hostPath_.back() != '/') hostPath_.push_back('/');
    hostPath_.append(entry);
    return hostPath_;
  }

  // The lookups that the file index reader makes through the folder cache.
  uint32_t FolderNumber(std::string_view folderText) override {
    // The system sees a name up to its first zero byte: such a text gets no
    // number, and its paths go the long way.
    if (folderText.find('\0') != std::string_view::npos) return 0;
    return folders_.Number(folderText);
  }

  uint16_t FindFirstIn(FindBuffer& buffer, uint32_t number, std::string_view last,
                       uint16_t /*attribute*/, FindDetail detail) override {
    Folder* folder;
    int error;
    if (uint16_t code = folders_.Resolve(number, folder, error)) return code;
    return FindIn(buffer, *folder, SystemName(last),
                  detail == FindDetail::kWhetherFound ? Trust::kListing : Trust::kLearnt);
  }

  size_t Foresee(const uint32_t* numbers, size_t count) override {
    return folders_.Foresee(numbers, count);
  }

  bool readsAhead() const override { return folders_.readsAhead(); }

  uint64_t invalidations() const override { return folders_.invalidations(); }

  // How far what the read of a folder learnt of an entry may answer for it.
  enum class Trust {
    kNothing,  // the entry is looked up
    kLearnt,   // a size and date learnt are taken (see FindFirstIn)
    kListing,  // and so is a listing's word that the entry is a regular file
  };

  // FindFirst of `last` in a folder found, trusting what was learnt of an
  // entry as far as `trust` says.
  uint16_t FindIn(FindBuffer& buffer, const Folder& folder, std::string_view last, Trust trust) {
    if (HasWildcard(last)) return FindFirstMatch(buffer, folder, NamePattern(last), trust);
    if (NamesFolder(last)) return dos_error::kFileNotFound;
    FolderEntry entry = folder.Find(last);
    if (!entry || IsHidden(entry.name())) return dos_error::kFileNotFound;
    return Report(buffer, folder, entry, trust);
  }

  // Fills the buffer from an entry that attribute 0 finds: a regular file,
  // through a symbolic link or not. What the read of the folder learnt of
  // the entry is taken as it stands, as far as `trust` says, and then the
  // identity is left empty; else the entry is looked up.
  uint16_t Report(FindBuffer& buffer, const Folder& folder, FolderEntry entry, Trust trust) {
    EntryFacts facts = trust != Trust::kNothing ? entry.facts() : EntryFacts();
    if (facts.kind == EntryFacts::Kind::kNotAFile) return dos_error::kFileNotFound;
    if (facts.kind == EntryFacts::Kind::kListedFile && trust == Trust::kListing) {
      // Found; its size and date are told only when it is looked up again
      // (FileIndexReader::Confirm does so for a file that may pair).
      buffer.size = 0;
      buffer.dateWord = 0;
      buffer.identity = FileIdentity();
      return 0;
    }
    if (facts.kind == EntryFacts::Kind::kFile) {
      buffer.size = static_cast<int64_t>(facts.size);
      buffer.dateWord = facts.dateWord;
      buffer.identity = FileIdentity();
      return 0;
    }
    // Through the open folder the host walks one component rather than the
    // whole host path.
    HostFacts status;
    HostFolder* open = folder.hostFolder();
    int failed = open != nullptr
                     ? open->FactsOf(entry.name(), Links::kFollow, status)
                     : host_.Facts(HostPath(folder, entry.name()), Links::kFollow, status);
    if (UnlessStopped(failed) != 0) return DosErrorCode(failed);
    if (status.kind != HostFacts::Kind::kFile) return dos_error::kFileNotFound;
    buffer.size = status.size;
    buffer.dateWord = LocalDateWord(SecondsOf(status.modified));
    buffer.identity = IdentityOf(status);
    return 0;
  }

  // Reports the first entry in the folder's order of names that matches the
  // pattern and is a regular file. Only the names that begin as the pattern
  // does are matched, and only those that match are looked up, up to the
  // first that qualifies.
  uint16_t FindFirstMatch(FindBuffer& buffer, const Folder& folder, const NamePattern& pattern,
                          Trust trust) {
    bool found = false;
    folder.VisitStartingWith(pattern.LiteralPrefix(), [&](FolderEntry entry) {
      found = pattern.Matches(entry.name()) && Report(buffer, folder, entry, trust) == 0;
      return !found;
    });
    return found ? 0 : dos_error::kNoMoreFiles;
  }

  // The result of deleting an entry (`error` 0 when it went); an entry found
  // gone leaves the names as well.
  uint16_t Unlinked(Folder& folder, std::string_view entry, int error) {
    if (error != 0 && error != ENOENT) return DosErrorCode(error);
    folder.Remove(std::string(entry));  // a copy: `entry` lives in those names
    return error == 0 ? 0 : dos_error::kFileNotFound;
  }

  static std::nullptr_t Refuse(std::string& reason, int error) {
    reason = Reason(error);
    return nullptr;
  }

  // The places of a folder and of those that hold it, found once for each
  // host folder.
  const std::vector<FolderPlace>& PlacesOf(const Folder& folder) {
    auto [known, added] = places_.try_emplace(folder.hostPath());
    if (added) {
      if (!mountsRead_) {
        mounts_ = host_.Mounts();
        mountsRead_ = true;
      }
      known->second = PlacesHolding(host_, folder.hostPath(), mounts_);
    }
    return known->second;
  }

  // The place of a drive's root folder; false when it has none.
  bool RootOf(char letter, FolderPlace& place) {
    std::optional<FolderPlace>& root = roots_[static_cast<size_t>(letter - 'A')];
    if (!root) {
      const std::string& real = folders_.RealFolderOf(letter);
      HostFacts facts;
      if (real.empty() || host_.Facts(real, Links::kFollow, facts) != 0) return false;
      root = FolderPlace{facts.device, facts.inode};
    }
    place = *root;
    return true;
  }

  // The drives that own a folder, found once for each folder: those whose
  // root is the folder or holds it; a drive at the host root, which holds
  // every folder, only when no other does.
  const std::string& OwnersOf(const Folder& folder) {
    auto [known, added] = owners_.try_emplace(&folder);
    if (added) {
      const std::vector<FolderPlace>& places = PlacesOf(folder);
      FolderPlace hostRoot;
      bool haveHostRoot = RootOfHost(hostRoot);
      std::string atHostRoot;
      for (char letter = 'A'; letter <= 'Z'; ++letter) {
        FolderPlace root;
        if (!RootOf(letter, root)) continue;
        if (haveHostRoot && root == hostRoot) {
          atHostRoot.push_back(letter);
        } else if (std::find(places.begin(), places.end(), root) != places.end()) {
          known->second.push_back(letter);
        }
      }
      if (known->second.empty()) known->second = atHostRoot.empty() ? "C" : atHostRoot;
    }
    return known->second;
  }

  bool RootOfHost(FolderPlace& place) {
    HostFacts facts;
    if (host_.Facts("/", Links::kFollow, facts) != 0) return false;
    place = {facts.device, facts.inode};
    return true;
  }

  Host& host_;
  std::unique_ptr<Host> ownedHost_;  // host_, when the services own it
  std::string workingFolder_;
  FolderCache folders_;
  std::string workingDrives_;
  std::unordered_map<const Folder*, std::string> owners_;
  std::unordered_map<std::string, std::vector<FolderPlace>> places_;
  std::vector<HostMount> mounts_;
  bool mountsRead_ = false;
  std::optional<FolderPlace> roots_[26];
  std::optional<AsideFolder> aside_;  // where KillFile moves files, if anywhere
  std::shared_ptr<OpenFiles> openFiles_ = std::make_shared<OpenFiles>();
  std::string hostPath_;
};

}  // namespace

std::unique_ptr<DosFileSystem> NewDosFileSystem(Host& host, DriveMap drives,
                                                std::string workingFolder, size_t keptFolders,
                                                unsigned readAheadThreads) {
  return std::make_unique<DosFiles>(host, std::move(drives), std::move(workingFolder), keptFolders,
                                    readAheadThreads, std::nullopt);
}

std::unique_ptr<DosFileSystem> NewDosFileSystem(Host& host, DriveMap drives,
                                                std::string workingFolder, AsideFolder aside,
                                                unsigned readAheadThreads) {
  return std::make_unique<DosFiles>(host, std::move(drives), std::move(workingFolder), SIZE_MAX,
                                    readAheadThreads, std::move(aside));
}

std::unique_ptr<DosFileSystem> NewDosFileSystem(std::unique_ptr<Host> host, DriveMap drives,
                                                std::string workingFolder, size_t keptFolders,
                                                unsigned readAheadThreads) {
  auto files = std::make_unique<DosFiles>(*host, std::move(drives), std::move(workingFolder),
                                          keptFolders, readAheadThreads, std::nullopt);
  files->Own(std::move(host));
  return files;
}

std::unique_ptr<DosFileSystem> NewDosFileSystem(std::unique_ptr<Host> host, DriveMap drives,
                                                std::string workingFolder, AsideFolder aside,
                                                unsigned readAheadThreads) {
  auto files = std::make_unique<DosFiles>(*host, std::move(drives), std::move(workingFolder),
                                          SIZE_MAX, readAheadThreads, std::move(aside));
  files->Own(std::move(host));
  return files;
}

}  // namespace zemp
