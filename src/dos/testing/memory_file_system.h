// The DOS file services over the in-memory host, for the tests of the
// program above them: the very services the program runs on the host
// (DosFileSystem), on a tree built from DOS paths ("D:\GAMES\GAME12.ZIP"),
// with every service call able to fail on demand, for one name, with a given
// DOS code and reason, or by its place among all the calls (BreakCall).
//
// Each drive is a folder of the memory host: "D:\GAMES\" is "/D/GAMES/", and
// a drive mapped to a folder of another ("D:" to "C:\GAMES") is that folder.
// The services read a folder once and keep its names, as on the host; a
// tree built further while they run (AddFile, AddFolder, AddLink, MapDrive)
// starts them afresh, so that a test sees what it built.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos_file_system.h"
#include "dos/file_system.h"
#include "folders/drive_map.h"
#include "platform/memory/memory_host.h"
#include "text/dos_error.h"
#include "text/find_buffer.h"

namespace zemp {

class MemoryFileSystem : public FileSystem {
 public:
  // The calls that Fail can make fail. kRead is any read of a text file
  // opened under the name; kWrite and kFlush are the two halves of a line
  // appended to a file opened under it, kNotePending the note made before a
  // deletion is logged to it.
  enum class Call {
    kFileExists,
    kKillFile,
    kFindFirst,
    kOpenTextFile,
    kRead,
    kOpenAppendFile,
    kWrite,
    kFlush,
    kNotePending,
    kCompareFiles,  // for the first name
    kRestoreFile,
  };

  // Names without a drive and without a leading separator start at
  // `workingFolder`, a DOS folder path such as "C:\WORK", made when missing.
  explicit MemoryFileSystem(std::string_view workingFolder = "C:\\");
  ~MemoryFileSystem() override;

  // The tree is built from full DOS paths, each component taken as written;
  // the folders on the way are made. An entry replaces whatever stood under
  // its exact name. A drive exists once something was made on it.
  void AddFile(std::string_view path, std::string_view bytes = "",
               uint16_t dateWord = DosDateWord(1994, 1, 9));
  void AddFolder(std::string_view path);
  // A symbolic link to the DOS path `target`, which need not exist.
  void AddLink(std::string_view path, std::string_view target);
  // From now on drive `letter` has for its root the folder at `folder`
  // (made when missing), as a drive map may give two drives one folder, or
  // one a folder inside another's.
  void MapDrive(char letter, std::string_view folder);
  void SetReadOnly(std::string_view path);
  // Takes the entry that `path` leads to away, whatever it is.
  void Remove(std::string_view path);
  // Moves a file's change time on, as a new mode or owner does, leaving its
  // bytes and its modification time as they are.
  void ChangeStatus(std::string_view path);
  // Gives a file a size its bytes do not have (one of several GiB, say).
  void SetSize(std::string_view path, int64_t size);
  // From now on KillFile moves files into the folder at the DOS path
  // `folder` (made when missing) instead of deleting them, as --move-to
  // does; its host path, as a run's RunExtras::asideFolder takes it.
  std::string MoveAsideTo(std::string_view folder);

  // From now on `call` with `name`, exactly as the caller passes it, fails:
  // a call that gives a DOS code gives `code`, FileExists false, an opening
  // nullptr with `reason`, and a read, a write or a note fails with the
  // system's error whose words `reason` are (the services then throw as on
  // the host, naming the operation, the name and `reason`).
  void Fail(Call call, std::string_view name, uint16_t code = dos_error::kDeviceFault,
            std::string reason = "Input/output error");

  // True when `path` leads to an entry of any kind, found as the services
  // find it (a link not followed).
  bool Exists(std::string_view path) const;
  // The bytes of the file that `path` leads to; empty when there is none.
  std::string Bytes(std::string_view path) const;
  // The names in the folder that `path` leads to, in byte order.
  std::vector<std::string> Names(std::string_view path) const;
  // Each call of a service so far, in order: its name, a blank and the name
  // it was given ("FileExists LIDX.DEF").
  const std::vector<std::string>& calls() const { return calls_; }

  // How the call that BreakCall names goes wrong: it fails as Fail makes it
  // fail (with kDeviceFault and "Input/output error"); or it gives part of
  // what was asked (a read one byte, a line's write half the line before
  // the disk is full); or a stop signal (SIGTERM) interrupts it (a read, a
  // line's write or flush, a note), and the services end the run for it; or
  // it fails, and so does every call after it, as on a disk that is gone.
  using Breakage = MemoryHost::Breakage;
  // From now on the `n`-th of the calls that Fail can make fail, counted
  // from the first call of the face's life (reads, writes, flushes and notes
  // included), goes wrong as `how` says; 0 breaks none. A call that cannot
  // be short or interrupted goes on as usual when asked to be.
  void BreakCall(uint64_t n, Breakage how = Breakage::kFails);
  // Those calls so far, in order.
  const std::vector<Call>& countedCalls() const { return countedCalls_; }
  // Whether a call of the kind can go wrong as `how` says.
  static bool CanBreak(Call call, Breakage how);
  // The line of the deletion noted pending beside the kill log opened as
  // `logName` and not cleared (the run died between the deletion and its
  // line, which a later run completes); empty when there is none.
  std::string PendingNote(std::string_view logName) const;

  // The host below, for tests that reach past the DOS names.
  MemoryHost& host() { return host_; }
  // The host path of a DOS path as the tree is built: "D:\GAMES\A.ZIP" is
  // "/D/GAMES/A.ZIP", each component as written.
  std::string HostOf(std::string_view path) const;

  bool FileExists(std::string_view name) override;
  uint16_t KillFile(std::string_view name, const FileIdentity& shown, AppendFile& killLog) override;
  std::string DrivesOf(std::string_view name) override;
  uint16_t FindFirst(FindBuffer& buffer, std::string_view name, uint16_t attribute) override;
  std::string HostPathOf(std::string_view name) override;
  ContentComparison CompareFiles(std::string_view nameA, std::string_view nameB,
                                 const ComparisonWatch& watch) override;
  std::string CanonicalFolder(std::string_view folderText) override;
  std::vector<FolderPlace> FolderPlaces(std::string_view folderText) override;
  RestoreOutcome RestoreFile(std::string_view name, const std::string& hostCopy,
                             std::string& reason) override;
  std::unique_ptr<TextFile> OpenTextFile(std::string_view name, ShareMode mode,
                                         std::string& reason) override;
  std::unique_ptr<AppendFile> OpenAppendFile(std::string_view name, std::string& reason) override;

  // What a fault makes of a call (see FaultOf).
  struct Fault {
    uint16_t code = 0;
    std::string reason;
    Breakage how = Breakage::kFails;
  };
  // The fault set for `call` with `name`, or the broken call's when this is
  // it, or nullptr. Counts the call.
  const Fault* FaultOf(Call call, std::string_view name) const;

 private:
  class WatchedHost;

  // The services, made when first needed and made again once the tree grew.
  DosFileSystem& Services();
  // Notes a call of `service` in calls() and gives its fault, or nullptr.
  const Fault* Called(const char* service, Call call, std::string_view name);
  // The drive letter a DOS path lies on (its own, or the working folder's)
  // and its components, as written.
  char DriveOf(std::string_view path) const;
  // Makes drive `letter` a drive of the tree, its root "/X", unless it is
  // one.
  void MakeDrive(char letter);
  void MakeFolders(const std::string& hostPath);
  void TreeChanged() { services_.reset(); }

  MemoryHost host_;
  std::unique_ptr<WatchedHost> watched_;  // the host as the services see it
  DriveMap drives_;
  std::string workingFolder_;  // as a host path
  char workingDrive_ = 'C';
  std::unique_ptr<DosFileSystem> services_;
  std::string asideFolder_;  // the host path KillFile moves files into, if any
  std::map<std::pair<Call, std::string>, Fault> faults_;
  std::vector<std::string> calls_;
  uint64_t broken_ = 0;
  Fault brokenFault_;
  mutable std::vector<Call> countedCalls_;
  // The host paths of the text files and kill logs opened, by the DOS name
  // they were opened under, so that their reads, writes and flushes count.
  std::map<std::string, std::string> readers_;  // host path -> DOS name
  std::map<std::string, std::string> logs_;     // host path -> DOS name
};

}  // namespace zemp
