/*
 * Models a DOS file system in memory: a tree of nodes for each drive, letters mapped to folders of
 * other drives, links, and calls made to fail on demand. Names go through Locate, which cuts them
 * with Split, picks the root and walks the folders, leaving in a Place the folder reached and the
 * entry found there. Services that can be made to fail pass through Called, which records them and
 * asks FaultOf for a fault before they touch a node. The `entries` maps own the nodes; the plain
 * pointers handed about last only as long as the entry does.
 */
#include "dos/memory_file_system.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <functional>
#include <set>

#include "text/dos_path.h"
#include "text/short_name.h"
#include "text/stop.h"
#include "text/text.h"

namespace zemp {

// A file, a folder or a link; `kind` decides which of the other fields count.
struct MemoryFileSystem::Node {
  enum class Kind { kFile, kFolder, kLink };
  Kind kind = Kind::kFolder;
  std::map<std::string, std::unique_ptr<Node>> entries;  // a folder's, by exact name
  // The upper-case names of the entries the services deleted from a
  // folder: such a name finds no entry in another letter case, only one
  // spelt exactly so.
  std::set<std::string> gone;
  std::string bytes;
  // Kept apart from the length of `bytes`, so that SetSize can claim any size without storing it.
  int64_t size = 0;
  uint16_t dateWord = 0;
  bool readOnly = false;
  std::string target;  // a link's DOS path
  int appending = 0;   // kill logs open on it
  uint64_t inode = 0;
  // These two counts only grow. Both are part of Identity, so a file written or changed after it
  // was looked at no longer equals the identity taken then.
  int64_t writes = 0;
  int64_t changes = 0;

  // The whole model is one device, number 1, so the inode alone tells two nodes apart, through
  // whichever drive letter they are reached.
  FileIdentity Identity() const { return {1, inode, size, writes, changes}; }
};

namespace {

using Node = MemoryFileSystem::Node;

constexpr char kCtrlZ = 26;
constexpr size_t kCtrlZReach = 128;
// How many links a lookup follows before it counts as failed, as a loop of
// links would.
constexpr int kMaxLinks = 8;

// A path that ends in a separator, such as "C:\GAMES\", has an empty last part: it means the
// folder reached, not an entry in it.
bool NamesFolder(std::string_view last) { return last.empty() || last == "." || last == ".."; }

// A name the services never find: the host's hidden entries.
bool IsHidden(std::string_view name) { return !name.empty() && name[0] == '.'; }

// A new entry of the kind, with the next inode of `nextInode`.
std::unique_ptr<Node> NewNode(uint64_t& nextInode, Node::Kind kind) {
  auto node = std::make_unique<Node>();
  node->kind = kind;
  node->inode = nextInode++;
  return node;
}

// Goes by the node and not by its name, since the name looked up may differ from the key in letter
// case. The node is destroyed, so `entry` must not be used afterwards.
void Erase(Node& folder, const Node* entry) {
  std::erase_if(folder.entries, [entry](const auto& named) { return named.second.get() == entry; });
}

bool IsFile(const Node* entry) { return entry != nullptr && entry->kind == Node::Kind::kFile; }

// The null it returns converts to whichever unique_ptr the caller returns, so a refusal is one
// statement.
std::nullptr_t Refuse(std::string& reason, std::string why) {
  reason = std::move(why);
  return nullptr;
}

std::string ReasonOf(uint16_t code) {
  return code == dos_error::kInvalidDrive ? "Invalid drive" : "No such file or directory";
}

// The entry of `folder` that `name` names whatever its letter case: the one
// spelt exactly so, else the first such in byte order unless one so named
// was deleted.
using NamedEntry = std::pair<const std::string, std::unique_ptr<Node>>;

// With "GAME.ZIP" and "Game.zip" in the folder, "game.zip" finds "GAME.ZIP", as 'A' sorts before
// 'a'. Once a service has deleted "GAME.ZIP", "game.zip" finds nothing, though "Game.zip" still
// answers to its exact spelling.
const NamedEntry* FindNamed(const Node& folder, std::string_view name) {
  auto exact = folder.entries.find(std::string(name));
  if (exact != folder.entries.end()) return &*exact;
  std::string folded = UpperCased(name);
  if (folder.gone.contains(folded)) return nullptr;
  for (const NamedEntry& named : folder.entries) {
    if (UpperCased(named.first) == folded) return &named;
  }
  return nullptr;
}

Node* FindEntry(const Node& folder, std::string_view name) {
  const NamedEntry* named = FindNamed(folder, name);
  return named == nullptr ? nullptr : named->second.get();
}

// A path cut into its drive and components; `rooted` when it names its
// starting point (a drive or a leading separator).
struct PathParts {
  char drive = 0;
  bool rooted = false;
  std::vector<std::string> components;
  std::string last;
};

// "d:\GAMES\\NEW\A.ZIP" gives the drive D, the components GAMES and NEW, and the last part A.ZIP.
// A drive without a separator, as in "D:A.ZIP", starts at that drive's root too, and a leading
// separator alone means drive C. "." and ".." are kept as they are, for Locate to step through.
PathParts Split(std::string_view path) {
  PathParts parts;
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = UpperCased(path.substr(0, 1))[0];
    parts.rooted = true;
    path.remove_prefix(2);
  } else if (!path.empty() && IsDosSeparator(path[0])) {
    parts.drive = 'C';
    parts.rooted = true;
  }
  size_t start = 0;
  // Runs one past the end, so that the text after the last separator is cut off as well, even when
  // it is empty. Empty components, from doubled separators, are dropped.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsDosSeparator(path[i])) continue;
    std::string component(path.substr(start, i - start));
    if (i == path.size()) {
      parts.last = component;
    } else if (!component.empty()) {
      parts.components.push_back(component);
    }
    start = i + 1;
  }
  return parts;
}

}  // namespace

// The bytes of a file as they stood when it was opened.
class MemoryFileSystem::Source : public ByteSource {
 public:
  // `bytes` is a copy, so later appends to the file or its deletion do not show in what is read.
  // `files` is asked for faults at each read and must outlive the source.
  Source(const MemoryFileSystem& files, std::string name, std::string bytes)
      : files_(files), name_(std::move(name)), bytes_(std::move(bytes)) {}

  size_t Read(char* buffer, size_t capacity) override {
    // Each read counts as a call of its own. A short one still gives a byte while there are any,
    // so a reader that loops gets the whole content.
    if (const Fault* fault = files_.FaultOf(Call::kRead, name_)) {
      if (fault->how == Breakage::kShort) return bytes_.Read(buffer, std::min<size_t>(capacity, 1));
      if (fault->how == Breakage::kInterrupted) throw StopSignalled{SIGTERM};
      throw FileFailure("Cannot read file " + name_ + ": " + fault->reason);
    }
    return bytes_.Read(buffer, capacity);
  }

 private:
  const MemoryFileSystem& files_;
  std::string name_;
  StringSource bytes_;
};

// A kill log: each line goes in whole or not at all.
class MemoryFileSystem::Appender : public AppendFile {
 public:
  // Counts itself in the node, as several logs may be open on one file. KillFile refuses a file
  // whose count is above zero, which keeps the reference held here good; the file must not be
  // removed or replaced by other means while the log is open.
  Appender(MemoryFileSystem& files, std::string name, Node& file)
      : files_(files), name_(std::move(name)), file_(file) {
    ++file_.appending;
  }
  ~Appender() override { --file_.appending; }

  void WriteLine(std::string_view text) override {
    // A write fault strikes before the file's size or write count changes, so the log keeps the
    // whole lines it had and its identity stays the same.
    if (const Fault* fault = files_.FaultOf(Call::kWrite, name_)) {
      if (fault->how == Breakage::kInterrupted) throw StopSignalled{SIGTERM};
      if (fault->how == Breakage::kShort) {
        // Half the line goes in before the disk is full; it is cut off again.
        size_t whole = file_.bytes.size();
        file_.bytes.append(text.substr(0, text.size() / 2));
        file_.bytes.resize(whole);
      }
      Unlogged("write", *fault, text);
    }
    // A last line without its end (a hand edit) is ended first, so that
    // the new line is a line of its own.
    if (!file_.bytes.empty() && file_.bytes.back() != '\r' && file_.bytes.back() != '\n') {
      file_.bytes.append("\r\n");
    }
    file_.bytes.append(text).append("\r\n");
    file_.size = static_cast<int64_t>(file_.bytes.size());
    ++file_.writes;
    // By now the line is in the log, and it stays there when the flush fails.
    if (const Fault* fault = files_.FaultOf(Call::kFlush, name_)) {
      if (fault->how == Breakage::kInterrupted) throw StopSignalled{SIGTERM};
      Unlogged("flush", *fault, text);
    }
  }

  // There is one note for each log name, replaced by the next deletion. It is kept under the name
  // the log was opened by, so PendingNote must be asked with the same spelling.
  void NotePending(const PendingKill& kill) override {
    if (const Fault* fault = files_.FaultOf(Call::kNotePending, name_)) {
      if (fault->how == Breakage::kInterrupted) throw StopSignalled{SIGTERM};
      throw FileFailure("Cannot write pending note " + name_ + ".PND: " + fault->reason);
    }
    files_.notes_[name_] = std::string(kill.line);
  }

  void ClearPending() override { files_.notes_.erase(name_); }

 private:
  // In KillFile the file is gone by the time its line is written, so this is an exception of its
  // own kind that carries the line: the text may be the only record of the deletion.
  [[noreturn]] void Unlogged(const char* operation, const Fault& fault, std::string_view text) {
    throw UnloggedDeletion(std::string("Cannot ") + operation + " kill log " + name_ + ": " +
                           fault.reason + "; " + std::string(text) +
                           " was deleted but is not logged");
  }

  MemoryFileSystem& files_;
  std::string name_;
  Node& file_;
};

// "C:\GAMES" and "C:\GAMES\" give the same working folder, because a last part is taken as one
// more component. The path built for AddFolder ends in a separator, so the folders are made on the
// way and nothing is left to replace.
MemoryFileSystem::MemoryFileSystem(std::string_view workingFolder) {
  PathParts parts = Split(workingFolder);
  workingDrive_ = parts.drive != 0 ? parts.drive : 'C';
  workingFolder_ = parts.components;
  if (!parts.last.empty()) workingFolder_.push_back(parts.last);
  std::string path = std::string(1, workingDrive_) + ":\\";
  for (const std::string& component : workingFolder_) path += component + "\\";
  AddFolder(path);
}

MemoryFileSystem::~MemoryFileSystem() = default;

// Names count exactly here, unlike in lookups: "C:\games\" beside "C:\GAMES\" makes a second
// folder. A file or a link that stands where a folder is needed is replaced by one. A path without
// a drive starts at the root of the working drive, not at the working folder.
Node& MemoryFileSystem::MakeFolders(std::string_view path, std::string& last) {
  PathParts parts = Split(path);
  Node* folder = nullptr;
  auto mapped = mapped_.find(parts.drive);
  if (mapped != mapped_.end()) {
    std::string none;
    // With D mapped to "C:\DISK", "D:\A\B" first makes C:\DISK by this call, then A inside it, and
    // leaves B in `last`.
    folder = &MakeFolders(mapped->second + "\\", none);
  } else {
    std::unique_ptr<Node>& root = drives_[parts.drive != 0 ? parts.drive : workingDrive_];
    if (!root) root = NewNode(nextNode_, Node::Kind::kFolder);
    folder = root.get();
  }
  for (const std::string& component : parts.components) {
    std::unique_ptr<Node>& entry = folder->entries[component];
    if (!entry || entry->kind != Node::Kind::kFolder)
      entry = NewNode(nextNode_, Node::Kind::kFolder);
    folder = entry.get();
  }
  last = parts.last;
  return *folder;
}

// An entry of the same exact name is replaced by a new node with a new inode, so an identity taken
// of the old file does not match the new one.
void MemoryFileSystem::AddFile(std::string_view path, std::string_view bytes, uint16_t dateWord) {
  std::string last;
  Node& folder = MakeFolders(path, last);
  std::unique_ptr<Node> file = NewNode(nextNode_, Node::Kind::kFile);
  file->bytes = bytes;
  file->size = static_cast<int64_t>(bytes.size());
  file->dateWord = dateWord;
  folder.entries[last] = std::move(file);
}

// A last part gets a new, empty folder even where one stands, whose content is lost; with a
// separator at the end, existing folders are kept.
void MemoryFileSystem::AddFolder(std::string_view path) {
  std::string last;
  Node& folder = MakeFolders(path, last);
  if (!last.empty()) folder.entries[last] = NewNode(nextNode_, Node::Kind::kFolder);
}

// The target is not looked at here but at each lookup, so it may be added later or not exist at
// all.
void MemoryFileSystem::AddLink(std::string_view path, std::string_view target) {
  std::string last;
  Node& folder = MakeFolders(path, last);
  std::unique_ptr<Node> link = NewNode(nextNode_, Node::Kind::kLink);
  link->target = target;
  folder.entries[last] = std::move(link);
}

// The folder is kept without its last separator, since the lookups add one: "C:\" is stored as
// "C:". It must not lie on the drive being mapped, because RootOf finds a mapped root by a lookup
// through the stored path.
void MemoryFileSystem::MapDrive(char letter, std::string_view folder) {
  std::string path(folder);
  while (!path.empty() && IsDosSeparator(path.back())) path.pop_back();
  std::string none;
  MakeFolders(path + "\\", none);
  mapped_[UpperCased(std::string_view(&letter, 1))[0]] = path;
}

// Finds the letters whose folder holds the working folder most closely, and in `depth` how many of
// its components that folder covers. With the working folder C:\DISK\GAMES and D and E mapped to
// C:\DISK, the answer is "DE" with depth 1; F mapped to C:\DISK\GAMES itself would make it "F"
// with depth 2.
std::string MemoryFileSystem::WorkingDrives(size_t& depth) const {
  std::string letters(1, workingDrive_);
  depth = 0;
  for (const auto& [letter, folder] : mapped_) {
    PathParts parts = Split(folder + "\\");
    // The size is compared before the components: std::equal takes its length from the first range
    // and would otherwise read past the end of the working folder.
    if (parts.drive != workingDrive_ || parts.components.size() > workingFolder_.size() ||
        !std::equal(parts.components.begin(), parts.components.end(), workingFolder_.begin(),
                    [](const std::string& a, const std::string& b) {
                      return UpperCased(a) == UpperCased(b);
                    })) {
      continue;
    }
    if (parts.components.size() > depth) {
      depth = parts.components.size();
      letters.assign(1, letter);
    } else if (parts.components.size() == depth) {
      letters.push_back(letter);
    }
  }
  // Locate takes the first letter, so among equally close drives the lowest one wins.
  std::sort(letters.begin(), letters.end());
  return letters;
}

// A mapping hides a drive of the same letter. Null when there is no such drive, or when the folder
// it is mapped to can no longer be found.
Node* MemoryFileSystem::RootOf(char letter) const {
  auto mapped = mapped_.find(letter);
  if (mapped != mapped_.end()) return Locate(mapped->second + "\\").folder;
  auto drive = drives_.find(letter);
  return drive == drives_.end() ? nullptr : drive->second.get();
}

// Acts on a link itself, not on its target. The change is counted, so an identity taken before no
// longer matches.
void MemoryFileSystem::SetReadOnly(std::string_view path) {
  if (Node* entry = Entry(path)) {
    entry->readOnly = true;
    ++entry->changes;
  }
}

void MemoryFileSystem::ChangeStatus(std::string_view path) {
  if (Node* entry = Entry(path)) ++entry->changes;
}

// Unlike KillFile this leaves no mark in `gone`, so the name may afterwards find an entry in
// another letter case; nothing is logged or counted either.
void MemoryFileSystem::Remove(std::string_view path) {
  Place place = Locate(path);
  if (place.entry != nullptr) Erase(*place.folder, place.entry);
}

// The bytes and the write count stay as they are, but the size is part of the identity, which
// therefore changes.
void MemoryFileSystem::SetSize(std::string_view path, int64_t size) {
  if (Node* entry = Entry(path)) entry->size = size;
}

// The name must be spelt just as the call will get it: "A.ZIP" and "C:\A.ZIP" are two names here,
// even when they lead to one file. The fault holds for each later call that matches, not just the
// next.
void MemoryFileSystem::Fail(Call call, std::string_view name, uint16_t code, std::string reason) {
  faults_[{call, std::string(name)}] = Fault{code, std::move(reason)};
}

// `n` counts from 1 over all counted calls since the file system was made, not from here; 0 breaks
// none. A new request replaces the one before.
void MemoryFileSystem::BreakCall(uint64_t n, Breakage how) {
  broken_ = n;
  brokenFault_ = Fault{dos_error::kDeviceFault, "Input/output error", how};
}

// Only reads and writes can be cut short, and only calls that may throw StopSignalled can be
// interrupted. FaultOf passes over a break that its call cannot have.
bool MemoryFileSystem::CanBreak(Call call, Breakage how) {
  switch (how) {
    case Breakage::kFails:
    case Breakage::kFailsOnward:
      return true;
    case Breakage::kShort:
      return call == Call::kRead || call == Call::kWrite;
    case Breakage::kInterrupted:
      return call == Call::kRead || call == Call::kWrite || call == Call::kFlush ||
             call == Call::kNotePending;
  }
  return false;
}

std::string MemoryFileSystem::PendingNote(std::string_view logName) const {
  auto note = notes_.find(logName);
  return note == notes_.end() ? std::string() : note->second;
}

// The call is counted whether it fails or not, and a break by number goes before a fault set by
// name. After BreakCall(3, kFailsOnward) the third and all later calls fail; with kFails only the
// third does. The pointer leads into this object, so a later Fail or BreakCall may change what it
// shows.
const MemoryFileSystem::Fault* MemoryFileSystem::FaultOf(Call call, std::string_view name) const {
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

// On failure `code` is set and no folder or entry is. Take the working folder C:\DISK\GAMES with D
// mapped to C:\DISK, and the name "..\A.ZIP": the drive is D with depth 1, the walk goes into
// GAMES and back out, and the place is A.ZIP in "D:\".
MemoryFileSystem::Place MemoryFileSystem::Locate(std::string_view name) const {
  Place place;
  // A name ends at its first NUL, as a C string does.
  name = name.substr(0, name.find('\0'));
  if (name.empty()) {
    place.code = dos_error::kFileNotFound;
    return place;
  }
  PathParts parts = Split(name);
  std::vector<std::string> components;
  if (!parts.rooted) {
    // From the working folder; ".." stops at the root of the drive it lies on.
    size_t depth = 0;
    parts.drive = WorkingDrives(depth)[0];
    components.assign(workingFolder_.begin() + static_cast<std::ptrdiff_t>(depth),
                      workingFolder_.end());
  }
  components.insert(components.end(), parts.components.begin(), parts.components.end());
  Node* root = RootOf(parts.drive);
  if (root == nullptr) {
    place.code = dos_error::kInvalidDrive;
    return place;
  }
  // The folders on the way and their names, so that ".." can step back.
  std::vector<Node*> way = {root};
  std::vector<std::string> names = {std::string(1, parts.drive) + ":"};
  for (const std::string& component : components) {
    PathStep step = StepOf(component, way.size() == 1);
    if (step == PathStep::kBack) {
      way.pop_back();
      names.pop_back();
    }
    if (step != PathStep::kInto) continue;
    // A wildcard cannot name a folder on the way. A component that is missing, or is not a folder
    // once its links are followed, gives "path not found", whatever the last part is.
    const NamedEntry* named = HasWildcard(component) ? nullptr : FindNamed(*way.back(), component);
    Node* entry = named == nullptr ? nullptr : Followed(named->second.get());
    if (entry == nullptr || entry->kind != Node::Kind::kFolder) {
      place.code = dos_error::kPathNotFound;
      return place;
    }
    way.push_back(entry);
    // The stored spelling is kept, not the one typed, so folderPath shows the folders' real names.
    // `way` and `names` grow and shrink together.
    names.push_back(named->first);
  }
  if (StepOf(parts.last, way.size() == 1) == PathStep::kBack) {
    way.pop_back();
    names.pop_back();
  }
  place.folder = way.back();
  for (const std::string& folderName : names) place.folderPath += folderName + "\\";
  place.last = parts.last;
  // An entry that is not there is no failure: the code stays 0 and the entry null, which lets
  // OpenAppendFile create it. A link is given as itself; callers that want its target use
  // Followed.
  if (!NamesFolder(place.last) && !HasWildcard(place.last)) {
    place.entry = FindEntry(*place.folder, place.last);
  }
  return place;
}

Node* MemoryFileSystem::Entry(std::string_view path) const {
  Place place = Locate(path);
  if (place.code != 0) return nullptr;
  return NamesFolder(place.last) ? place.folder : place.entry;
}

// Eight links in a row are followed; a ninth gives null, and so does a loop. A relative target is
// looked up from the working folder, not from the folder that holds the link.
Node* MemoryFileSystem::Followed(Node* entry) const {
  for (int links = 0; entry != nullptr && entry->kind == Node::Kind::kLink; ++links) {
    entry = links < kMaxLinks ? Entry(entry->target) : nullptr;
  }
  return entry;
}

// A link that leads nowhere exists as well, as links are not followed here.
bool MemoryFileSystem::Exists(std::string_view path) const { return Entry(path) != nullptr; }

// A missing file gives the same empty string as an empty one; Exists tells them apart.
std::string MemoryFileSystem::Bytes(std::string_view path) const {
  Node* file = Followed(Entry(path));
  return IsFile(file) ? file->bytes : std::string();
}

std::vector<std::string> MemoryFileSystem::Names(std::string_view path) const {
  std::vector<std::string> names;
  Node* folder = Followed(Entry(path));
  if (folder == nullptr || folder->kind != Node::Kind::kFolder) return names;
  for (const auto& named : folder->entries) names.push_back(named.first);
  return names;
}

// The call is recorded before its fault is looked for, so calls made to fail are in the record
// too.
const MemoryFileSystem::Fault* MemoryFileSystem::Called(const char* service, Call call,
                                                        std::string_view name) {
  calls_.push_back(std::string(service) + " " + std::string(name));
  return FaultOf(call, name);
}

bool MemoryFileSystem::FileExists(std::string_view name) {
  if (Called("FileExists", Call::kFileExists, name)) return false;
  Place place = Locate(name);
  return IsFile(Followed(place.entry));
}

// The order is note, deletion, line, note cleared. If NotePending throws, the file is still there;
// if WriteLine throws, the note stays and names a file that is gone. With this class's own log, an
// undisturbed deletion counts four calls in a row: kKillFile, kNotePending, kWrite and kFlush.
uint16_t MemoryFileSystem::KillFile(std::string_view name, const FileIdentity& shown,
                                    AppendFile& killLog) {
  if (const Fault* fault = Called("KillFile", Call::kKillFile, name)) return fault->code;
  Place place = Locate(name);
  if (place.code != 0) return place.code;
  if (NamesFolder(place.last)) return dos_error::kAccessDenied;
  if (place.entry == nullptr || IsHidden(place.last)) return dos_error::kFileNotFound;
  // A link goes, its target stays; but a link that stands for a folder is a
  // folder to the program.
  Node* target = Followed(place.entry);
  // A file's read-only mark or open log protects it under its own name only; a link to it may
  // still go.
  if (place.entry->kind == Node::Kind::kLink) {
    if (target != nullptr && target->kind == Node::Kind::kFolder) return dos_error::kAccessDenied;
  } else if (!IsFile(place.entry) || place.entry->readOnly || place.entry->appending > 0) {
    return dos_error::kAccessDenied;
  }
  // Only the file the operator was shown goes.
  if (target == nullptr || shown.inode == 0 || target->Identity() != shown) {
    return target != nullptr || shown.inode != 0 ? dos_error::kNotAsShown
                                                 : dos_error::kFileNotFound;
  }
  killLog.NotePending({name, name, 1, place.entry->inode});
  place.folder->gone.insert(UpperCased(place.last));
  Erase(*place.folder, place.entry);
  killLog.WriteLine(name);
  killLog.ClearPending();
  return 0;
}

// Starts with the drive named, or the working drives, and adds each drive whose root is the folder
// reached or one above it. With D mapped to C:\DISK, "C:\DISK\A.ZIP" gives "CD". A name that
// cannot be located gives the first part alone.
std::string MemoryFileSystem::DrivesOf(std::string_view name) {
  name = name.substr(0, name.find('\0'));
  if (name.empty()) return {};
  PathParts parts = Split(name);
  size_t depth = 0;
  std::string drives = parts.rooted ? std::string(1, parts.drive) : WorkingDrives(depth);
  // Where the name lands counts too: ".." and links may take it into
  // another drive's folder, and two drives may share one.
  Place place = Locate(name);
  if (place.code != 0) return drives;
  std::vector<FolderPlace> places = PlacesOf(place.folder);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    Node* root = RootOf(letter);
    if (root == nullptr || drives.find(letter) != std::string::npos) continue;
    if (std::find(places.begin(), places.end(), FolderPlace{1, root->inode}) != places.end()) {
      drives.push_back(letter);
    }
  }
  return drives;
}

uint16_t MemoryFileSystem::FindFirst(FindBuffer& buffer, std::string_view name,
                                     uint16_t /*attribute*/) {
  if (const Fault* fault = Called("FindFirst", Call::kFindFirst, name)) return fault->code;
  Place place = Locate(name);
  if (place.code != 0) return place.code;
  Node* found = nullptr;
  if (HasWildcard(place.last)) {
    // The first match in the order of the names' upper-case form, then
    // their bytes, that is a file.
    std::vector<std::pair<std::string, Node*>> names;
    for (const auto& [entryName, entry] : place.folder->entries) {
      // The exact name follows the folded one after a NUL, which sorts before any other character:
      // "A" comes before "A.ZIP", and "GAME.ZIP" before "Game.zip". The pattern is then matched
      // against the part after the NUL.
      names.emplace_back(UpperCased(entryName) + '\0' + entryName, entry.get());
    }
    std::sort(names.begin(), names.end());
    NamePattern pattern(place.last);
    for (const auto& [key, entry] : names) {
      Node* file = Followed(entry);
      if (pattern.Matches(key.substr(key.find('\0') + 1)) && IsFile(file)) {
        found = file;
        break;
      }
    }
    // A pattern without a match and a plain name not found have different codes. In both cases the
    // buffer is left untouched.
    if (found == nullptr) return dos_error::kNoMoreFiles;
  } else {
    found = IsHidden(place.last) ? nullptr : Followed(place.entry);
    if (!IsFile(found)) return dos_error::kFileNotFound;
  }
  buffer.size = found->size;
  buffer.dateWord = found->dateWord;
  buffer.identity = found->Identity();
  return 0;
}

ContentComparison MemoryFileSystem::CompareFiles(std::string_view nameA, std::string_view nameB,
                                                 const ComparisonWatch& watch) {
  ContentComparison result;
  if (const Fault* fault = Called("CompareFiles", Call::kCompareFiles, nameA)) {
    result.reason = fault->reason;
    return result;
  }
  Node* files[2] = {};
  std::string_view names[2] = {nameA, nameB};
  for (int i = 0; i < 2; ++i) {
    Place place = Locate(names[i]);
    files[i] = Followed(place.entry);
    if (place.code != 0 || !IsFile(files[i])) {
      result.reason = ReasonOf(place.code != 0 ? place.code : dos_error::kFileNotFound);
      return result;
    }
  }
  Node* a = files[0];
  Node* b = files[1];
  // Asked once, before the comparison; the watch may be empty.
  if (watch.stopped && watch.stopped()) {
    result.reason = "stopped";
    return result;
  }
  auto [atA, atB] =
      std::mismatch(a->bytes.begin(), a->bytes.end(), b->bytes.begin(), b->bytes.end());
  if (atA == a->bytes.end() && atB == b->bytes.end()) {
    result.outcome = ContentComparison::kSame;
  } else {
    result.outcome = ContentComparison::kDiffer;
    // Counted from 1. When one file is the beginning of the other, the difference lies just past
    // the shorter one: "ABC" and "ABCD" differ at 4.
    result.firstDifference = (atA - a->bytes.begin()) + 1;
  }
  return result;
}

// Gives the path through the drives' own trees, so a mapped letter or a link does not appear in
// it: with D mapped to C:\DISK, the folder D:\GAMES is "C:\DISK\GAMES\". Links are not entered, so
// a loop of them cannot keep the search going.
std::string MemoryFileSystem::PathOf(const Node* folder) const {
  // Depth first from every drive's root, through folders only.
  std::function<bool(const Node&, std::string&)> find = [&](const Node& at, std::string& path) {
    if (&at == folder) return true;
    for (const auto& [name, entry] : at.entries) {
      if (entry->kind != Node::Kind::kFolder) continue;
      size_t mark = path.size();
      path += name + "\\";
      if (find(*entry, path)) return true;
      // Takes the name off again before the next entry is tried.
      path.resize(mark);
    }
    return false;
  };
  for (const auto& [letter, root] : drives_) {
    std::string path = std::string(1, letter) + ":\\";
    if (find(*root, path)) return path;
  }
  return {};
}

std::string MemoryFileSystem::CanonicalFolder(std::string_view folderText) {
  std::string text(folderText);
  if (!text.empty() && !IsDosSeparator(text.back()) && text.back() != ':') text += '\\';
  Place place = Locate(text);
  return place.code == 0 && place.folder != nullptr ? PathOf(place.folder) : std::string();
}

std::vector<FolderPlace> MemoryFileSystem::FolderPlaces(std::string_view folderText) {
  // Cut at the NUL first, or the separator added below would land behind it and be lost.
  std::string text(folderText.substr(0, folderText.find('\0')));
  if (!text.empty() && !IsDosSeparator(text.back()) && text.back() != ':') text += '\\';
  Place place = Locate(text);
  return place.code == 0 && place.folder != nullptr ? PlacesOf(place.folder)
                                                    : std::vector<FolderPlace>();
}

std::vector<FolderPlace> MemoryFileSystem::PlacesOf(const Node* folder) const {
  std::string path = PathOf(folder);
  std::vector<FolderPlace> places;
  // "D:\GAMES\NEW\", then "D:\GAMES\", then "D:\".
  while (path.size() >= 3) {
    Place place = Locate(path);
    if (place.code != 0 || place.folder == nullptr) break;
    places.push_back({1, place.folder->inode});
    // Drops the last separator, then the name before it: "C:\GAMES\" becomes "C:\". From "C:" no
    // separator is found, npos + 1 wraps to 0, and the empty path ends the loop.
    path.resize(path.size() - 1);
    path.resize(path.find_last_of('\\') + 1);
  }
  return places;
}

// Moves the node itself, so the restored file keeps its inode, bytes and counts, and an identity
// taken before still matches.
FileSystem::RestoreOutcome MemoryFileSystem::RestoreFile(std::string_view name,
                                                         const std::string& hostCopy,
                                                         std::string& reason) {
  if (const Fault* fault = Called("RestoreFile", Call::kRestoreFile, name)) {
    reason = fault->reason;
    return RestoreOutcome::kFailed;
  }
  Place from = Locate(hostCopy);
  Place to = Locate(name);
  if (to.code != 0) {
    reason = ReasonOf(to.code);
    return RestoreOutcome::kFailed;
  }
  if (NamesFolder(to.last) || HasWildcard(to.last)) {
    reason = "Invalid argument";
    return RestoreOutcome::kFailed;
  }
  if (to.entry == nullptr && from.entry == nullptr) {
    reason = ReasonOf(dos_error::kFileNotFound);
    return RestoreOutcome::kFailed;
  }
  // Comes after the check for both missing, so a taken place is reported even when the copy is
  // gone.
  if (to.entry != nullptr) return RestoreOutcome::kPlaceTaken;
  auto& entries = from.folder->entries;
  auto moved = std::find_if(entries.begin(), entries.end(),
                            [&](const auto& named) { return named.second.get() == from.entry; });
  // The slot in the old folder is empty after the move and is erased next. Adding to a map leaves
  // `moved` valid, even when both names lie in one folder.
  to.folder->entries[to.last] = std::move(moved->second);
  entries.erase(moved);
  return RestoreOutcome::kRestored;
}

// An entry that exists is given in its stored spelling, so "c:\games\a.zip" may come back as
// "C:\GAMES\A.ZIP"; a last part that is not found stays as typed. Empty when the folder cannot be
// located.
std::string MemoryFileSystem::HostPathOf(std::string_view name) {
  Place place = Locate(name);
  if (place.folder == nullptr) return {};
  const NamedEntry* named = NamesFolder(place.last) || HasWildcard(place.last)
                                ? nullptr
                                : FindNamed(*place.folder, place.last);
  return place.folderPath + (named != nullptr ? named->first : place.last);
}

std::unique_ptr<TextFile> MemoryFileSystem::OpenTextFile(std::string_view name, ShareMode /*mode*/,
                                                         std::string& reason) {
  if (const Fault* fault = Called("OpenTextFile", Call::kOpenTextFile, name))
    return Refuse(reason, fault->reason);
  Place place = Locate(name);
  Node* file = Followed(place.entry);
  if (place.code != 0) return Refuse(reason, ReasonOf(place.code));
  if (NamesFolder(place.last) || (file != nullptr && !IsFile(file))) {
    return Refuse(reason, "Is a directory");
  }
  if (file == nullptr) return Refuse(reason, ReasonOf(dos_error::kFileNotFound));
  // Read faults are looked up by this name, so Fail must be given the spelling used in the open.
  std::string shownName(name.substr(0, name.find('\0')));
  return std::make_unique<TextFile>(std::make_unique<Source>(*this, shownName, file->bytes));
}

std::unique_ptr<AppendFile> MemoryFileSystem::OpenAppendFile(std::string_view name,
                                                             std::string& reason) {
  if (const Fault* fault = Called("OpenAppendFile", Call::kOpenAppendFile, name))
    return Refuse(reason, fault->reason);
  Place place = Locate(name);
  if (place.code != 0) return Refuse(reason, ReasonOf(place.code));
  if (NamesFolder(place.last)) return Refuse(reason, "Is a directory");
  if (HasWildcard(place.last)) return Refuse(reason, "Invalid argument");
  // A link that leads nowhere makes the file it names, as the host does.
  for (int links = 0; links < kMaxLinks && place.entry != nullptr &&
                      place.entry->kind == Node::Kind::kLink && Followed(place.entry) == nullptr;
       ++links) {
    Place target = Locate(place.entry->target);
    if (target.code != 0 || NamesFolder(target.last) || HasWildcard(target.last)) {
      return Refuse(reason, ReasonOf(target.code != 0 ? target.code : dos_error::kFileNotFound));
    }
    // Goes on from the target, so that the file is created in the target's folder under the
    // target's name, and the link then leads to it.
    place = target;
  }
  Node* file = Followed(place.entry);
  if (place.entry == nullptr) {
    // A new file takes the name as written.
    std::unique_ptr<Node> created = NewNode(nextNode_, Node::Kind::kFile);
    file = created.get();
    place.folder->entries[place.last] = std::move(created);
  } else if (!IsFile(file)) {
    // A null file here is a link still leading nowhere after the steps above, as in a loop.
    return Refuse(reason, file == nullptr ? ReasonOf(dos_error::kFileNotFound) : "Is a directory");
  } else if (file->readOnly) {
    return Refuse(reason, "Permission denied");
  }
  // The log is cut at the first Ctrl-Z among its last 128 bytes, unless a
  // line end follows it: lines another program appended past it stay.
  size_t reach = std::min(file->bytes.size(), kCtrlZReach);
  // In a log of 300 bytes the search starts at offset 172, so a Ctrl-Z at 100 is left alone. Only
  // the first one found counts: when a line end follows it, nothing is cut, whatever comes later.
  size_t ctrlZ = file->bytes.find(kCtrlZ, file->bytes.size() - reach);
  if (ctrlZ != std::string::npos &&
      file->bytes.find_first_of("\r\n", ctrlZ) == std::string::npos) {
    file->bytes.resize(ctrlZ);
    file->size = static_cast<int64_t>(ctrlZ);
    // The cut counts as a write, so an identity taken before the log was opened no longer matches.
    ++file->writes;
  }
  return std::make_unique<Appender>(*this, std::string(name.substr(0, name.find('\0'))), *file);
}

}  // namespace zemp
