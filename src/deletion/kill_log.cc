#include "deletion/kill_log.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/host_io.h"
#include "platform/stop_signal.h"

namespace zemp {
namespace {

constexpr char kCtrlZ = 26;
constexpr int64_t kCtrlZReach = 128;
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

// Reads up to `capacity` bytes from `offset` on into `buffer`, fewer only
// at the end of the file, `got` saying how many; 0 or the error (EINTR
// when a stop signal is pending).
int ReadAtFull(HostFile& file, int64_t offset, char* buffer, size_t capacity, size_t& got) {
  got = 0;
  while (got < capacity) {
    size_t count = 0;
    if (int error = file.ReadAt(offset + static_cast<int64_t>(got), buffer + got,
                                capacity - got, count)) {
      return error;
    }
    if (count == 0) break;
    got += count;
  }
  return 0;
}

// Reads what is left of `file` into `bytes`; 0 or the error.
int ReadRest(HostFile& file, std::string& bytes) {
  char chunk[4096];
  for (;;) {
    size_t got = 0;
    if (int error = UnlessStopped(file.Read(chunk, sizeof chunk, got))) return error;
    if (got == 0) return 0;
    bytes.append(chunk, got);
  }
}

int Flush(HostFile& file) { return UnlessStopped(file.Sync()); }

// The length of `file`, or -1 with the error in `error`.
int64_t LengthOf(HostFile& file, int& error) {
  HostFacts facts;
  error = UnlessStopped(file.Facts(facts));
  return error == 0 ? facts.size : -1;
}

class KillLog : public AppendFile {
 public:
  KillLog(Host& host, std::unique_ptr<HostFile> log, std::string dosPath, std::string hostPath,
          std::shared_ptr<OpenFiles> openFiles)
      : host_(&host),
        log_(std::move(log)),
        dosPath_(std::move(dosPath)),
        notePath_(std::move(hostPath) + kNoteSuffix),
        openFiles_(std::move(openFiles)) {}

  ~KillLog() override {
    if (registered_) openFiles_->erase(openFiles_->find(identity_));
    // Closing the file lets go of the lock as well.
  }

  // Readies the log as OpenKillLog promises; false, with the reason in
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
      if (int error = UnlessStopped(EndLastLine())) FailNote(error);
      int error;
      int64_t length = LengthOf(*log_, error);
      if (error != 0) FailNote(error);
      Note note{length,    kill.device,   kill.inode, kill.size, kill.modified,
                std::string(kill.line), std::string(kill.hostPath)};
      error = UnlessStopped(WriteNote(NoteBytes(note)));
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
      note_->Truncate(0);
    } else {
      host_->Remove(notePath_);
    }
    Release();
  }

 private:
  void Lock() {
    // Other runs hold the lock only for the moment of a line or a note;
    // where the file system has no locks, a run goes on without.
    lockHeld_ = UnlessStopped(log_->Lock()) == 0;
    locked_ = true;
  }
  void Unlock() {
    log_->Unlock();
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
    OpenMode mode{.write = true, .followLink = false, .noWait = true};
    int error = UnlessStopped(host_->Open(notePath_, mode, note_));
    noteMade_ = error == ENOENT;
    if (noteMade_) {
      mode.create = true;
      mode.exclusive = true;
      mode.createMode = 0666;
      error = UnlessStopped(host_->Open(notePath_, mode, note_));
    }
    if (error != 0) {
      note_.reset();
      return error;
    }
    HostFacts facts;
    if ((error = UnlessStopped(note_->Facts(facts))) != 0) return error;
    if (facts.kind != HostFacts::Kind::kFile) return EEXIST;
    noteIdentity_ = {facts.device, facts.inode};
    return 0;
  }

  // Makes the open note's entry durable, unless this run did so already.
  void MakeNoteEntryDurable() {
    if (!noteMade_ && durableNote_ && *durableNote_ == noteIdentity_) return;
    SyncFolderOf(*host_, notePath_);
    durableNote_ = noteIdentity_;
    noteMade_ = false;
  }

  // Appends text and CR LF and flushes them; on failure cuts the log back to
  // where the line began, so that no fragment is left for the next line to
  // be glued to, and no line that the disk may not hold is taken for one
  // that it does: a line whose flush failed is cut too, and goes in again
  // from the note. 0, or the error number with the failed operation. Throws
  // StopSignalled, after the cut, when a stop signal ends a write or a
  // flush.
  int Append(std::string_view text, const char*& operation) {
    operation = "write";
    int error;
    int64_t length = LengthOf(*log_, error);
    if (error != 0) return error;
    bool ended = true;
    if ((error = LastLineEnded(length, ended)) != 0) return error;
    line_.assign(ended ? "" : kLineEnd).append(text).append(kLineEnd);
    if ((error = WriteAll(*log_, line_)) != 0) {
      CutBack(length);
      UnlessStopped(error);
      return error;
    }
    operation = "flush";
    if ((error = log_->Sync()) != 0) {
      CutBack(length);
      UnlessStopped(error);
    }
    return error;
  }

  // Cuts the log back to `length` after a write that failed, and makes
  // that durable; a failure here leaves what the next run's settling and
  // line ends deal with.
  void CutBack(int64_t length) {
    if (log_->Truncate(length) == 0) log_->Sync();
  }

  // Whether the log of `length` bytes ends with a line end, or is empty, in
  // `ended`; 0 or the error of the read.
  int LastLineEnded(int64_t length, bool& ended) {
    ended = true;
    if (length == 0) return 0;
    char last = 0;
    size_t got = 0;
    if (int error = UnlessStopped(ReadAtFull(*log_, length - 1, &last, 1, got))) return error;
    ended = got == 0 || kLineEnd.find(last) != std::string_view::npos;
    return 0;
  }

  // Ends a last line that has no line end (a hand edit), durably, so that
  // the next line is not glued to it. 0 or the error number; EINTR when a
  // stop signal came while the write waited.
  int EndLastLine() {
    int error;
    int64_t length = LengthOf(*log_, error);
    if (error != 0) return error;
    bool ended = true;
    if ((error = LastLineEnded(length, ended)) != 0) return error;
    if (ended) return 0;
    if ((error = WriteAll(*log_, kLineEnd)) != 0) {
      CutBack(length);
      return error;
    }
    return Flush(*log_);
  }

  // Writes the note whole and durably; 0 or the error, EINTR when a stop
  // signal came while a write waited. Under the lock, into the open note,
  // which Recover has emptied; without one, under its name where no note
  // may stand (one another run left is never written over). A note that
  // cannot be written whole is emptied or removed again. Throws
  // StopSignalled when a stop signal ends a flush that waits.
  int WriteNote(std::string_view bytes) {
    if (note_) return WriteNoteInPlace(bytes);
    OpenMode mode{
        .write = true, .create = true, .exclusive = true, .followLink = false, .createMode = 0666};
    std::unique_ptr<HostFile> file;
    if (int error = UnlessStopped(host_->Open(notePath_, mode, file))) return error;
    int error;
    try {
      error = WriteAll(*file, bytes);
      if (error == 0) error = Flush(*file);
    } catch (const StopSignalled&) {
      file.reset();
      host_->Remove(notePath_);
      throw;
    }
    file.reset();
    if (error != 0) {
      host_->Remove(notePath_);
      return error;
    }
    SyncFolderOf(*host_, notePath_);
    return 0;
  }

  int WriteNoteInPlace(std::string_view bytes) {
    int error;
    try {
      error = note_->Rewind();
      if (error == 0) error = WriteAll(*note_, bytes);
      if (error == 0) error = Flush(*note_);
    } catch (const StopSignalled&) {
      note_->Truncate(0);
      throw;
    }
    if (error != 0) {
      note_->Truncate(0);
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
  int CutAtCtrlZ(int64_t length) {
    int64_t reach = std::min(length, kCtrlZReach);
    char tail[kCtrlZReach];
    size_t count = 0;
    if (int error = UnlessStopped(
            ReadAtFull(*log_, length - reach, tail, static_cast<size_t>(reach), count))) {
      return error;
    }
    const char* ctrlZ = std::find(tail, tail + count, kCtrlZ);
    if (ctrlZ == tail + count) return 0;
    if (std::string_view(ctrlZ, static_cast<size_t>(tail + count - ctrlZ)).find_first_of(kLineEnd) !=
        std::string_view::npos) {
      return 0;
    }
    if (int error = log_->Truncate(length - reach + (ctrlZ - tail))) return error;
    return Flush(*log_);
  }

  // True when the log holds `bytes` from `at` on, and nothing after them
  // when `alone`.
  bool Holds(int64_t at, std::string_view bytes, bool alone) {
    HostFacts facts;
    int64_t end = at + static_cast<int64_t>(bytes.size());
    if (log_->Facts(facts) != 0 || at < 0 || facts.size < end) return false;
    if (alone && facts.size != end) return false;
    std::string found(bytes.size(), '\0');
    size_t got = 0;
    return ReadAtFull(*log_, at, found.data(), found.size(), got) == 0 && got == found.size() &&
           found == bytes;
  }

  // Cuts off what follows the last line end from `at` on: the fragment of
  // a line whose write a crash cut short. 0 or the error.
  int CutFragmentAfter(int64_t at) {
    int error;
    int64_t length = LengthOf(*log_, error);
    if (error != 0) return error;
    if (at < 0 || length <= at) return 0;
    std::string tail(static_cast<size_t>(length - at), '\0');
    size_t count = 0;
    if ((error = UnlessStopped(ReadAtFull(*log_, at, tail.data(), tail.size(), count))) != 0) {
      return error;
    }
    tail.resize(count);
    size_t lineEnd = tail.find_last_of(kLineEnd);
    size_t keep = lineEnd == std::string::npos ? 0 : lineEnd + 1;
    if (keep == tail.size()) return 0;
    if ((error = log_->Truncate(at + static_cast<int64_t>(keep))) != 0) return error;
    return Flush(*log_);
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
    int error = note_ ? ReadRest(*note_, bytes) : ReadWhole(*host_, notePath_, bytes);
    if (error == ENOENT) return;
    if (error != 0) FailSettling(error);
    if (note_ && bytes.empty()) return;
    Note note;
    bool settled = ParseNote(bytes, note);
    if (settled) {
      HostFacts facts;
      int looked = UnlessStopped(host_->Facts(note.hostPath, Links::kDoNotFollow, facts));
      if (looked != 0 && looked != ENOENT && looked != ENOTDIR) FailSettling(looked);
      bool present = looked == 0 && facts.device == note.device && facts.inode == note.inode &&
                     facts.size == note.size && facts.modified == note.modified;
      std::string line = note.line + std::string(kLineEnd);
      if (present) {
        // Only a deletion that did not last can have logged a file still
        // there.
        if (Holds(note.logLength, line, /*alone=*/true)) {
          if (int cut = log_->Truncate(note.logLength)) FailSettling(cut);
          if (int flushed = Flush(*log_)) FailSettling(flushed);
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
      if (int emptied = note_->Truncate(0)) FailSettling(emptied);
      if (settled) {
        if (int flushed = Flush(*note_)) FailSettling(flushed);
      }
      return;
    }
    if (int removed = host_->Remove(notePath_); removed != 0 && removed != ENOENT) {
      FailSettling(removed);
    }
    SyncFolderOf(*host_, notePath_);
  }

  Host* host_;  // outlives the log
  std::unique_ptr<HostFile> log_;
  std::string dosPath_;
  std::string notePath_;
  std::shared_ptr<OpenFiles> openFiles_;
  std::pair<uint64_t, uint64_t> identity_;
  bool registered_ = false;
  bool locked_ = false;
  bool lockHeld_ = false;           // the lock was had, not only asked for
  std::unique_ptr<HostFile> note_;  // open while the lock is held for a note
  bool noteMade_ = false;  // note_ was made by this run, its entry not yet durable
  std::pair<uint64_t, uint64_t> noteIdentity_;  // note_'s device and inode
  std::optional<std::pair<uint64_t, uint64_t>> durableNote_;  // whose entry this run flushed
  std::string line_;
};

bool KillLog::Ready(std::string& reason) {
  HostFacts facts;
  int error = log_->Facts(facts);
  if (error == 0 && facts.kind != HostFacts::Kind::kFile) {
    reason = "Not a regular file";
    return false;
  }
  // A read-only file takes no lines, whoever runs the program.
  if (error == 0 && !facts.ownerWritable()) error = EACCES;
  if (error == 0) {
    identity_ = {facts.device, facts.inode};
    openFiles_->insert(identity_);
    registered_ = true;
    Lock();
    error = CutAtCtrlZ(facts.size);
    // A note that cannot be written would stop the first deletion: better
    // to know before the scan. Under the lock the note stays, empty, and
    // its entry is made durable now, once for the run.
    if (error == 0 && lockHeld_) error = OpenNote();
    if (error == 0) Recover();
    if (error == 0 && note_) {
      if ((error = Flush(*note_)) == 0) MakeNoteEntryDurable();
    } else if (error == 0 && (error = WriteNote("")) == 0) {
      host_->Remove(notePath_);
    }
    Release();
  }
  if (error != 0) reason = std::strerror(error);
  return error == 0;
}

}  // namespace

std::unique_ptr<AppendFile> OpenKillLog(Host& host, std::unique_ptr<HostFile> log,
                                        std::string dosPath, std::string hostPath,
                                        std::shared_ptr<OpenFiles> openFiles,
                                        std::string& reason) {
  auto killLog = std::make_unique<KillLog>(host, std::move(log), std::move(dosPath),
                                           std::move(hostPath), std::move(openFiles));
  if (!killLog->Ready(reason)) return nullptr;
  return killLog;
}

}  // namespace zemp
