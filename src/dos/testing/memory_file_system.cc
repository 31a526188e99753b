/*
 * Turns DOS paths into paths of an in-memory host, builds a test's tree there, and runs the DOS
 * services on it with failures on demand. A service call is first noted and looked up among the
 * faults; only without a fault does it go on to the services, which are built when first needed
 * and dropped when the tree changes. The services reach the host through a wrapper that breaks
 * reads, writes and flushes. The two levels share the call counter and the maps from host path to
 * DOS name, which an opening must fill before the file's reads or writes can be matched to a
 * fault.
 */
#include "dos/testing/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/stop_signal.h"
#include "text/dos_path.h"
#include "text/text.h"

namespace zemp {
namespace {

// The system's error whose words are `reason`; EIO for words of none.
int ErrorOf(const std::string& reason) {
  // Tries the numbers upwards and takes the first whose words match exactly, so a misspelt reason
  // ends as EIO and not as an error of its own.
  for (int error = 1; error < 256; ++error) {
    if (reason == std::strerror(error)) return error;
  }
  return EIO;
}

// Noon, local time, of the day of a DOS date word, in nanoseconds since
// 1970: a time that the services report as that day whatever the zone.
int64_t NoonOf(uint16_t dateWord) {
  // The word holds the years since 1980 above bit 9, the month in four bits and the day in the low
  // five. 7209 is 14 * 512 + 1 * 32 + 9, so tm_year becomes 94, tm_mon 0 and tm_mday 9: January 9,
  // 1994.
  std::tm day{};
  day.tm_year = 80 + (dateWord >> 9);
  day.tm_mon = ((dateWord >> 5) & 0xF) - 1;
  day.tm_mday = dateWord & 0x1F;
  day.tm_hour = 12;
  // Leaves it to mktime to find out whether daylight saving holds on that day; a fixed 0 would
  // shift noon by an hour in summer.
  day.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&day)) * 1'000'000'000;
}

// The line of a pending note's bytes (see the kill log), or empty: the
// header's sixth number is its length.
std::string NotedLine(std::string_view note) {
  constexpr std::string_view kMark = "ZEMP PENDING";
  size_t header = note.find('\n');
  if (!note.starts_with(kMark) || header == std::string_view::npos) return {};
  // The mark holds no newline, so the header ends at or after the mark and the subtraction cannot
  // wrap.
  std::string_view numbers = note.substr(kMark.size(), header - kMark.size());
  uint64_t length = 0;
  // Each turn steps past one blank and reads the number behind it over the last one, so after six
  // turns `length` holds the sixth: " 1 2 3 4 5 7" gives 7. A header with fewer than six blanks
  // gives an empty line.
  for (int n = 0; n < 6; ++n) {
    size_t blank = numbers.find(' ');
    if (blank == std::string_view::npos) return {};
    numbers.remove_prefix(blank + 1);
    std::from_chars(numbers.data(), numbers.data() + numbers.size(), length);
  }
  std::string_view body = note.substr(header + 1);
  // A body shorter than its stated length is given as far as it goes.
  return std::string(body.substr(0, std::min<size_t>(length, body.size())));
}

}  // namespace

// The memory host as the services see it: the reads of the text files, the
// writes and flushes of the kill logs and the writes of their notes count
// as the facade's calls, and break as its faults say.
class MemoryFileSystem::WatchedHost final : public Host {
 public:
  WatchedHost(MemoryFileSystem& files, MemoryHost& host) : files_(files), host_(host) {}

  int Open(const std::string& path, const OpenMode& mode,
           std::unique_ptr<HostFile>& file) override {
    // The file is wrapped under the path the services opened it by, the key by which its faults
    // are found later. On an error `file` stays as the caller had it.
    std::unique_ptr<HostFile> opened;
    if (int error = host_.Open(path, mode, opened)) return error;
    file = std::make_unique<WatchedFile>(files_, std::move(opened), path);
    return 0;
  }
  int OpenFolder(const std::string& path, std::unique_ptr<HostFolder>& folder) override {
    return host_.OpenFolder(path, folder);
  }
  int Facts(const std::string& path, Links links, HostFacts& facts) override {
    return host_.Facts(path, links, facts);
  }
  int Remove(const std::string& path) override { return host_.Remove(path); }
  int Rename(const std::string& from, const std::string& to) override {
    return host_.Rename(from, to);
  }
  int Replace(const std::string& from, const std::string& to) override {
    return host_.Replace(from, to);
  }
  std::thread StartWorker(const char* name, std::function<void()> work) override {
    return host_.StartWorker(name, std::move(work));
  }
  int MakeFolder(const std::string& path) override { return host_.MakeFolder(path); }
  int RealPath(const std::string& path, std::string& real) override {
    return host_.RealPath(path, real);
  }
  int ReadLink(const std::string& path, std::string& target) override {
    return host_.ReadLink(path, target);
  }
  std::vector<HostMount> Mounts() override { return host_.Mounts(); }
  std::string WorkingFolder() override { return host_.WorkingFolder(); }
  size_t RaiseOpenLimit() override { return host_.RaiseOpenLimit(); }
  uint64_t ProcessId() override { return host_.ProcessId(); }
  bool ProcessRuns(uint64_t process) override { return host_.ProcessRuns(process); }

 private:
  class WatchedFile final : public HostFile {
   public:
    WatchedFile(MemoryFileSystem& files, std::unique_ptr<HostFile> file, std::string path)
        : files_(files), file_(std::move(file)), path_(std::move(path)) {}

    int Read(char* buffer, size_t capacity, size_t& got) override {
      // The lookup counts the read even when nothing is to go wrong. A short read is a real one
      // with room for a single byte, so it succeeds and the next read goes on from there.
      if (const Fault* fault = FaultOn(files_.readers_, path_, Call::kRead)) {
        if (fault->how == Breakage::kShort)
          return file_->Read(buffer, std::min<size_t>(capacity, 1), got);
        return Broken(*fault);
      }
      return file_->Read(buffer, capacity, got);
    }
    int ReadAt(int64_t offset, char* buffer, size_t capacity, size_t& got) override {
      // Passed on without a lookup: reads at an offset are neither counted nor broken.
      return file_->ReadAt(offset, buffer, capacity, got);
    }
    int Write(std::string_view bytes, size_t& written) override {
      const Fault* fault = FaultOn(files_.logs_, path_, Call::kWrite);
      // A note lies beside its log under the log's path plus ".PND", so taking four characters off
      // finds the log: "/C/KILLED.FIL.PND" leads to the faults set for the name that
      // "/C/KILLED.FIL" was opened under.
      if (fault == nullptr && path_.ends_with(".PND")) {
        fault = FaultOn(files_.logs_, path_.substr(0, path_.size() - 4), Call::kNotePending);
      }
      if (fault == nullptr) return file_->Write(bytes, written);
      if (fault->how == Breakage::kShort) {
        // Half the line goes in before the disk is full.
        size_t half = 0;
        // Of ten bytes five reach the file; a single byte is dropped whole. The caller is still
        // told that nothing was written, so the file can hold a torn line that the returned count
        // does not show.
        if (bytes.size() > 1) file_->Write(bytes.substr(0, bytes.size() / 2), half);
      }
      written = 0;
      return Broken(*fault);
    }
    int Wait(bool forWrite, int milliseconds) override {
      return file_->Wait(forWrite, milliseconds);
    }
    int Sync() override {
      // Looks up the path as it is, without the step from a note to its log that Write takes, so
      // flushing a note does not count as a flush of the log.
      if (const Fault* fault = FaultOn(files_.logs_, path_, Call::kFlush)) return Broken(*fault);
      return file_->Sync();
    }
    int Truncate(int64_t length) override { return file_->Truncate(length); }
    int Rewind() override { return file_->Rewind(); }
    int Facts(HostFacts& facts) override { return file_->Facts(facts); }
    int Lock() override { return file_->Lock(); }
    void Unlock() override { file_->Unlock(); }
    int SetOwner(uint32_t owner, uint32_t group) override { return file_->SetOwner(owner, group); }
    int SetMode(uint32_t mode) override { return file_->SetMode(mode); }
    int SetModified(int64_t modified) override { return file_->SetModified(modified); }

   private:
    // The fault of `call` on the file at `path` when it is one of `opened`.
    const Fault* FaultOn(const std::map<std::string, std::string>& opened, const std::string& path,
                         Call call) {
      // A path that was never registered returns before FaultOf, so calls on other files do not
      // move the count that BreakCall goes by.
      auto named = opened.find(path);
      return named == opened.end() ? nullptr : files_.FaultOf(call, named->second);
    }
    // A call broken as `fault` says: interrupted by a stop signal, or failed.
    static int Broken(const Fault& fault) {
      if (fault.how == Breakage::kInterrupted) {
        // The stop is noted before EINTR goes back, so a caller that looks for a stop on seeing
        // EINTR finds it.
        NoteStopSignal(SIGTERM);
        return EINTR;
      }
      return ErrorOf(fault.reason);
    }

    MemoryFileSystem& files_;
    std::unique_ptr<HostFile> file_;
    std::string path_;
  };

  MemoryFileSystem& files_;
  MemoryHost& host_;
};

MemoryFileSystem::MemoryFileSystem(std::string_view workingFolder)
    : watched_(std::make_unique<WatchedHost>(*this, host_)) {
  // A stop that an interrupted call of an earlier face noted is not this
  // one's.
  ClearStopSignal();
  // The order matters: the drive must have its root before HostOf can translate the folder, and
  // HostOf needs workingFolder_ for every later path without a drive or leading separator.
  workingDrive_ = DriveOf(workingFolder);
  MakeDrive(workingDrive_);
  std::string folder(workingFolder);
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';
  workingFolder_ = HostOf(folder);
  MakeFolders(workingFolder_);
}

// Defined here, where WatchedHost is a complete type, as the unique_ptr that holds it needs for
// its deletion.
MemoryFileSystem::~MemoryFileSystem() = default;

// A leading separator without a letter means drive C, whatever the working drive is: with D:\WORK
// as the working folder, "\TMP" lies on C and "TMP" on D.
char MemoryFileSystem::DriveOf(std::string_view path) const {
  if (path.size() >= 2 && path[1] == ':') return Upper(path[0]);
  if (!path.empty() && IsDosSeparator(path[0])) return 'C';
  return workingDrive_;
}

// Works on the text alone: it looks up no entry, keeps the case and leaves "." and ".." as
// components. HostPathOf is the one that finds an entry as the services do.
std::string MemoryFileSystem::HostOf(std::string_view path) const {
  char drive = DriveOf(path);
  // A drive letter alone makes a path start at the drive's root, so "D:GAMES" and "D:\GAMES" both
  // give "/D/GAMES".
  bool rooted = path.size() >= 2 && path[1] == ':';
  if (rooted) path.remove_prefix(2);
  rooted = rooted || (!path.empty() && IsDosSeparator(path[0]));
  const std::string* root = drives_.Folder(drive);
  std::string host = !rooted           ? workingFolder_
                     : root != nullptr ? *root
                                       : "/" + std::string(1, drive);
  size_t start = 0;
  // Runs one step past the end so that the last component is closed like the others. Empty
  // components are skipped: "D:/GAMES//A.ZIP" gives "/D/GAMES/A.ZIP".
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsDosSeparator(path[i])) continue;
    if (i > start) {
      if (host.back() != '/') host += '/';
      host.append(path.substr(start, i - start));
    }
    start = i + 1;
  }
  // A path that names a folder by its separator keeps it.
  if (!path.empty() && IsDosSeparator(path.back()) && host.back() != '/') host += '/';
  return host;
}

void MemoryFileSystem::MakeDrive(char letter) {
  // A C: mapped to the host's own root counts as not yet made and is given "/C"; otherwise its
  // files would lie among the folders of the other drives.
  if (drives_.Folder(letter) != nullptr && (letter != 'C' || *drives_.Folder(letter) != "/")) {
    return;
  }
  std::string root = "/" + std::string(1, letter);
  MakeFolders(root);
  drives_.Map(letter, root);
  TreeChanged();
}

void MemoryFileSystem::MakeFolders(const std::string& hostPath) { host_.AddFolder(hostPath); }

void MemoryFileSystem::AddFile(std::string_view path, std::string_view bytes, uint16_t dateWord) {
  // The drive comes first because HostOf uses its root: with C: still at "/", "C:\X" would become
  // "/X" and not "/C/X".
  MakeDrive(DriveOf(path));
  host_.AddFile(HostOf(path), bytes, NoonOf(dateWord));
  TreeChanged();
}

void MemoryFileSystem::AddFolder(std::string_view path) {
  MakeDrive(DriveOf(path));
  MakeFolders(HostOf(path));
  TreeChanged();
}

void MemoryFileSystem::AddLink(std::string_view path, std::string_view target) {
  MakeDrive(DriveOf(path));
  // The target is stored as a full host path, its components as written. Only the link's own drive
  // is made, not the target's.
  host_.AddLink(HostOf(path), HostOf(target));
  TreeChanged();
}

void MemoryFileSystem::MapDrive(char letter, std::string_view folder) {
  std::string text(folder);
  MakeDrive(DriveOf(text));
  // A trailing separator is taken off the root, so "C:\GAMES\" gives "/C/GAMES"; a lone "/" stays.
  // The working folder keeps the host path found at construction, even when its drive is mapped
  // anew.
  std::string root = HostOf(text);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  MakeFolders(root);
  drives_.Map(Upper(letter), root);
  TreeChanged();
}

void MemoryFileSystem::SetReadOnly(std::string_view path) {
  std::string host = HostPathOf(path);
  // Clears the write bits of owner, group and others, so 0644 becomes 0444. A path that leads
  // nowhere changes nothing.
  if (std::optional<HostFacts> facts = host_.FactsOf(host))
    host_.SetMode(host, facts->mode & ~0222u);
}

void MemoryFileSystem::ChangeStatus(std::string_view path) {
  std::string host = HostPathOf(path);
  // Sets the mode the entry already has, so that no other fact changes along with the change time.
  if (std::optional<HostFacts> facts = host_.FactsOf(host)) host_.SetMode(host, facts->mode);
}

void MemoryFileSystem::Remove(std::string_view path) {
  // The entry is looked up with the present services, which are dropped only afterwards.
  host_.RemoveEntry(HostPathOf(path));
  TreeChanged();
}

void MemoryFileSystem::SetSize(std::string_view path, int64_t size) {
  host_.SetSize(HostPathOf(path), size);
}

void MemoryFileSystem::Fail(Call call, std::string_view name, uint16_t code, std::string reason) {
  // A second fault for the same call and name replaces the first. `how` keeps its default, so
  // these faults fail outright and are never short or interrupted.
  faults_[{call, std::string(name)}] = Fault{code, std::move(reason)};
}

void MemoryFileSystem::BreakCall(uint64_t n, Breakage how) {
  // The count is not started again here. An `n` already passed breaks nothing, except with
  // kFailsOnward, which then breaks from the next call on.
  broken_ = n;
  brokenFault_ = Fault{dos_error::kDeviceFault, "Input/output error", how};
}

bool MemoryFileSystem::CanBreak(Call call, Breakage how) {
  switch (how) {
    case Breakage::kFails:
    case Breakage::kFailsOnward:
      return true;
    case Breakage::kShort:
      // Only a read and a line's write can be done in part; a note, though also written, cannot be
      // asked to be short.
      return call == Call::kRead || call == Call::kWrite;
    case Breakage::kInterrupted:
      return call == Call::kRead || call == Call::kWrite || call == Call::kFlush ||
             call == Call::kNotePending;
  }
  return false;
}

const MemoryFileSystem::Fault* MemoryFileSystem::FaultOf(Call call, std::string_view name) const {
  // Counted before anything is decided, so the first call has n = 1 and a failing call takes a
  // place too. If BreakCall(3, kShort) meets a FindFirst as the third call, CanBreak refuses and a
  // fault set by Fail still applies.
  countedCalls_.push_back(call);
  uint64_t n = countedCalls_.size();
  bool onward = brokenFault_.how == Breakage::kFailsOnward;
  if (broken_ != 0 && (n == broken_ || (onward && n > broken_)) &&
      CanBreak(call, brokenFault_.how)) {
    return &brokenFault_;
  }
  auto fault = faults_.find({call, std::string(name)});
  return fault == faults_.end() ? nullptr : &fault->second;
}

std::string MemoryFileSystem::PendingNote(std::string_view logName) const {
  // The map is keyed by host path, so the DOS name has to be searched for, and it must be spelled
  // as when the log was opened.
  for (const auto& [hostPath, dosName] : logs_) {
    if (dosName == logName) return NotedLine(host_.Bytes(hostPath + ".PND"));
  }
  return {};
}

std::string MemoryFileSystem::MoveAsideTo(std::string_view folder) {
  // Adding the folder also drops the services, so the next call builds them with the aside folder
  // set below.
  AddFolder(folder);
  asideFolder_ = HostOf(folder);
  while (asideFolder_.size() > 1 && asideFolder_.back() == '/') asideFolder_.pop_back();
  return asideFolder_;
}

DosFileSystem& MemoryFileSystem::Services() {
  // The services get the watched host, not the bare one, or no read or write would be counted. The
  // reference holds until the tree next changes.
  if (!services_) {
    services_ = asideFolder_.empty()
                    ? NewDosFileSystem(*watched_, drives_, workingFolder_)
                    : NewDosFileSystem(*watched_, drives_, workingFolder_,
                                       AsideFolder(*watched_, asideFolder_));
  }
  return *services_;
}

const MemoryFileSystem::Fault* MemoryFileSystem::Called(const char* service, Call call,
                                                        std::string_view name) {
  // Noted before the fault is looked up, so calls() lists failed calls too. Reads, writes, flushes
  // and notes do not pass here and appear only in countedCalls().
  calls_.push_back(std::string(service) + " " + std::string(name));
  return FaultOf(call, name);
}

bool MemoryFileSystem::Exists(std::string_view path) const {
  // A separate set of services on the bare host sees the tree as it stands now, not the names the
  // running services keep, and leaves calls and faults untouched. The cast is needed because the
  // services take a host they may change.
  std::unique_ptr<DosFileSystem> look =
      NewDosFileSystem(const_cast<MemoryHost&>(host_), drives_, workingFolder_);
  std::string host = look->HostPathOf(path);
  return !host.empty() && host_.Exists(host);
}

std::string MemoryFileSystem::Bytes(std::string_view path) const {
  std::unique_ptr<DosFileSystem> look =
      NewDosFileSystem(const_cast<MemoryHost&>(host_), drives_, workingFolder_);
  std::string host = look->HostPathOf(path);
  return host.empty() ? std::string() : host_.Bytes(host);
}

std::vector<std::string> MemoryFileSystem::Names(std::string_view path) const {
  std::string text(path);
  // The separator makes the path name the folder itself; a bare "D:" is left as it is.
  if (!text.empty() && !IsDosSeparator(text.back()) && text.back() != ':') text += '\\';
  std::unique_ptr<DosFileSystem> look =
      NewDosFileSystem(const_cast<MemoryHost&>(host_), drives_, workingFolder_);
  std::string host = look->HostPathOf(text);
  return host.empty() ? std::vector<std::string>() : host_.Names(host);
}

bool MemoryFileSystem::FileExists(std::string_view name) {
  if (Called("FileExists", Call::kFileExists, name)) return false;
  return Services().FileExists(name);
}

uint16_t MemoryFileSystem::KillFile(std::string_view name, const FileIdentity& shown,
                                    AppendFile& killLog) {
  // A fault returns before the services are reached, so the file stays and no note is written.
  if (const Fault* fault = Called("KillFile", Call::kKillFile, name)) return fault->code;
  return Services().KillFile(name, shown, killLog);
}

// Passed on without Called, as are HostPathOf, CanonicalFolder and FolderPlaces: they cannot be
// made to fail and do not shift the places BreakCall counts.
std::string MemoryFileSystem::DrivesOf(std::string_view name) { return Services().DrivesOf(name); }

uint16_t MemoryFileSystem::FindFirst(FindBuffer& buffer, std::string_view name,
                                     uint16_t attribute) {
  if (const Fault* fault = Called("FindFirst", Call::kFindFirst, name)) return fault->code;
  return Services().FindFirst(buffer, name, attribute);
}

std::string MemoryFileSystem::HostPathOf(std::string_view name) {
  return Services().HostPathOf(name);
}

ContentComparison MemoryFileSystem::CompareFiles(std::string_view nameA, std::string_view nameB,
                                                 const ComparisonWatch& watch) {
  // Only the first name is looked up. A failed comparison has its reason filled in and otherwise
  // keeps the defaults of ContentComparison.
  if (const Fault* fault = Called("CompareFiles", Call::kCompareFiles, nameA)) {
    ContentComparison failed;
    failed.reason = fault->reason;
    return failed;
  }
  return Services().CompareFiles(nameA, nameB, watch);
}

std::string MemoryFileSystem::CanonicalFolder(std::string_view folderText) {
  return Services().CanonicalFolder(folderText);
}

std::vector<FolderPlace> MemoryFileSystem::FolderPlaces(std::string_view folderText) {
  return Services().FolderPlaces(folderText);
}

FileSystem::RestoreOutcome MemoryFileSystem::RestoreFile(std::string_view name,
                                                         const std::string& hostCopy,
                                                         std::string& reason) {
  if (const Fault* fault = Called("RestoreFile", Call::kRestoreFile, name)) {
    reason = fault->reason;
    return RestoreOutcome::kFailed;
  }
  return Services().RestoreFile(name, hostCopy, reason);
}

std::unique_ptr<TextFile> MemoryFileSystem::OpenTextFile(std::string_view name, ShareMode mode,
                                                         std::string& reason) {
  if (const Fault* fault = Called("OpenTextFile", Call::kOpenTextFile, name)) {
    reason = fault->reason;
    return nullptr;
  }
  std::string host = Services().HostPathOf(name);
  // Registered before the opening, so that any read from then on is counted. The name ends at its
  // first NUL, so a kRead fault must be set for the cut name, while kOpenTextFile is matched
  // against the whole name as passed.
  if (!host.empty()) readers_[host] = std::string(name.substr(0, name.find('\0')));
  return Services().OpenTextFile(name, mode, reason);
}

std::unique_ptr<AppendFile> MemoryFileSystem::OpenAppendFile(std::string_view name,
                                                             std::string& reason) {
  if (const Fault* fault = Called("OpenAppendFile", Call::kOpenAppendFile, name)) {
    reason = fault->reason;
    return nullptr;
  }
  std::string host = Services().HostPathOf(name);
  // This entry ties the log's writes and flushes, and the writes of its note, to the DOS name.
  // Opening the same file under another spelling replaces the name its faults are looked up by.
  if (!host.empty()) logs_[host] = std::string(name.substr(0, name.find('\0')));
  return Services().OpenAppendFile(name, reason);
}

}  // namespace zemp
