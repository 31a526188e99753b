// The host seam's in-memory face: a small POSIX-like file system held in
// memory, so that every service built above the seam is tested on it as on
// the host. It holds no rule of the program's; it does what a POSIX host
// does for the same calls, with the same <cerrno> numbers:
// - a tree from "/" of files (bytes, mode, owner, group, modified and
//   changed times, device and inode), folders and symbolic links; paths are
//   resolved component by component, as POSIX does: a relative link target
//   from the link's folder, ".." from where a link led, at most eight links
//   in one path (ELOOP beyond); a relative path from the working folder;
// - a clock of its own that only grows: every write and truncation moves a
//   file's modified and changed times, every new mode, owner or
//   modification time its changed time, every entry made, renamed or
//   removed its folder's times;
// - devices (MakeDevice: Rename across two gives EXDEV, as across any two
//   mounts) and bind mounts (BindMount), listed by Mounts() as the host's
//   mount table lists them;
// - open files that stay readable after their name is removed, locks that
//   wait for the holder, and an open limit (EMFILE past RaiseOpenLimit()).
// What it does not model: FIFOs (a noWait file never gives EAGAIN, and Wait
// gives 0 at once), folder permissions (any folder may be listed and
// written), group and other permission bits (the owner's bits decide, and
// RunAsRoot lets every file be opened), hard links, and a path's length.
//
// Any call of the seam can be made to fail on demand: for one path (Fail),
// or by its place among all the calls (BreakCall).
//
// One mutex guards the whole tree, so that calls may come from any thread
// (a lock's wait releases it). The host outlives what is open on it.
#pragma once

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace zemp {

class MemoryHost : public Host {
 public:
  // The calls that can be made to fail, each counted once per call. kRead
  // is Read or ReadAt of an open file, kFacts the facts of a path, of an
  // open file or folder, or of a folder's entry (its path the folder's,
  // "/" and the name), kSync a file's or a folder's.
  enum class Call {
    kOpen,
    kOpenFolder,
    kList,
    kFacts,
    kRead,
    kWrite,
    kSync,
    kTruncate,
    kLock,
    kSetOwner,
    kSetMode,
    kSetModified,
    kRemove,
    kRename,
    kMakeFolder,
    kRealPath,
    kReadLink,
  };
  // The call's name ("Open", "Read"), for a test's messages.
  static const char* NameOf(Call call);

  // How the call that BreakCall names goes wrong: it fails with EIO; or it
  // gives part of what was asked (a read one byte, a write half the bytes,
  // at least one); or a stop signal (SIGTERM) is noted and it gives EINTR,
  // doing nothing, as a host call that a stop interrupts does; or it fails
  // with EIO, and so does every counted call after it, as on a disk that is
  // gone.
  enum class Breakage { kFails, kShort, kInterrupted, kFailsOnward };
  // Whether a call of the kind can go wrong as `how` says: every call can
  // fail; only a read or a write can be short; only the calls that may wait
  // on a host (Open, Read, Write, Sync, Lock) can be interrupted. A call
  // that cannot go wrong so goes on as usual when it is its turn.
  static bool CanBreak(Call call, Breakage how);

  // A counted call and the path it was given (for a call on an open file or
  // folder, the path it was opened by; for Rename, `from`).
  struct CountedCall {
    Call call;
    std::string path;
  };

  // The modification time AddFile gives when told none: 9 January 1994,
  // 00:00 UTC, in nanoseconds.
  static constexpr int64_t kDefaultModified = 758'073'600LL * 1'000'000'000;
  // The device of the tree from "/"; MakeDevice numbers its devices on
  // from it. Mounts() names device `n` "0:n".
  static constexpr uint64_t kRootDevice = 1;
  // The owner and group of what the process makes.
  static constexpr uint32_t kOwner = 1000;
  static constexpr uint32_t kGroup = 1000;

  MemoryHost();
  ~MemoryHost() override;
  MemoryHost(const MemoryHost&) = delete;
  MemoryHost& operator=(const MemoryHost&) = delete;

  // The builder, for tests. Paths are absolute; links on the way are
  // followed, one in the last component is not; the folders on the way are
  // made. An entry replaces whatever stood under its name. Builder calls are
  // neither counted nor failed.
  void AddFile(std::string_view path, std::string_view bytes = "",
               int64_t modified = kDefaultModified);
  void AddFolder(std::string_view path);
  // A symbolic link whose target text is `target` (which need not exist).
  void AddLink(std::string_view path, std::string_view target);
  // The folder at `path` becomes the empty root of a device of its own
  // (whatever stood there goes), the folders on the way made.
  void MakeDevice(std::string_view path);
  // From now on the folder at `point` (made when missing) shows the folder
  // that `source` leads to: the same device, inode and entries, so that a
  // change through one is seen through the other; ".." of `point` stays
  // `point`'s own parent. A later mount on the same point hides the former.
  void BindMount(std::string_view source, std::string_view point);
  // The mode bits (07777), owner and group, and modification time of the
  // entry `path` leads to (no link followed); each moves its changed time.
  void SetMode(std::string_view path, uint32_t mode);
  void SetOwner(std::string_view path, uint32_t owner, uint32_t group);
  void SetModified(std::string_view path, int64_t modified);
  // Takes the entry away, whatever it is (a folder with what it holds).
  // What is open on it stays usable. (The seam's Remove removes no folder.)
  void RemoveEntry(std::string_view path);

  // Inspection, for tests; no link in the last component is followed.
  bool Exists(std::string_view path) const;
  // The bytes of the file `path` leads to; empty when there is none.
  std::string Bytes(std::string_view path) const;
  // The names in the folder `path` leads to, in byte order.
  std::vector<std::string> Names(std::string_view path) const;
  std::optional<HostFacts> FactsOf(std::string_view path) const;
  // How many files and folders are open now.
  size_t OpenCount() const;

  // The process's settings. The working folder (default "/") is where
  // relative paths start; the open limit (default 1024) is what
  // RaiseOpenLimit gives and how many files and folders may be open at once
  // (EMFILE beyond); the process number defaults to 1000.
  void SetWorkingFolder(std::string folder);
  void SetOpenLimit(size_t limit);
  void SetProcessId(uint64_t process);
  // Whether the process numbered `process` runs (this process always does).
  void SetProcessRuns(uint64_t process, bool runs);
  // As root, a file the owner may not write or read is opened all the same,
  // and SetOwner may give any owner; otherwise EACCES and EPERM.
  void RunAsRoot(bool root);
  // Listings say kUnknown for every entry's type, as some file systems do,
  // so that the callers' look-up of the type is tested.
  void ListUnknownTypes(bool unknown);

  // Faults. From now on `call` with `path`, exactly as the caller passes it
  // (for Rename, `from` or `to`), fails with `error`; 0 takes the fault
  // away.
  void Fail(Call call, std::string_view path, int error = EIO);
  // From now on the `n`-th counted call, counted from the first of the
  // face's life, goes wrong as `how` says; 0 breaks none. It comes before
  // any fault of Fail.
  void BreakCall(uint64_t n, Breakage how = Breakage::kFails);
  // The counted calls so far, in order.
  std::vector<CountedCall> countedCalls() const;
  // Waits until `count` Lock calls are waiting for another holder: a gate
  // for a test of a lock.
  void WaitForLockWaiters(size_t count) const;

  // The seam.
  int Open(const std::string& path, const OpenMode& mode,
           std::unique_ptr<HostFile>& file) override;
  int OpenFolder(const std::string& path, std::unique_ptr<HostFolder>& folder) override;
  int Facts(const std::string& path, Links links, HostFacts& facts) override;
  int Remove(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int MakeFolder(const std::string& path) override;
  int RealPath(const std::string& path, std::string& real) override;
  int ReadLink(const std::string& path, std::string& target) override;
  // The tree from "/" first, then each device and bind mount in the order
  // made.
  std::vector<HostMount> Mounts() override;
  std::string WorkingFolder() override;
  size_t RaiseOpenLimit() override;
  uint64_t ProcessId() override;
  bool ProcessRuns(uint64_t process) override;

  // An entry of the tree, a step of a walk through it, a walk's end.
  struct Node;
  struct Step;
  struct Walked;

 private:
  class File;
  class Folder;

  // Open and OpenFolder under the mutex, into a pointer that holds nothing.
  int OpenLocked(const std::string& path, const OpenMode& mode, std::unique_ptr<HostFile>& file);
  int OpenFolderLocked(const std::string& path, std::unique_ptr<HostFolder>& folder);
  // Counts the call and gives the error a fault gives it, or 0; sets
  // `shortened` when it is to give part of what was asked. `other` is
  // Rename's second path.
  int Faulted(Call call, const std::string& path, bool* shortened = nullptr,
              const std::string* other = nullptr);
  // Walks `path` from `start` (the root or the working folder when empty)
  // as POSIX does; see Walked. `followLast` follows a link in the last
  // component.
  int Walk(std::string_view path, bool followLast, Walked& walked,
           const std::vector<Step>* start = nullptr) const;
  // The entry `path` leads to, no link in the last component followed;
  // nullptr when none.
  std::shared_ptr<Node> Entry(std::string_view path, bool followLast = false) const;
  // The folder `path` leads to, made with those on its way when missing
  // (whatever else stood there replaced).
  std::shared_ptr<Node> MakeFolders(std::string_view path);
  // Puts `node` at `path`, replacing what stood there; the folders on the
  // way are made.
  void Place(std::string_view path, std::shared_ptr<Node> node);
  std::shared_ptr<Node> NewNode(HostFacts::Kind kind, uint32_t mode);
  // The path of the tree's folder `node` within its device's own tree.
  std::string PathInDevice(const Node& node) const;
  int64_t Tick();
  void Touch(Node& node, bool content);
  void FillFacts(const Node& node, HostFacts& facts) const;

  mutable std::mutex mutex_;
  mutable std::condition_variable lockChanged_;
  std::shared_ptr<Node> root_;
  int64_t clock_;
  uint64_t nextInode_ = 1;
  uint64_t nextDevice_ = kRootDevice + 1;
  int nextMount_ = 1;
  std::vector<HostMount> mounts_;
  std::string workingFolder_ = "/";
  size_t openLimit_ = 1024;
  size_t open_ = 0;
  uint64_t processId_ = 1000;
  std::set<uint64_t> running_;
  bool asRoot_ = false;
  bool unknownTypes_ = false;
  std::map<std::pair<Call, std::string>, int, std::less<>> faults_;
  uint64_t broken_ = 0;
  Breakage brokenHow_ = Breakage::kFails;
  std::vector<CountedCall> counted_;
  mutable size_t lockWaiters_ = 0;
};

}  // namespace zemp
