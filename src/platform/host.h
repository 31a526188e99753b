// The host seam: the few primitives of the host's file system that the DOS
// services are built on, once, above it. A face of the seam (POSIX, in
// memory) holds no rule of the program's: it opens, reads, writes, lists
// and renames as it is told, and says how it failed.
//
// Paths are host paths ("/srv/files/GAMES/GAME12.ZIP"): "/"-separated, taken
// as the host takes them (no letter case forgiven, no drive letters). Every
// call gives 0 or an error number from <cerrno> (ENOENT, EACCES, EEXIST,
// ENOTDIR, EISDIR, EXDEV, EAGAIN, EIO...), whatever the host's own codes
// are; its words come from std::strerror. A call that a signal interrupts is
// made again, unless a stop signal is pending (see stop_signal.h): then it
// gives EINTR, and the caller decides whether that ends the run.
//
// Calls on one object are not made from two threads at once; calls on
// different objects, and on the Host itself, may be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zemp {

// What the host tells of an entry.
struct HostFacts {
  enum class Kind : uint8_t {
    kFile,    // a regular file
    kFolder,
    kLink,    // a symbolic link (only when links are not followed)
    kOther,   // a device, a FIFO, a socket
  };
  Kind kind = Kind::kOther;
  // What a kOther entry is, where the host tells.
  enum class Special : uint8_t { kUnknown, kFifo, kSocket, kDevice };
  Special special = Special::kUnknown;
  uint64_t device = 0;  // with inode: which entry it is, however it is reached
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified = 0;  // nanoseconds since 1970
  int64_t changed = 0;   // the status change, nanoseconds since 1970
  uint32_t mode = 0;     // the permission bits, set-id and sticky bits included (07777)
  uint32_t owner = 0;
  uint32_t group = 0;

  // The owner may write it: a file without this is read-only, whoever runs
  // the program.
  bool ownerWritable() const { return (mode & 0200) != 0; }
};

// Whether a call by name follows a symbolic link in the last component.
enum class Links { kFollow, kDoNotFollow };

// The type of an entry as a folder's listing gives it, before any look-up.
enum class ListedType : uint8_t { kFile, kFolder, kLink, kOther, kUnknown };

// How a file is opened.
struct OpenMode {
  bool write = false;      // for reading and writing, not reading only
  bool append = false;     // every write goes to the end
  bool create = false;     // made when missing, with `createMode` bits
  bool exclusive = false;  // with create: fails with EEXIST when there
  bool followLink = true;  // false: a link in the last component fails (ELOOP)
  // Neither the opening nor a read or write waits: a FIFO without a writer
  // opens at once, and a read with nothing yet gives EAGAIN.
  bool noWait = false;
  uint32_t createMode = 0666;
};

// An open file. Reads and writes go from the file's position, which starts
// at 0, except ReadAt.
class HostFile {
 public:
  virtual ~HostFile() = default;

  // Reads up to `capacity` bytes into `buffer`; `got` 0 at the end of the
  // file. EAGAIN when a file opened with noWait has nothing yet.
  virtual int Read(char* buffer, size_t capacity, size_t& got) = 0;
  // Reads up to `capacity` bytes from `offset` on, not moving the position.
  virtual int ReadAt(int64_t offset, char* buffer, size_t capacity, size_t& got) = 0;
  // Writes some of `bytes`, at least one unless it fails, `written` saying
  // how many. EAGAIN when a file opened with noWait is full.
  virtual int Write(std::string_view bytes, size_t& written) = 0;
  // Waits until a read or a write (as `forWrite` says) would not give
  // EAGAIN, or `milliseconds` have passed; 0 either way, or the error.
  virtual int Wait(bool forWrite, int milliseconds) = 0;
  // Makes what was written durable.
  virtual int Sync() = 0;
  // Cuts the file, or makes it longer, to `length` bytes.
  virtual int Truncate(int64_t length) = 0;
  // Moves the position back to the start.
  virtual int Rewind() = 0;
  virtual int Facts(HostFacts& facts) = 0;
  // Holds the file against other processes' Lock until Unlock or the close.
  // ENOLCK (or another code) where the host has no locks.
  virtual int Lock() = 0;
  virtual void Unlock() = 0;
  // The owner and group, the mode bits, the modification time (nanoseconds
  // since 1970) of the open file: what a copy keeps of its original.
  virtual int SetOwner(uint32_t owner, uint32_t group) = 0;
  virtual int SetMode(uint32_t mode) = 0;
  virtual int SetModified(int64_t modified) = 0;
  // Tells the host the file will be read from the front to the end; a hint.
  virtual void ReadsSequentially() {}
};

// An open folder, through which its entries are listed and looked up
// without walking its path again.
class HostFolder {
 public:
  virtual ~HostFolder() = default;

  // The facts of the folder itself.
  virtual int Facts(HostFacts& facts) = 0;
  // Hands `take` each entry's name ("." and ".." left out) and its type as
  // the listing gives it, in the host's order. 0, or the error that ended
  // the listing (the entries handed so far stand).
  virtual int List(const std::function<void(std::string_view name, ListedType type)>& take) = 0;
  // The facts of the entry `name` (no "/" in it) of this folder.
  virtual int FactsOf(std::string_view name, Links links, HostFacts& facts) = 0;
  // Makes the folder's entries durable: the files made, renamed and
  // removed in it.
  virtual int Sync() = 0;
};

// One mount of the host, as the host lists it.
struct HostMount {
  std::string device;  // which device or file system, as the host names it
  std::string root;    // the folder of the device's own tree that it shows
  std::string point;   // where it stands on the host
};

class Host {
 public:
  virtual ~Host() = default;

  virtual int Open(const std::string& path, const OpenMode& mode,
                   std::unique_ptr<HostFile>& file) = 0;
  // ENOTDIR when the path leads to no folder.
  virtual int OpenFolder(const std::string& path, std::unique_ptr<HostFolder>& folder) = 0;
  virtual int Facts(const std::string& path, Links links, HostFacts& facts) = 0;
  // Removes the entry at `path`, a file or a link (the link goes, its
  // target stays); EISDIR for a folder. A removal that the host carried out
  // although the call failed (an interrupted call on a network file system)
  // gives 0.
  virtual int Remove(const std::string& path) = 0;
  // Gives the entry at `from` the path `to`, never replacing what stands
  // there (EEXIST); EXDEV when the two are on different file systems.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Gives the file at `from` the path `to` in one step, in the place of the
  // file that stands there, so that a reader finds the one or the other at
  // every moment; EISDIR when a folder stands there.
  virtual int Replace(const std::string& from, const std::string& to) = 0;
  // Makes one folder, with every permission the process's mask allows;
  // EEXIST when something stands there.
  virtual int MakeFolder(const std::string& path) = 0;
  // The path of the folder `path` leads to with every link, "." and ".."
  // resolved, from the root ("/srv/files").
  virtual int RealPath(const std::string& path, std::string& real) = 0;
  // The target written in the symbolic link at `path`.
  virtual int ReadLink(const std::string& path, std::string& target) = 0;
  // The mounts, in the order they were made; empty when the host does not
  // list them.
  virtual std::vector<HostMount> Mounts() = 0;
  // The process's working folder, absolute; empty when it cannot be told.
  virtual std::string WorkingFolder() = 0;
  // How many files and folders the process may hold open at once, raising
  // its own limit first as far as the host lets it.
  virtual size_t RaiseOpenLimit() = 0;
  // This process's number, and whether the process numbered `process` still
  // runs (true when that cannot be told).
  virtual uint64_t ProcessId() = 0;
  virtual bool ProcessRuns(uint64_t process) = 0;
  // Starts a thread that runs `work` for the program's main thread, named
  // `name` (at most 15 characters) where the host names threads. It takes
  // no signal, so that every signal reaches the thread whose handlers and
  // waits are made for it. Throws std::system_error, as std::thread does,
  // when no thread can be started.
  virtual std::thread StartWorker(const char* name, std::function<void()> work) = 0;
};

}  // namespace zemp
