/*
 * Keeps a whole file system in memory behind the host interface, so that tests can build a tree,
 * break chosen calls and look at the result. The builder's calls shape the tree directly. The
 * seam's calls on paths go first through Faulted, which counts them and may give an error, then
 * through Walk, which turns the path into a node and the folders that lead to it. Open files and
 * folders share ownership of their nodes and so outlive the names. One mutex guards the tree, the
 * clock, the faults and the locks; helpers such as Walk and Touch expect it held.
 */
#include "platform/memory/memory_host.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <stdexcept>
#include <utility>

#include "platform/stop_signal.h"

namespace zemp {

using Kind = HostFacts::Kind;

// One entry of the tree, whatever its kind; the kind decides which fields hold anything. A folder
// owns its entries through shared pointers, and an open file or folder may keep a node alive after
// its name has been removed.
struct MemoryHost::Node {
  Kind kind = Kind::kFolder;
  std::map<std::string, std::shared_ptr<Node>, std::less<>> entries;  // a folder's
  // Weak, since the parent already owns this node and a strong pointer back would keep both alive
  // for good.
  std::weak_ptr<Node> parent;  // the folder of the tree that holds it
  std::string bytes;           // a file's
  std::string target;          // a link's
  // Zero means not yet placed: Place then gives the node its folder's device.
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  uint32_t mode = 0;
  uint32_t owner = kOwner;
  uint32_t group = kGroup;
  // A folder where a mount stands: its number, and for a bind mount the
  // folder it shows (a device's root shows itself).
  int mount = 0;
  // Set only on the mount point's own node. Walk steps over to this folder, while Rename looks at
  // the point itself.
  std::shared_ptr<Node> shows;
  // Compared by address and not read through. The File's destructor clears it, so it does not name
  // a File that is gone.
  const void* lockHolder = nullptr;  // the open file that holds its lock
};

// A folder a walk passed through: the folder shown there (a bind mount's
// source for its point), its name in the folder before it, and the mount
// it is reached in.
struct MemoryHost::Step {
  std::shared_ptr<Node> folder;
  // Empty for the root, which is why the loops that spell out a path start at the second step.
  std::string name;
  int mount = 0;
};

// Where a walk ended: the folders on the way to the last entry's folder
// (empty when the path names the root itself), the last entry's name, the
// entry (nullptr when there is none of that name) and the mount it is in.
struct MemoryHost::Walked {
  std::vector<Step> folders;
  std::string name;
  std::shared_ptr<Node> entry;
  int mount = 0;
};

namespace {

// How many links one path may lead through, as a loop of links would.
constexpr int kMaxLinks = 8;
// The mask the process makes its files and folders with.
constexpr uint32_t kMask = 022;
// Where the face's clock starts: 14 November 2023, in nanoseconds.
constexpr int64_t kClockStart = 1'700'000'000LL * 1'000'000'000;

// Cuts a path at its slashes and drops empty parts, so "/a//b/" gives "a" and "b". Whether the
// path was absolute or ended in a slash is lost here; Walk looks at the string itself for that.
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The folder part and the last component of a builder's path.
std::pair<std::string, std::string> Split(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  // A bare name stands in the working folder: "a" gives "." and "a".
  if (slash == std::string_view::npos) return {".", std::string(path)};
  // "/a" gives "/" and "a". "/" alone gives an empty name, which Place refuses.
  return {slash == 0 ? "/" : std::string(path.substr(0, slash)),
          std::string(path.substr(slash + 1))};
}

// Faults are looked up by this exact text, so a folder opened as "/" gives "/a", not "//a".
std::string Joined(const std::string& folder, std::string_view name) {
  return folder.ends_with('/') ? folder + std::string(name) : folder + "/" + std::string(name);
}

ListedType TypeOf(Kind kind) {
  switch (kind) {
    case Kind::kFile:
      return ListedType::kFile;
    case Kind::kFolder:
      return ListedType::kFolder;
    case Kind::kLink:
      return ListedType::kLink;
    case Kind::kOther:
      break;
  }
  return ListedType::kOther;
}

}  // namespace

// An open file: the entry it was opened on (kept when its name goes), the
// position and how it was opened.
class MemoryHost::File : public HostFile {
 public:
  // Takes no lock and does not count itself: OpenLocked raises open_ with the mutex held, and the
  // destructor lowers it again.
  File(MemoryHost& host, std::shared_ptr<Node> node, std::string path, const OpenMode& mode)
      : host_(host), node_(std::move(node)), path_(std::move(path)), mode_(mode) {}

  // Closing lets go of a lock this file still holds and wakes those who wait for it. It takes the
  // mutex, so a File must not be destroyed by a thread that already holds it.
  ~File() override {
    std::lock_guard lock(host_.mutex_);
    if (node_->lockHolder == this) {
      node_->lockHolder = nullptr;
      host_.lockChanged_.notify_all();
    }
    --host_.open_;
  }

  int Read(char* buffer, size_t capacity, size_t& got) override {
    got = 0;
    std::lock_guard lock(host_.mutex_);
    int error = ReadLocked(position_, buffer, capacity, got);
    // On an error got is still 0, so the position stays where it was.
    position_ += static_cast<int64_t>(got);
    return error;
  }

  // Leaves position_ alone, so it can be mixed with Read. A negative offset is turned away before
  // Faulted and does not count as a call.
  int ReadAt(int64_t offset, char* buffer, size_t capacity, size_t& got) override {
    got = 0;
    std::lock_guard lock(host_.mutex_);
    if (offset < 0) return EINVAL;
    return ReadLocked(offset, buffer, capacity, got);
  }

  int Write(std::string_view bytes, size_t& written) override {
    written = 0;
    std::lock_guard lock(host_.mutex_);
    bool shortened = false;
    // Asked before the checks below, so that a refused write counts as a call too.
    if (int error = host_.Faulted(Call::kWrite, path_, &shortened)) return error;
    if (!mode_.write) return EBADF;
    if (bytes.empty()) return 0;
    // A short write takes half, but at least one byte, so that a caller's loop goes forward: 5
    // bytes give 2, and 1 gives 1.
    size_t count = shortened ? std::max<size_t>(1, bytes.size() / 2) : bytes.size();
    std::string& content = node_->bytes;
    // The end is found anew at each write, since another open file may have lengthened the
    // content.
    if (mode_.append) position_ = static_cast<int64_t>(content.size());
    size_t at = static_cast<size_t>(position_);
    // A position past the end, as a Truncate can leave it, gets its gap filled with zero bytes: at
    // position 10 in a file cut to 4 bytes, a write of 3 makes 13 bytes, with zeros at 4 to 9.
    if (content.size() < at + count) content.resize(at + count);
    content.replace(at, count, bytes.substr(0, count));
    position_ += static_cast<int64_t>(count);
    written = count;
    host_.Touch(*node_, true);
    return 0;
  }

  // Nothing here ever waits: there are no FIFOs.
  int Wait(bool, int) override { return 0; }

  int Sync() override {
    std::lock_guard lock(host_.mutex_);
    return host_.Faulted(Call::kSync, path_);
  }

  // Cuts the content, or lengthens it with zero bytes. The position stays as it was, even when it
  // is now past the end.
  int Truncate(int64_t length) override {
    std::lock_guard lock(host_.mutex_);
    if (int error = host_.Faulted(Call::kTruncate, path_)) return error;
    if (!mode_.write || length < 0 || node_->kind != Kind::kFile) return EINVAL;
    node_->bytes.resize(static_cast<size_t>(length));
    host_.Touch(*node_, true);
    return 0;
  }

  int Rewind() override {
    position_ = 0;
    return 0;
  }

  int Facts(HostFacts& facts) override {
    std::lock_guard lock(host_.mutex_);
    if (int error = host_.Faulted(Call::kFacts, path_)) return error;
    host_.FillFacts(*node_, facts);
    return 0;
  }

  // A second holder waits until the lock is let go, looking at the stop
  // signal every few milliseconds, since nothing wakes a condition
  // variable when a signal comes.
  int Lock() override {
    std::unique_lock lock(host_.mutex_);
    if (int error = host_.Faulted(Call::kLock, path_)) return error;
    // The holder is the File, not the thread or the process: asking again through the same File
    // succeeds at once, while a second File on the same node waits.
    if (node_->lockHolder != nullptr && node_->lockHolder != this) {
      ++host_.lockWaiters_;
      // Wakes WaitForLockWaiters, which waits on the same condition for this count to rise.
      host_.lockChanged_.notify_all();
      while (node_->lockHolder != nullptr && PendingStopSignal() == 0) {
        host_.lockChanged_.wait_for(lock, std::chrono::milliseconds(10));
      }
      --host_.lockWaiters_;
      // A lock let go just as a stop signal comes is still taken; only one that is still held
      // gives EINTR.
      if (node_->lockHolder != nullptr) return EINTR;
    }
    node_->lockHolder = this;
    return 0;
  }

  void Unlock() override {
    std::lock_guard lock(host_.mutex_);
    if (node_->lockHolder != this) return;
    node_->lockHolder = nullptr;
    host_.lockChanged_.notify_all();
  }

  int SetOwner(uint32_t owner, uint32_t group) override {
    std::lock_guard lock(host_.mutex_);
    if (int error = host_.Faulted(Call::kSetOwner, path_)) return error;
    // Without root, the one request that passes is the process's own owner and group on an entry
    // it already owns.
    if (!host_.asRoot_ && (owner != kOwner || group != kGroup || node_->owner != kOwner)) {
      return EPERM;
    }
    node_->owner = owner;
    node_->group = group;
    host_.Touch(*node_, false);
    return 0;
  }

  int SetMode(uint32_t mode) override {
    std::lock_guard lock(host_.mutex_);
    if (int error = host_.Faulted(Call::kSetMode, path_)) return error;
    if (!host_.asRoot_ && node_->owner != kOwner) return EPERM;
    // Keeps the permission bits with the set-id and sticky bits. kMask has no part here: it
    // applies when an entry is made, as on POSIX.
    node_->mode = mode & 07777;
    host_.Touch(*node_, false);
    return 0;
  }

  int SetModified(int64_t modified) override {
    std::lock_guard lock(host_.mutex_);
    if (int error = host_.Faulted(Call::kSetModified, path_)) return error;
    if (!host_.asRoot_ && node_->owner != kOwner) return EPERM;
    node_->modified = modified;
    // Only the change time moves; passing true would overwrite the time just set.
    host_.Touch(*node_, false);
    return 0;
  }

 private:
  // The common part of Read and ReadAt. It needs the mutex held and got already 0, since the
  // returns before the copy leave got as it is.
  int ReadLocked(int64_t offset, char* buffer, size_t capacity, size_t& got) {
    bool shortened = false;
    if (int error = host_.Faulted(Call::kRead, path_, &shortened)) return error;
    if (node_->kind == Kind::kFolder) return EISDIR;
    const std::string& content = node_->bytes;
    size_t at = static_cast<size_t>(offset);
    // At or past the end is a success with got at 0, which is how a reader learns of the end.
    if (at >= content.size()) return 0;
    got = std::min(capacity, content.size() - at);
    // A short read gives one byte at most, so a caller has to loop to get the rest.
    if (shortened) got = std::min<size_t>(got, 1);
    std::copy_n(content.data() + at, got, buffer);
    return 0;
  }

  MemoryHost& host_;
  std::shared_ptr<Node> node_;
  std::string path_;
  OpenMode mode_;
  int64_t position_ = 0;
};

// An open folder: the walk to it, from which its entries are looked up.
class MemoryHost::Folder : public HostFolder {
 public:
  // The steps end with the opened folder itself, so the vector is not empty and Walk can go on
  // from its last step.
  Folder(MemoryHost& host, std::vector<Step> steps, std::string path)
      : host_(host), steps_(std::move(steps)), path_(std::move(path)) {}

  ~Folder() override {
    std::lock_guard lock(host_.mutex_);
    --host_.open_;
  }

  int Facts(HostFacts& facts) override {
    std::lock_guard lock(host_.mutex_);
    if (int error = host_.Faulted(Call::kFacts, path_)) return error;
    host_.FillFacts(*steps_.back().folder, facts);
    return 0;
  }

  // The entries are taken as they stand when the listing starts, and handed
  // on with the tree let go, so that `take` may call the host.
  int List(const std::function<void(std::string_view name, ListedType type)>& take) override {
    std::vector<std::pair<std::string, ListedType>> listed;
    {
      std::lock_guard lock(host_.mutex_);
      if (int error = host_.Faulted(Call::kList, path_)) return error;
      // The map keeps its names in order, so a listing comes out sorted; "." and ".." are not in
      // it.
      for (const auto& [name, node] : steps_.back().folder->entries) {
        // With kUnknown the caller has to ask for an entry's facts to learn its kind, as on a file
        // system that lists names without types.
        listed.emplace_back(name, host_.unknownTypes_ ? ListedType::kUnknown : TypeOf(node->kind));
      }
    }
    for (const auto& [name, type] : listed) take(name, type);
    return 0;
  }

  int FactsOf(std::string_view name, Links links, HostFacts& facts) override {
    std::lock_guard lock(host_.mutex_);
    if (int error = host_.Faulted(Call::kFacts, Joined(path_, name))) return error;
    Walked walked;
    // Starts from the nodes held since the open, not from path_, so it still looks in the same
    // folder after a rename.
    if (int error = host_.Walk(name, links == Links::kFollow, walked, &steps_)) return error;
    if (walked.entry == nullptr) return ENOENT;
    host_.FillFacts(*walked.entry, facts);
    return 0;
  }

  int Sync() override {
    std::lock_guard lock(host_.mutex_);
    return host_.Faulted(Call::kSync, path_);
  }

 private:
  MemoryHost& host_;
  std::vector<Step> steps_;
  std::string path_;
};

MemoryHost::MemoryHost() : clock_(kClockStart) {
  root_ = NewNode(Kind::kFolder, 0777 & ~kMask);
  // The root is no folder's entry, so its device is set here and not by Place.
  root_->device = kRootDevice;
  mounts_.push_back({"0:" + std::to_string(kRootDevice), "/", "/"});
}

// Open files and folders must be gone before the host is, since their destructors lock its mutex.
MemoryHost::~MemoryHost() = default;

const char* MemoryHost::NameOf(Call call) {
  switch (call) {
    case Call::kOpen:
      return "Open";
    case Call::kOpenFolder:
      return "OpenFolder";
    case Call::kList:
      return "List";
    case Call::kFacts:
      return "Facts";
    case Call::kRead:
      return "Read";
    case Call::kWrite:
      return "Write";
    case Call::kSync:
      return "Sync";
    case Call::kTruncate:
      return "Truncate";
    case Call::kLock:
      return "Lock";
    case Call::kSetOwner:
      return "SetOwner";
    case Call::kSetMode:
      return "SetMode";
    case Call::kSetModified:
      return "SetModified";
    case Call::kRemove:
      return "Remove";
    case Call::kRename:
      return "Rename";
    case Call::kMakeFolder:
      return "MakeFolder";
    case Call::kRealPath:
      return "RealPath";
    case Call::kReadLink:
      return "ReadLink";
  }
  return "?";
}

// Tells whether a call can break in a given way; only Read and Write can come up short, for one.
// Faulted asks this too, so a BreakCall aimed at a call that cannot break that way leaves it as it
// was.
bool MemoryHost::CanBreak(Call call, Breakage how) {
  switch (how) {
    case Breakage::kFails:
    case Breakage::kFailsOnward:
      return true;
    case Breakage::kShort:
      return call == Call::kRead || call == Call::kWrite;
    case Breakage::kInterrupted:
      return call == Call::kOpen || call == Call::kRead || call == Call::kWrite ||
             call == Call::kSync || call == Call::kLock;
  }
  return false;
}

// The builder.

void MemoryHost::AddFile(std::string_view path, std::string_view bytes, int64_t modified) {
  std::lock_guard lock(mutex_);
  auto node = NewNode(Kind::kFile, 0666 & ~kMask);
  node->bytes = bytes;
  // Set after NewNode, which stamps both times from the clock; the change time keeps that stamp.
  node->modified = modified;
  // An entry already at the path is replaced by the new node, while a File open on the old one
  // keeps the old bytes.
  Place(path, std::move(node));
}

void MemoryHost::AddFolder(std::string_view path) {
  std::lock_guard lock(mutex_);
  MakeFolders(path);
}

void MemoryHost::AddLink(std::string_view path, std::string_view target) {
  std::lock_guard lock(mutex_);
  auto node = NewNode(Kind::kLink, 0777);
  node->target = target;
  Place(path, std::move(node));
}

void MemoryHost::MakeDevice(std::string_view path) {
  std::lock_guard lock(mutex_);
  auto node = NewNode(Kind::kFolder, 0777 & ~kMask);
  // Given before Place, which hands the folder's device only to a node that has none.
  node->device = nextDevice_++;
  node->mount = nextMount_++;
  Place(path, node);
  Walked walked;
  // Walked again to spell the point from the root, however the path was written: "/a/../d" is
  // noted as "/d".
  Walk(path, true, walked);
  std::string point;
  for (size_t i = 1; i < walked.folders.size(); ++i) point += "/" + walked.folders[i].name;
  mounts_.push_back({"0:" + std::to_string(node->device), "/", point + "/" + walked.name});
}

// Makes the point show the source folder itself, not a copy, so that a change made through either
// path is seen through both. The source must exist; the point is made when it is missing.
void MemoryHost::BindMount(std::string_view source, std::string_view point) {
  std::lock_guard lock(mutex_);
  Walked shown;
  if (Walk(source, true, shown) != 0 || shown.entry == nullptr ||
      shown.entry->kind != Kind::kFolder) {
    throw std::invalid_argument("BindMount: no folder at " + std::string(source));
  }
  MakeFolders(point);
  Walked at;
  Walk(point, false, at);
  if (at.folders.empty()) throw std::invalid_argument("BindMount: not on the root");
  // Taken from the parent's entries, since for a point already mounted on Walk gives the folder
  // shown there and not the point.
  std::shared_ptr<Node>& raw = at.folders.back().folder->entries[at.name];
  raw->shows = shown.entry;
  raw->mount = nextMount_++;
  std::string pointText;
  for (size_t i = 1; i < at.folders.size(); ++i) pointText += "/" + at.folders[i].name;
  // The source is named by its device and its path there: the folder /data/x on the root's device
  // is noted as "/data/x", whatever the point is called.
  mounts_.push_back({"0:" + std::to_string(shown.entry->device), PathInDevice(*shown.entry),
                     pointText + "/" + at.name});
}

// The builder's setters make none of the owner checks that File makes, and do nothing when the
// path leads to no entry.
void MemoryHost::SetMode(std::string_view path, uint32_t mode) {
  std::lock_guard lock(mutex_);
  if (auto node = Entry(path)) {
    node->mode = mode & 07777;
    Touch(*node, false);
  }
}

void MemoryHost::SetOwner(std::string_view path, uint32_t owner, uint32_t group) {
  std::lock_guard lock(mutex_);
  if (auto node = Entry(path)) {
    node->owner = owner;
    node->group = group;
    Touch(*node, false);
  }
}

void MemoryHost::SetModified(std::string_view path, int64_t modified) {
  std::lock_guard lock(mutex_);
  if (auto node = Entry(path)) {
    node->modified = modified;
    Touch(*node, false);
  }
}

// Unlike Remove, this takes folders too, with all that is below them, and passes over a missing
// path or the root without a word.
void MemoryHost::RemoveEntry(std::string_view path) {
  std::lock_guard lock(mutex_);
  Walked walked;
  if (Walk(path, false, walked) != 0 || walked.entry == nullptr || walked.folders.empty()) return;
  Node& folder = *walked.folders.back().folder;
  folder.entries.erase(walked.name);
  Touch(folder, true);
}

bool MemoryHost::Exists(std::string_view path) const {
  std::lock_guard lock(mutex_);
  return Entry(path) != nullptr;
}

std::string MemoryHost::Bytes(std::string_view path) const {
  std::lock_guard lock(mutex_);
  auto node = Entry(path, true);
  return node != nullptr && node->kind == Kind::kFile ? node->bytes : std::string();
}

std::vector<std::string> MemoryHost::Names(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  if (auto node = Entry(path, true)) {
    for (const auto& named : node->entries) names.push_back(named.first);
  }
  return names;
}

std::optional<HostFacts> MemoryHost::FactsOf(std::string_view path) const {
  std::lock_guard lock(mutex_);
  auto node = Entry(path);
  if (node == nullptr) return std::nullopt;
  HostFacts facts;
  FillFacts(*node, facts);
  return facts;
}

// Counts open files and open folders together, as the open limit does.
size_t MemoryHost::OpenCount() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void MemoryHost::SetWorkingFolder(std::string folder) {
  std::lock_guard lock(mutex_);
  workingFolder_ = std::move(folder);
}

void MemoryHost::SetOpenLimit(size_t limit) {
  std::lock_guard lock(mutex_);
  openLimit_ = limit;
}

void MemoryHost::SetProcessId(uint64_t process) {
  std::lock_guard lock(mutex_);
  processId_ = process;
}

void MemoryHost::SetProcessRuns(uint64_t process, bool runs) {
  std::lock_guard lock(mutex_);
  if (runs) {
    running_.insert(process);
  } else {
    running_.erase(process);
  }
}

void MemoryHost::RunAsRoot(bool root) {
  std::lock_guard lock(mutex_);
  asRoot_ = root;
}

void MemoryHost::ListUnknownTypes(bool unknown) {
  std::lock_guard lock(mutex_);
  unknownTypes_ = unknown;
}

// The fault stays until error 0 clears it. It matches the path only as the caller spells it: a
// fault on "/a" leaves a call on "/a/" alone.
void MemoryHost::Fail(Call call, std::string_view path, int error) {
  std::lock_guard lock(mutex_);
  if (error == 0) {
    faults_.erase({call, std::string(path)});
  } else {
    faults_[{call, std::string(path)}] = error;
  }
}

// n counts from 1 over the calls made since the host was built, so the next call is the size of
// countedCalls() plus one. Zero breaks nothing.
void MemoryHost::BreakCall(uint64_t n, Breakage how) {
  std::lock_guard lock(mutex_);
  broken_ = n;
  brokenHow_ = how;
}

std::vector<MemoryHost::CountedCall> MemoryHost::countedCalls() const {
  std::lock_guard lock(mutex_);
  return counted_;
}

// Lets a test go on only once other threads are waiting in Lock. There is no time limit, and
// waiters on different files count together.
void MemoryHost::WaitForLockWaiters(size_t count) const {
  std::unique_lock lock(mutex_);
  lockChanged_.wait(lock, [&] { return lockWaiters_ >= count; });
}

// The seam.

// The file is handed over with the tree let go: what `file` held before
// closes, and that takes the tree's mutex.
int MemoryHost::Open(const std::string& path, const OpenMode& mode,
                     std::unique_ptr<HostFile>& file) {
  std::unique_ptr<HostFile> opened;
  int error = OpenLocked(path, mode, opened);
  if (opened != nullptr) file = std::move(opened);
  return error;
}

int MemoryHost::OpenLocked(const std::string& path, const OpenMode& mode,
                           std::unique_ptr<HostFile>& file) {
  std::lock_guard lock(mutex_);
  if (int error = Faulted(Call::kOpen, path)) return error;
  // An exclusive creation makes the entry itself: a link there, even to
  // nowhere, is something that stands there.
  bool exclusive = mode.create && mode.exclusive;
  Walked walked;
  if (int error = Walk(path, mode.followLink && !exclusive, walked)) return error;
  std::shared_ptr<Node> node = walked.entry;
  // Walk succeeds without an entry when only the last name is missing; its folders then hold at
  // least the root, so back() below is valid.
  if (node == nullptr) {
    if (!mode.create) return ENOENT;
    if (path.ends_with('/')) return EISDIR;  // only a folder could stand there
    if (open_ >= openLimit_) return EMFILE;
    Node& folder = *walked.folders.back().folder;
    // A file asked for with mode 0666 comes out as 0644.
    node = NewNode(Kind::kFile, mode.createMode & ~kMask & 07777);
    node->device = folder.device;
    node->parent = walked.folders.back().folder;
    folder.entries[walked.name] = node;
    Touch(folder, true);
  } else {
    if (exclusive) return EEXIST;
    // Reached only when the caller asked for links not to be followed, as with O_NOFOLLOW.
    if (node->kind == Kind::kLink) return ELOOP;
    if (node->kind == Kind::kFolder && mode.write) return EISDIR;
    // Only the owner's bits are looked at, and opening for writing needs the read bit too.
    bool mayRead = (node->mode & 0400) != 0;
    bool mayWrite = (node->mode & 0200) != 0;
    if (!asRoot_ && (!mayRead || (mode.write && !mayWrite))) return EACCES;
    if (open_ >= openLimit_) return EMFILE;
  }
  // Raised after the last check, so that a refused open leaves the count alone.
  ++open_;
  file = std::make_unique<File>(*this, std::move(node), path, mode);
  return 0;
}

// Works in two parts, as Open does: letting go of the folder the caller held before runs its
// destructor, which takes the mutex.
int MemoryHost::OpenFolder(const std::string& path, std::unique_ptr<HostFolder>& folder) {
  std::unique_ptr<HostFolder> opened;
  int error = OpenFolderLocked(path, opened);
  if (opened != nullptr) folder = std::move(opened);
  return error;
}

int MemoryHost::OpenFolderLocked(const std::string& path, std::unique_ptr<HostFolder>& folder) {
  std::lock_guard lock(mutex_);
  if (int error = Faulted(Call::kOpenFolder, path)) return error;
  Walked walked;
  if (int error = Walk(path, true, walked)) return error;
  if (walked.entry == nullptr) return ENOENT;
  if (walked.entry->kind != Kind::kFolder) return ENOTDIR;
  if (open_ >= openLimit_) return EMFILE;
  ++open_;
  // Walk gives the last entry apart from the way to it. Here it becomes the last step, so that
  // later lookups start inside the folder.
  walked.folders.push_back({walked.entry, walked.name, walked.mount});
  folder = std::make_unique<Folder>(*this, std::move(walked.folders), path);
  return 0;
}

int MemoryHost::Facts(const std::string& path, Links links, HostFacts& facts) {
  std::lock_guard lock(mutex_);
  if (int error = Faulted(Call::kFacts, path)) return error;
  Walked walked;
  if (int error = Walk(path, links == Links::kFollow, walked)) return error;
  if (walked.entry == nullptr) return ENOENT;
  FillFacts(*walked.entry, facts);
  return 0;
}

int MemoryHost::Remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (int error = Faulted(Call::kRemove, path)) return error;
  // A final "/" follows no link here: it asks for a folder, and what stands
  // there is taken as it is.
  std::string_view named = path;
  while (named.size() > 1 && named.back() == '/') named.remove_suffix(1);
  Walked walked;
  if (int error = Walk(named, false, walked)) return error;
  if (walked.entry == nullptr) return ENOENT;
  if (walked.folders.empty() || walked.entry->kind == Kind::kFolder) return EISDIR;
  // The final slash was cut above, and what is no folder cannot answer to it: "/f/" for a file
  // gives ENOTDIR, while a folder has already given EISDIR.
  if (named.size() != path.size()) return ENOTDIR;
  Node& folder = *walked.folders.back().folder;
  folder.entries.erase(walked.name);
  Touch(folder, true);
  Touch(*walked.entry, false);  // one name fewer
  return 0;
}

int MemoryHost::Rename(const std::string& from, const std::string& to) {
  std::lock_guard lock(mutex_);
  // The target's path is handed over too, so a fault set on either end breaks the rename.
  if (int error = Faulted(Call::kRename, from, nullptr, &to)) return error;
  Walked source;
  if (int error = Walk(from, false, source)) return error;
  if (source.entry == nullptr) return ENOENT;
  Walked target;
  if (int error = Walk(to, false, target)) return error;
  // Nothing is replaced: a target that exists gives EEXIST, even when it is the source itself.
  if (target.entry != nullptr) return EEXIST;
  if (source.folders.empty()) return EBUSY;
  Node& oldFolder = *source.folders.back().folder;
  // Fetched from the folder, since at a bind mount source.entry is the folder shown there and does
  // not carry the point's mount number.
  std::shared_ptr<Node> moved = oldFolder.entries.at(source.name);
  if (moved->mount != 0) return EBUSY;
  // Compares mounts, not devices: with /data bound at /mnt, moving /data/a to /mnt/b gives EXDEV
  // though both lie on one device.
  if (source.folders.back().mount != target.folders.back().mount) return EXDEV;
  // Moving /a to /a/b/c would cut the branch off the tree and leave it holding itself. The walk to
  // the target passed through /a, so the match is found here.
  for (const Step& step : target.folders) {
    if (step.folder == moved) return EINVAL;  // into itself
  }
  std::shared_ptr<Node> newFolder = target.folders.back().folder;
  oldFolder.entries.erase(source.name);
  newFolder->entries[target.name] = moved;
  // PathInDevice climbs by parent, so it has to follow the move.
  moved->parent = newFolder;
  Touch(oldFolder, true);
  Touch(*newFolder, true);
  Touch(*moved, false);
  return 0;
}

int MemoryHost::MakeFolder(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (int error = Faulted(Call::kMakeFolder, path)) return error;
  Walked walked;
  if (int error = Walk(path, false, walked)) return error;
  if (walked.entry != nullptr) return EEXIST;
  const std::shared_ptr<Node>& folder = walked.folders.back().folder;
  auto node = NewNode(Kind::kFolder, 0777 & ~kMask);
  node->device = folder->device;
  node->parent = folder;
  folder->entries[walked.name] = std::move(node);
  Touch(*folder, true);
  return 0;
}

int MemoryHost::RealPath(const std::string& path, std::string& real) {
  std::lock_guard lock(mutex_);
  if (int error = Faulted(Call::kRealPath, path)) return error;
  Walked walked;
  if (int error = Walk(path, true, walked)) return error;
  if (walked.entry == nullptr) return ENOENT;
  // No folders on the way means the root itself, whose name is empty.
  if (walked.folders.empty()) {
    real = "/";
    return 0;
  }
  real.clear();
  for (size_t i = 1; i < walked.folders.size(); ++i) real += "/" + walked.folders[i].name;
  real += "/" + walked.name;
  return 0;
}

int MemoryHost::ReadLink(const std::string& path, std::string& target) {
  std::lock_guard lock(mutex_);
  if (int error = Faulted(Call::kReadLink, path)) return error;
  Walked walked;
  if (int error = Walk(path, false, walked)) return error;
  if (walked.entry == nullptr) return ENOENT;
  if (walked.entry->kind != Kind::kLink) return EINVAL;
  target = walked.entry->target;
  return 0;
}

std::vector<HostMount> MemoryHost::Mounts() {
  std::lock_guard lock(mutex_);
  return mounts_;
}

std::string MemoryHost::WorkingFolder() {
  std::lock_guard lock(mutex_);
  return workingFolder_;
}

// Raises nothing: the limit in force is given back as it stands.
size_t MemoryHost::RaiseOpenLimit() {
  std::lock_guard lock(mutex_);
  return openLimit_;
}

uint64_t MemoryHost::ProcessId() {
  std::lock_guard lock(mutex_);
  return processId_;
}

// The process's own number counts as running without a SetProcessRuns.
bool MemoryHost::ProcessRuns(uint64_t process) {
  std::lock_guard lock(mutex_);
  return process == processId_ || running_.contains(process);
}

// The inside.

int MemoryHost::Faulted(Call call, const std::string& path, bool* shortened,
                        const std::string* other) {
  // Counted before the outcome is chosen, so a call that fails has its number too. A test can run
  // once to count the calls, then break each n in turn.
  counted_.push_back({call, path});
  uint64_t n = counted_.size();
  bool onward = brokenHow_ == Breakage::kFailsOnward;
  // A planned breakage goes before the faults set by path. When this call cannot break that way,
  // those still apply.
  if (broken_ != 0 && (n == broken_ || (onward && n > broken_)) && CanBreak(call, brokenHow_)) {
    switch (brokenHow_) {
      case Breakage::kFails:
      case Breakage::kFailsOnward:
        return EIO;
      case Breakage::kShort:
        // The call goes on as a success, and Read or Write then moves fewer bytes.
        if (shortened != nullptr) *shortened = true;
        return 0;
      case Breakage::kInterrupted:
        // The signal is noted as well as the error given, so that code which looks for a pending
        // stop after EINTR finds one.
        NoteStopSignal(SIGTERM);
        return EINTR;
    }
  }
  auto fault = faults_.find(std::pair(call, path));
  if (fault == faults_.end() && other != nullptr) fault = faults_.find(std::pair(call, *other));
  return fault == faults_.end() ? 0 : fault->second;
}

// The walk takes one component at a time; a link followed puts its target's
// components before those still to go, so that ".." after it climbs from
// where the link led, as on POSIX.
int MemoryHost::Walk(std::string_view path, bool followLast, Walked& walked,
                     const std::vector<Step>* start) const {
  walked = Walked();
  if (path.empty()) return ENOENT;
  std::vector<Step> steps;
  if (path.front() == '/') {
    steps.push_back({root_, "", 0});
  } else if (start != nullptr) {
    steps = *start;
  } else {
    Walked working;
    if (workingFolder_.empty() || workingFolder_.front() != '/') return ENOENT;
    // The working folder starts with "/" by the test above, so this inner walk takes the first
    // branch and goes no deeper.
    if (int error = Walk(workingFolder_, true, working)) return error;
    if (working.entry == nullptr) return ENOENT;
    if (working.entry->kind != Kind::kFolder) return ENOTDIR;
    steps = std::move(working.folders);
    // The way and its end are put together again, as the steps to go on from. For "/" the way is
    // empty and this adds the root.
    steps.push_back({working.entry, working.name, working.mount});
  }
  std::vector<std::string> first = Components(path);
  std::deque<std::string> parts(first.begin(), first.end());
  // Components drops the final slash, so it is noted here. It has a last link followed whatever
  // followLast says, and refuses a file at the end.
  bool mustBeFolder = path.back() == '/';
  int links = 0;
  while (!parts.empty()) {
    std::string part = std::move(parts.front());
    parts.pop_front();
    bool last = parts.empty();
    if (part == ".") continue;
    if (part == "..") {
      // Climbs by the steps taken, not by the node's parent, so that ".." out of a bind mount
      // leads to the folder that holds the point. At the root it stays there.
      if (steps.size() > 1) steps.pop_back();
      continue;
    }
    Node& here = *steps.back().folder;
    auto named = here.entries.find(part);
    if (named == here.entries.end()) {
      // A name missing on the way is an error, but a missing last name is not: callers that create
      // an entry need the folder it would stand in. So each caller has to test entry for null
      // after a success.
      if (!last) return ENOENT;
      walked.folders = std::move(steps);
      walked.name = std::move(part);
      walked.mount = walked.folders.back().mount;
      return 0;
    }
    std::shared_ptr<Node> node = named->second;
    if (node->kind == Kind::kLink && (!last || followLast || mustBeFolder)) {
      // Eight links pass and the ninth gives ELOOP, so a link that leads to itself comes to an
      // end.
      if (++links > kMaxLinks) return ELOOP;
      if (node->target.empty()) return ENOENT;
      std::vector<std::string> more = Components(node->target);
      // With /a/l leading to "../b", the path /a/l/c stands at /a with "..", "b" and "c" to go,
      // and ends at /b/c.
      parts.insert(parts.begin(), more.begin(), more.end());
      if (node->target.front() == '/') {
        steps.clear();
        steps.push_back({root_, "", 0});
      }
      continue;
    }
    if (node->kind == Kind::kFolder) {
      // A plain folder keeps the mount it was reached in. A mount point brings its own number, and
      // a bind mount's point also gives way to the folder it shows.
      int mount = steps.back().mount;
      if (node->shows != nullptr) {
        mount = node->mount;
        node = node->shows;
      } else if (node->mount != 0) {
        mount = node->mount;
      }
      steps.push_back({std::move(node), std::move(part), mount});
      continue;
    }
    // What is left here is not a folder, so nothing can lie below it.
    if (!last || mustBeFolder) return ENOTDIR;
    walked.mount = steps.back().mount;
    walked.folders = std::move(steps);
    walked.name = std::move(part);
    walked.entry = std::move(node);
    return 0;
  }
  // The path ended on a folder, so the last step is the entry. For "/" it was the only step and
  // folders ends up empty, by which callers know the root.
  Step reached = std::move(steps.back());
  steps.pop_back();
  walked.folders = std::move(steps);
  walked.name = std::move(reached.name);
  walked.entry = std::move(reached.folder);
  walked.mount = reached.mount;
  return 0;
}

// A null result stands for a failed walk and for a missing name alike.
std::shared_ptr<MemoryHost::Node> MemoryHost::Entry(std::string_view path, bool followLast) const {
  Walked walked;
  if (Walk(path, followLast, walked) != 0) return nullptr;
  return walked.entry;
}

// Gives the folder at path, first making those missing above it. What stands in the way and is no
// folder is replaced: for "/f/x" with f a file, the inner call puts a folder in the place of f,
// then x goes into it.
std::shared_ptr<MemoryHost::Node> MemoryHost::MakeFolders(std::string_view path) {
  Walked walked;
  int error = Walk(path, true, walked);
  if (error == 0 && walked.entry != nullptr && walked.entry->kind == Kind::kFolder) {
    return walked.entry;
  }
  if (error == 0 && walked.entry == nullptr) {
    // Made where the walk ended: a link to nowhere gets its folder.
    const std::shared_ptr<Node>& folder = walked.folders.back().folder;
    auto node = NewNode(Kind::kFolder, 0777 & ~kMask);
    node->device = folder->device;
    node->parent = folder;
    folder->entries[walked.name] = node;
    Touch(*folder, true);
    return node;
  }
  auto [folder, name] = Split(path);
  if (error == ENOENT || error == ENOTDIR) MakeFolders(folder);
  // Walked again, since making the folder above may be all that was needed: "/x/.." leads to the
  // root once /x stands, and Place would refuse the name "..".
  if (Walk(path, true, walked) == 0 && walked.entry != nullptr &&
      walked.entry->kind == Kind::kFolder) {
    return walked.entry;
  }
  auto node = NewNode(Kind::kFolder, 0777 & ~kMask);
  Place(path, node);
  return node;
}

void MemoryHost::Place(std::string_view path, std::shared_ptr<Node> node) {
  auto [folderPath, name] = Split(path);
  // Walk drops empty parts and gives "." and ".." their own meaning, so an entry of such a name
  // could not be reached.
  if (name.empty() || name == "." || name == "..") {
    throw std::invalid_argument("MemoryHost: no entry can stand at " + std::string(path));
  }
  std::shared_ptr<Node> folder = MakeFolders(folderPath);
  // An entry takes the device of its folder, unless MakeDevice gave it one of its own.
  if (node->device == 0) node->device = folder->device;
  node->parent = folder;
  folder->entries[name] = std::move(node);
  Touch(*folder, true);
}

std::shared_ptr<MemoryHost::Node> MemoryHost::NewNode(Kind kind, uint32_t mode) {
  auto node = std::make_shared<Node>();
  node->kind = kind;
  node->mode = mode;
  node->inode = nextInode_++;
  // One tick serves both, so a new node starts with equal times.
  node->modified = node->changed = Tick();
  return node;
}

// Gives a node's path from the root of its device, put together from the end by climbing. With a
// device at /d, the folder /d/a/b gives "/a/b", and /d itself gives "/".
std::string MemoryHost::PathInDevice(const Node& node) const {
  std::string path;
  const Node* at = &node;
  // Ends at the host's root or at a device's root, which has a mount number but shows no other
  // folder.
  while (at != root_.get() && !(at->mount != 0 && at->shows == nullptr)) {
    std::shared_ptr<Node> parent = at->parent.lock();
    if (parent == nullptr) break;
    // A node does not hold its own name, so the parent's entries are searched for its address.
    for (const auto& [name, entry] : parent->entries) {
      if (entry.get() == at) path = "/" + name + path;
    }
    at = parent.get();
  }
  return path.empty() ? "/" : path;
}

// The clock moves when it is asked, not as time passes, so a later change has a later time and a
// test's times repeat from run to run.
int64_t MemoryHost::Tick() {
  clock_ += 1000;
  return clock_;
}

// A change of content moves both times; one of mode, owner or name moves only the change time, as
// on POSIX.
void MemoryHost::Touch(Node& node, bool content) {
  int64_t now = Tick();
  if (content) node.modified = now;
  node.changed = now;
}

void MemoryHost::FillFacts(const Node& node, HostFacts& facts) const {
  facts = HostFacts();
  facts.kind = node.kind;
  facts.device = node.device;
  facts.inode = node.inode;
  // A link's size is the length of its target, as on POSIX. A folder holds no bytes and gives 0.
  facts.size =
      static_cast<int64_t>(node.kind == Kind::kLink ? node.target.size() : node.bytes.size());
  facts.modified = node.modified;
  facts.changed = node.changed;
  facts.mode = node.mode;
  facts.owner = node.owner;
  facts.group = node.group;
}

}  // namespace zemp
