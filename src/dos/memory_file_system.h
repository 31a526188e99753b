// The file system's in-memory test face: drives, folders, files with their
// bytes, sizes and dates, read-only files and symbolic links, reached by DOS
// paths the way the POSIX face reaches the host's: "\" and "/" separate, each
// component is found whatever its letter case (the exact case wins), "." and
// ".." never climb above a drive's root, and a wildcard in the last component
// finds the first matching file in the order of the names' upper-case form.
// Any call can be made to fail on demand, for one name, with a given DOS code
// and reason, or by its place among all the calls (BreakCall).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/file_system.h"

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
  // `workingFolder`, a DOS folder path such as "C:\WORK", made when missing;
  // ".." in them stops at the root of the drive that folder lies on (the
  // drive mapped to the deepest folder that holds it).
  // A name with a drive but no separator after it ("D:X") starts at that
  // drive's root, and one with only a leading separator at C:'s.
  explicit MemoryFileSystem(std::string_view workingFolder = "C:\\");
  ~MemoryFileSystem() override;

  // The tree is built from full DOS paths ("D:\GAMES\GAME12.ZIP"), each
  // component taken as written; the folders on the way are made. An entry
  // replaces whatever stood under its exact name. A drive exists once
  // something was made on it.
  void AddFile(std::string_view path, std::string_view bytes = "",
               uint16_t dateWord = DosDateWord(1994, 1, 9));
  void AddFolder(std::string_view path);
  // A symbolic link to the DOS path `target`, which need not exist.
  void AddLink(std::string_view path, std::string_view target);
  // From now on drive `letter` has for its root the folder at `folder`
  // (made when missing), on a drive that is not itself so mapped, as a drive
  // map may give two drives one folder, or one a folder inside another's.
  void MapDrive(char letter, std::string_view folder);
  void SetReadOnly(std::string_view path);
  // Takes the entry that `path` leads to away, whatever it is.
  void Remove(std::string_view path);
  // Moves a file's change time on, as a new mode or owner does, leaving its
  // bytes and its modification time as they are.
  void ChangeStatus(std::string_view path);
  // Gives a file a size its bytes do not have (one of several GiB, say).
  // A file's identity changes with its size, as with every write.
  void SetSize(std::string_view path, int64_t size);

  // From now on `call` with `name`, exactly as the caller passes it, fails:
  // a call that gives a DOS code gives `code`, FileExists false, an opening
  // nullptr with `reason`, and a read, a write or a note throws FileFailure
  // (a line's write or flush UnloggedDeletion) that names the operation, the
  // name and `reason`.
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
  // line's write or flush, a note), and it throws StopSignalled; or it
  // fails, and so does every call after it, as on a disk that is gone.
  enum class Breakage { kFails, kShort, kInterrupted, kFailsOnward };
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

  // Every entry's identity is device 1 and an inode of its own; its size, a
  // count of the writes to it and a count of its status changes stand for
  // the size and the two times.
  bool FileExists(std::string_view name) override;
  uint16_t KillFile(std::string_view name, const FileIdentity& shown,
                    AppendFile& killLog) override;
  std::string DrivesOf(std::string_view name) override;
  uint16_t FindFirst(FindBuffer& buffer, std::string_view name, uint16_t attribute) override;
  // The memory face's host paths are DOS paths as found: "D:\GAMES\A.ZIP".
  std::string HostPathOf(std::string_view name) override;
  // A folder's canonical text is its DOS path with the drive and every "\",
  // found through links.
  ContentComparison CompareFiles(std::string_view nameA, std::string_view nameB,
                                 const ComparisonWatch& watch) override;
  std::string CanonicalFolder(std::string_view folderText) override;
  // The folder and those above it in the tree, to the root of the drive
  // whose tree holds it (a mapped drive has none of its own).
  std::vector<FolderPlace> FolderPlaces(std::string_view folderText) override;
  RestoreOutcome RestoreFile(std::string_view name, const std::string& hostCopy,
                             std::string& reason) override;
  std::unique_ptr<TextFile> OpenTextFile(std::string_view name, ShareMode mode,
                                         std::string& reason) override;
  std::unique_ptr<AppendFile> OpenAppendFile(std::string_view name, std::string& reason) override;

  // An entry of the tree: a file, a folder or a link.
  struct Node;

 private:
  class Source;
  class Appender;
  struct Fault {
    uint16_t code = 0;
    std::string reason;
    Breakage how = Breakage::kFails;
  };

  // The fault set for `call` with `name`, or the broken call's when this is
  // it, or nullptr. Counts the call.
  const Fault* FaultOf(Call call, std::string_view name) const;
  // Where a name leads: the folder that holds its last component, that
  // component as written, and the entry it finds (nullptr when none); or the
  // DOS code of a failure on the way.
  struct Place {
    uint16_t code = 0;
    Node* folder = nullptr;
    std::string folderPath;  // the folder's path as found, drive and every "\" included
    std::string last;
    Node* entry = nullptr;
  };
  Place Locate(std::string_view name) const;
  // The folder at `path`, made with those on its way; `last` gets the final
  // component.
  Node& MakeFolders(std::string_view path, std::string& last);
  Node* Entry(std::string_view path) const;
  // The drives whose root is the deepest folder that holds the working
  // folder, in letter order, and in `depth` how many of its components that
  // root takes.
  std::string WorkingDrives(size_t& depth) const;
  // The root folder of a drive, mapped or of its own; nullptr when none.
  Node* RootOf(char letter) const;
  // The places of a folder and of those above it, to its drive's root.
  std::vector<FolderPlace> PlacesOf(const Node* folder) const;
  // What `entry` leads to once links are followed, at most eight of them;
  // nullptr when it leads nowhere.
  Node* Followed(Node* entry) const;
  // The DOS path of a folder as it stands in the tree ("D:\GAMES\"), no
  // link followed; empty when it is in none.
  std::string PathOf(const Node* folder) const;
  // Notes a call of `service` in calls() and gives its fault, or nullptr.
  const Fault* Called(const char* service, Call call, std::string_view name);

  std::map<char, std::unique_ptr<Node>> drives_;
  std::map<char, std::string> mapped_;  // drives whose root is a folder of another
  char workingDrive_ = 'C';
  std::vector<std::string> workingFolder_;
  std::map<std::pair<Call, std::string>, Fault> faults_;
  std::vector<std::string> calls_;
  // The broken call's place and fault, the calls counted, the pending notes
  // by log name.
  uint64_t broken_ = 0;
  Fault brokenFault_;
  mutable std::vector<Call> countedCalls_;
  std::map<std::string, std::string, std::less<>> notes_;
  uint64_t nextNode_ = 1;
};

}  // namespace zemp
