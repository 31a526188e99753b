#include "deletion/kill_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/posix/host_file.h"
#include "platform/stop_signal.h"

namespace zemp {
namespace {

constexpr char kCtrlZ = 26;
constexpr off_t kCtrlZReach = 128;
constexpr char kNoteSuffix[] = ".PND";
constexpr std::string_view kNoteMark = "ZEMP PENDING";
constexpr std::string_view kLineEnd = "\r\n";

// What a pending note holds: the line, where it goes in the log, and the
// entry that is being deleted, by what tells it from a new file that may
// take its name and even its inode later.
struct Note {
  int64_t logLength = 0;  // the log's length when the note was made
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified = 0;
  std::string line;
  std::string hostPath;
};

constexpr size_t kNoteNumbers = 7;

// FNV-1a, 64 bits: enough to tell a note from a mix of two.
uint64_t Checksum(std::string_view bytes) {
  uint64_t hash = 14695981039346656037u;
  for (char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211u;
  }
  return hash;
}

// A header line of numbers, then the line and the host path: lengths rather
// than separators, since a host name may hold any byte. Without `checked`,
// the form older builds wrote; with it, the checksum of that form follows
// as the header's last number.
std::string NoteBytes(const Note& note, bool checked = true) {
  std::string bytes(kNoteMark);
  for (uint64_t number :
       {static_cast<uint64_t>(note.logLength), note.device, note.inode,
        static_cast<uint64_t>(note.size), static_cast<uint64_t>(note.modified),
        static_cast<uint64_t>(note.line.size()), static_cast<uint64_t>(note.hostPath.size())}) {
    bytes.append(" ").append(std::to_string(number));
  }
  std::string body = note.line + note.hostPath;
  if (checked) {
    bytes.append(" ").append(std::to_string(Checksum(bytes + "\n" + body)));
  }
  return bytes.append("\n").append(body);
}

// False for a note that is not whole. Older builds wrote each note into a
// file of its own and removed it after, so a crash could only cut one short
// before anything was deleted; their notes carry no checksum and are taken
// when whole. A note rewritten in place may also be torn between the one
// before (settled) and the next (whose deletion has not begun): its
// checksum tells.
bool ParseNote(std::string_view bytes, Note& note) {
  if (!bytes.starts_with(kNoteMark)) return false;
  bytes.remove_prefix(kNoteMark.size());
  uint64_t numbers[kNoteNumbers + 1];
  size_t count = 0;
  while (count < kNoteNumbers + 1 && !bytes.empty() && bytes[0] == ' ') {
    bytes.remove_prefix(1);
    auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), numbers[count]);
    if (error != std::errc()) return false;
    bytes.remove_prefix(static_cast<size_t>(end - bytes.data()));
    ++count;
  }
  if (count < kNoteNumbers || bytes.empty() || bytes[0] != '\n') return false;
  bytes.remove_prefix(1);
  if (numbers[5] > bytes.size() || bytes.size() - numbers[5] != numbers[6]) return false;
  note.logLength = static_cast<int64_t>(numbers[0]);
  note.device = numbers[1];
  note.inode = numbers[2];
  note.size = static_cast<int64_t>(numbers[3]);
  note.modified = static_cast<int64_t>(numbers[4]);
  note.line.assign(bytes.substr(0, numbers[5]));
  note.hostPath.assign(bytes.substr(numbers[5]));
  if (count == kNoteNumbers) return true;
  std::string unchecked = NoteBytes(note, /*checked=*/false);
  unchecked.insert(unchecked.find('\n'), " " + std::to_string(numbers[kNoteNumbers]));
  return unchecked == NoteBytes(note);
}

// Reads what is left of `fd` into `bytes`; 0 or the error.
int ReadRest(int fd, std::string& bytes) {
  char chunk[4096];
  for (;;) {
    ssize_t got = Uninterrupted([&] { return read(fd, chunk, sizeof chunk); });
    if (got < 0) return errno;
    if (got == 0) return 0;
    bytes.append(chunk, static_cast<size_t>(got));
  }
}

int Flush(int fd) { return Uninterrupted([&] { return fsync(fd); }) == 0 ? 0 : errno; }

class PosixKillLog : public AppendFile {
 public:
  PosixKillLog(OwnedDescriptor fd, std::string dosPath, std::string hostPath,
               std::shared_ptr<OpenFiles> openFiles)
      : descriptor_(std::move(fd)),
        fd_(descriptor_.get()),
        dosPath_(std::move(dosPath)),
        notePath_(std::move(hostPath) + kNoteSuffix),
        openFiles_(std::move(openFiles)) {}

  ~PosixKillLog() override {
    if (registered_) openFiles_->erase(openFiles_->find(identity_));
    // Closing the descriptor lets go of the lock as well.
  }

  // Readies the log as OpenPosixKillLog promises; false, with the reason in
  // `reason`, when it cannot be used.
  bool Ready(std::string& reason);

  void WriteLine(std::string_view text) override {
    bool wasLocked = locked_;
    if (!wasLocked) Lock();
    const char* operation = nullptr;
    int error = Append(text, operation);
    if (!wasLocked) Unlock();
    if (error != 0) {
      throw UnloggedDeletion(std::string("Cannot ") + operation + " kill log " + dosPath_ + ": " +
                             std::strerror(error) + "; " + std::string(text) +
                             " was deleted but is not logged");
    }
  }

  void NotePending(const PendingKill& kill) override {
    Lock();
    try {
      if (lockHeld_) {
        if (int error = OpenNote()) FailNote(error);
      }
      // A note found now was left by a run that died while it held the
      // lock: it is settled first, as at start-up, never overwritten.
      Recover();
    } catch (const StopSignalled&) {
      Release();  // that note stays for the next run
      throw;
    }
    try {
      // The line's place is after the last line's end, so that a crash
      // before the line leaves it where the note says.
      if (int error = EndLastLine()) {
        if (error == EINTR) ThrowIfStopped();
        FailNote(error);
      }
      struct stat status;
      if (Uninterrupted([&] { return fstat(fd_, &status); }) != 0) FailNote(errno);
      Note note{status.st_size, kill.device,  kill.inode, kill.size, kill.modified,
                std::string(kill.line), std::string(kill.hostPath)};
      int error = WriteNote(NoteBytes(note));
      if (error == EINTR) ThrowIfStopped();
      if (error != 0) FailNote(error);
      ThrowIfStopped();
    } catch (const StopSignalled&) {
      // Nothing is deleted after a stop: the note goes again.
      ClearPending();
      throw;
    }
  }

  void ClearPending() override {
    // Emptied, not flushed: a note that a crash leaves whole costs nothing,
    // since its line is on disk and so is its file's removal; the next run
    // finds the line in the log already.
    if (note_) {
      ftruncate(note_.get(), 0);
    } else {
      unlink(notePath_.c_str());
    }
    Release();
  }

 private:
  void Lock() {
    // Other runs hold the lock only for the moment of a line or a note;
    // where the file system has no locks, a run goes on without.
    lockHeld_ = Uninterrupted([&] { return flock(fd_, LOCK_EX); }) == 0;
    locked_ = true;
  }
  void Unlock() {
    flock(fd_, LOCK_UN);
    locked_ = false;
  }
  // Closes the note and lets go of the log.
  void Release() {
    note_.reset();
    if (locked_) Unlock();
  }

  // Under the lock, opens the note that stays beside the log, and makes it
  // when it is missing. Its entry is made durable when this run makes the
  // file or first opens it (WriteNote and Ready see to it), so that each
  // note rewritten in it needs no flush of its folder; a file made again
  // (an older build sharing the log removes the note after each deletion)
  // is new again, even on the inode of the one removed. 0 or the error;
  // EEXIST for something there that is not a regular file.
  int OpenNote() {
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    note_.reset(Uninterrupted([&] { return open(notePath_.c_str(), kFlags); }));
    noteMade_ = !note_ && errno == ENOENT;
    if (noteMade_) {
      note_.reset(Uninterrupted(
          [&] { return open(notePath_.c_str(), kFlags | O_CREAT | O_EXCL, 0666); }));
    }
    if (!note_) return errno;
    struct stat status;
    if (Uninterrupted([&] { return fstat(note_.get(), &status); }) != 0) return errno;
    if (!S_ISREG(status.st_mode)) return EEXIST;
    noteIdentity_ = {status.st_dev, status.st_ino};
    return 0;
  }

  // Makes the open note's entry durable, unless this run did so already.
  void MakeNoteEntryDurable() {
    if (!noteMade_ && durableNote_ && *durableNote_ == noteIdentity_) return;
    SyncFolderOf(notePath_);
    durableNote_ = noteIdentity_;
    noteMade_ = false;
  }

  // Appends text and CR LF and flushes them; on failure cuts the log back to
  // where the line began, so that no fragment is left for the next line to
  // be glued to. 0, or the system's error number with the failed operation.
  // Throws StopSignalled, after the cut, when a stop signal ends a write
  // that waits.
  int Append(std::string_view text, const char*& operation) {
    operation = "write";
    struct stat status;
    if (Uninterrupted([&] { return fstat(fd_, &status); }) != 0) return errno;
    bool ended = true;
    if (int error = LastLineEnded(status.st_size, ended)) return error;
    line_.assign(ended ? "" : kLineEnd).append(text).append(kLineEnd);
    if (int error = WriteAll(fd_, line_)) {
      if (ftruncate(fd_, status.st_size) == 0) fsync(fd_);
      if (error == EINTR) ThrowIfStopped();
      return error;
    }
    operation = "flush";
    return Flush(fd_);
  }

  // Whether the log of `size` bytes ends with a line end, or is empty, in
  // `ended`; 0 or the error of the read.
  int LastLineEnded(off_t size, bool& ended) {
    ended = true;
    if (size == 0) return 0;
    char last = 0;
    ssize_t count = Uninterrupted([&] { return pread(fd_, &last, 1, size - 1); });
    if (count < 0) return errno;
    ended = count == 0 || kLineEnd.find(last) != std::string_view::npos;
    return 0;
  }

  // Ends a last line that has no line end (a hand edit), durably, so that
  // the next line is not glued to it. 0 or the error number.
  int EndLastLine() {
    struct stat status;
    if (Uninterrupted([&] { return fstat(fd_, &status); }) != 0) return errno;
    bool ended = true;
    if (int error = LastLineEnded(status.st_size, ended)) return error;
    if (ended) return 0;
    if (int error = WriteAll(fd_, kLineEnd)) {
      if (ftruncate(fd_, status.st_size) == 0) fsync(fd_);
      return error;
    }
    return Flush(fd_);
  }

  // Writes the note whole and durably; 0 or the error, EINTR when a stop
  // signal came while a write waited. Under the lock, into the open note,
  // which Recover has emptied; without one, under its name where no note
  // may stand (one another run left is never written over). A note that
  // cannot be written whole is emptied or removed again. Throws
  // StopSignalled when a stop signal ends a flush that waits.
  int WriteNote(std::string_view bytes) {
    if (note_) return WriteNoteInPlace(bytes);
    OwnedDescriptor fd(Uninterrupted([&] {
      return open(notePath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }));
    if (!fd) return errno;
    int error;
    try {
      error = WriteAll(fd.get(), bytes);
      if (error == 0) error = Flush(fd.get());
    } catch (const StopSignalled&) {
      fd.reset();
      unlink(notePath_.c_str());
      throw;
    }
    fd.reset();
    if (error != 0) {
      unlink(notePath_.c_str());
      return error;
    }
    SyncFolderOf(notePath_);
    return 0;
  }

  int WriteNoteInPlace(std::string_view bytes) {
    int fd = note_.get();
    int error;
    try {
      error = lseek(fd, 0, SEEK_SET) < 0 ? errno : WriteAll(fd, bytes);
      if (error == 0) error = Flush(fd);
    } catch (const StopSignalled&) {
      ftruncate(fd, 0);
      throw;
    }
    if (error != 0) {
      ftruncate(fd, 0);
      return error;
    }
    MakeNoteEntryDurable();
    return 0;
  }

  [[noreturn]] void FailNote(int error) {
    Release();
    throw FileFailure("Cannot write pending note " + dosPath_ + kNoteSuffix + ": " +
                      std::strerror(error));
  }

  // The failure of a note that cannot be settled: it stays, and the run
  // ends before it deletes anything.
  [[noreturn]] void FailSettling(int error) {
    Release();
    throw FileFailure("Cannot settle pending note " + dosPath_ + kNoteSuffix + ": " +
                      std::strerror(error));
  }

  // Cuts the log at the first Ctrl-Z among its last 128 bytes, when no line
  // end follows it: what follows is padding or a fragment. A line end after
  // it means lines were appended past a Ctrl-Z that another program wrote,
  // and they stay. 0 or the error.
  int CutAtCtrlZ(off_t size) {
    off_t reach = std::min(size, kCtrlZReach);
    char tail[kCtrlZReach];
    ssize_t count =
        Uninterrupted([&] { return pread(fd_, tail, static_cast<size_t>(reach), size - reach); });
    if (count < 0) return errno;
    const char* ctrlZ = std::find(tail, tail + count, kCtrlZ);
    if (ctrlZ == tail + count) return 0;
    if (std::string_view(ctrlZ, static_cast<size_t>(tail + count - ctrlZ)).find_first_of(kLineEnd) !=
        std::string_view::npos) {
      return 0;
    }
    if (ftruncate(fd_, size - reach + (ctrlZ - tail)) != 0) return errno;
    return Flush(fd_);
  }

  // True when the log holds `bytes` from `at` on, and nothing after them
  // when `alone`.
  bool Holds(int64_t at, std::string_view bytes, bool alone) {
    struct stat status;
    if (fstat(fd_, &status) != 0 || at < 0 ||
        status.st_size < at + static_cast<off_t>(bytes.size())) {
      return false;
    }
    if (alone && status.st_size != at + static_cast<off_t>(bytes.size())) return false;
    std::string found(bytes.size(), '\0');
    return pread(fd_, found.data(), found.size(), at) == static_cast<ssize_t>(found.size()) &&
           found == bytes;
  }

  // Cuts off what follows the last line end from `at` on: the fragment of
  // a line whose write a crash cut short. 0 or the error.
  int CutFragmentAfter(int64_t at) {
    struct stat status;
    if (Uninterrupted([&] { return fstat(fd_, &status); }) != 0) return errno;
    if (at < 0 || status.st_size <= at) return 0;
    std::string tail(static_cast<size_t>(status.st_size - at), '\0');
    ssize_t count = Uninterrupted([&] { return pread(fd_, tail.data(), tail.size(), at); });
    if (count < 0) return errno;
    tail.resize(static_cast<size_t>(count));
    size_t lineEnd = tail.find_last_of(kLineEnd);
    size_t keep = lineEnd == std::string::npos ? 0 : lineEnd + 1;
    if (keep == tail.size()) return 0;
    if (ftruncate(fd_, at + static_cast<off_t>(keep)) != 0) return errno;
    return Flush(fd_);
  }

  // Completes the deletion a note left pending: the line goes in when the
  // file is gone (after any fragment of it a crash left), and comes out
  // when the file is still there. The file counts as still there only when
  // its entry has the device, inode, size and modification time noted; a
  // path that can no longer be reached (a folder on it became a file)
  // counts as gone. The note is emptied (removed, without the lock) once it
  // is dealt with, and that is made durable when the log changed. Throws
  // FileFailure, naming the note, when it cannot be read or settled.
  void Recover() {
    std::string bytes;
    int error = note_ ? ReadRest(note_.get(), bytes) : ReadWhole(notePath_, bytes);
    if (error == ENOENT) return;
    if (error != 0) FailSettling(error);
    if (note_ && bytes.empty()) return;
    Note note;
    bool settled = ParseNote(bytes, note);
    if (settled) {
      struct stat status;
      bool present = Uninterrupted([&] { return lstat(note.hostPath.c_str(), &status); }) == 0;
      if (!present && errno != ENOENT && errno != ENOTDIR) FailSettling(errno);
      present = present && status.st_dev == note.device && status.st_ino == note.inode &&
                status.st_size == note.size && Nanoseconds(status.st_mtim) == note.modified;
      std::string line = note.line + std::string(kLineEnd);
      if (present) {
        // Only a deletion that did not last can have logged a file still
        // there.
        if (Holds(note.logLength, line, /*alone=*/true)) {
          if (ftruncate(fd_, note.logLength) != 0) FailSettling(errno);
          if (int flushed = Flush(fd_)) FailSettling(flushed);
        } else if (int cut = CutFragmentAfter(note.logLength)) {
          FailSettling(cut);
        }
      } else if (!Holds(note.logLength, line, /*alone=*/false)) {
        if (int cut = CutFragmentAfter(note.logLength)) FailSettling(cut);
        const char* operation;
        if (int appended = Append(note.line, operation)) FailSettling(appended);
      }
    }
    if (note_) {
      if (ftruncate(note_.get(), 0) != 0) FailSettling(errno);
      if (settled) {
        if (int flushed = Flush(note_.get())) FailSettling(flushed);
      }
      return;
    }
    if (unlink(notePath_.c_str()) != 0 && errno != ENOENT) FailSettling(errno);
    SyncFolderOf(notePath_);
  }

  OwnedDescriptor descriptor_;
  int fd_;  // descriptor_'s
  std::string dosPath_;
  std::string notePath_;
  std::shared_ptr<OpenFiles> openFiles_;
  std::pair<uint64_t, uint64_t> identity_;
  bool registered_ = false;
  bool locked_ = false;
  bool lockHeld_ = false;  // the lock was had, not only asked for
  OwnedDescriptor note_;   // open while the lock is held for a note
  bool noteMade_ = false;   // note_ was made by this run, its entry not yet durable
  std::pair<uint64_t, uint64_t> noteIdentity_;  // note_'s device and inode
  std::optional<std::pair<uint64_t, uint64_t>> durableNote_;  // whose entry this run flushed
  std::string line_;
};

bool PosixKillLog::Ready(std::string& reason) {
  struct stat status;
  int error = fstat(fd_, &status) != 0 ? errno : 0;
  if (error == 0 && !S_ISREG(status.st_mode)) {
    reason = "Not a regular file";
    return false;
  }
  // A read-only file takes no lines, whoever runs the program.
  if (error == 0 && (status.st_mode & S_IWUSR) == 0) error = EACCES;
  if (error == 0) {
    identity_ = {status.st_dev, status.st_ino};
    openFiles_->insert(identity_);
    registered_ = true;
    Lock();
    error = CutAtCtrlZ(status.st_size);
    // A note that cannot be written would stop the first deletion: better
    // to know before the scan. Under the lock the note stays, empty, and
    // its entry is made durable now, once for the run.
    if (error == 0 && lockHeld_) error = OpenNote();
    if (error == 0) Recover();
    if (error == 0 && note_) {
      if ((error = Flush(note_.get())) == 0) MakeNoteEntryDurable();
    } else if (error == 0 && (error = WriteNote("")) == 0) {
      unlink(notePath_.c_str());
    }
    Release();
  }
  if (error != 0) reason = std::strerror(error);
  return error == 0;
}

}  // namespace

std::unique_ptr<AppendFile> OpenPosixKillLog(OwnedDescriptor fd, std::string dosPath,
                                             std::string hostPath,
                                             std::shared_ptr<OpenFiles> openFiles,
                                             std::string& reason) {
  auto log = std::make_unique<PosixKillLog>(std::move(fd), std::move(dosPath), std::move(hostPath),
                                            std::move(openFiles));
  if (!log->Ready(reason)) return nullptr;
  return log;
}

}  // namespace zemp
