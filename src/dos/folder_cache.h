// The host folders behind DOS paths, each read once and kept. A folder's
// entry names are held so that a name is matched whatever its letter case
// without a system call, and the folder that each DOS folder text leads to
// is remembered, so that a lookup in a known folder costs nothing but the
// search of its names.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dos/drive_map.h"

namespace zemp {

// One host folder: its path, the names of its entries ("." and ".." left
// out), and, when one was kept, an open descriptor of it.
class Folder {
 public:
  // Takes over `descriptor` (-1 for none) and closes it when destroyed.
  Folder(std::string hostPath, std::vector<std::string> names, int descriptor = -1);
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::string& hostPath() const { return hostPath_; }

  // An open descriptor of the folder, so that an entry can be looked up
  // relative to it without walking the host path again; -1 when none was
  // kept.
  int descriptor() const { return descriptor_; }

  // The entry names, ordered by their upper-case form, then byte by byte.
  const std::vector<std::string>& names() const { return names_; }

  // The entry that `name` names whatever its letter case: the entry spelt
  // exactly so when there is one, else the first such entry in byte order;
  // nullptr when there is none. Once the program has removed an entry, its
  // name in any letter case finds only an entry spelt exactly so: a file
  // that differs from the removed one only in letter case is never taken
  // for it.
  const std::string* Find(std::string_view name) const;

  // The names whose upper-case form begins with `prefix` (in upper case),
  // in the order of names(): a search for a pattern that begins with
  // literal characters looks at these alone.
  std::span<const std::string> NamesStartingWith(std::string_view prefix) const;

  // Keep the names true after the program itself created or deleted an
  // entry (or found it gone).
  void Add(std::string_view name);
  void Remove(std::string_view name);

 private:
  // An open-addressing table over the names: for each upper-case form, its
  // hash and the position of its first name. A missing name is usually
  // told by the table alone.
  struct Slot {
    uint32_t hash = 0;
    uint32_t first = 0;  // position in names_ plus one; 0 for an empty slot
  };
  // Orders names by their upper-case form alone.
  struct FoldedLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  void Index();
  // The filter's word for a hash, and the two bits of it that stand for it.
  size_t FilterWord(uint32_t hash) const;
  static uint64_t FilterBits(uint32_t hash);

  std::string hostPath_;
  std::vector<std::string> names_;
  std::vector<Slot> slots_;
  std::set<std::string, FoldedLess> removed_;
  // A bit filter over the names' upper-case forms, two bits of one word for
  // each: a name whose two bits are not both set is missing, which a single
  // cache line of a few hundred bytes tells. Most names a scan asks for are
  // missing, and the tables of a large library do not stay in the caches.
  std::vector<uint64_t> filter_;
  int descriptor_;
};

// A DOS path cut before its last component. `folder` keeps the drive and
// every separator ("C:\FILES\" for "C:\FILES\A.ZIP", "D:" for "D:A.ZIP",
// empty for "A.ZIP"); `last` is empty when the path ends with a separator.
struct DosPath {
  std::string_view folder;
  std::string_view last;
};
DosPath SplitDosPath(std::string_view path);

// The DOS error code for a system error number: 2 file not found, 3 path
// not found, 5 access denied, 21 device fault for EIO and every other fault.
uint16_t DosErrorCode(int error);

class FolderCache {
 public:
  // Keep no more folder descriptors than the process may open, less a
  // reserve for the files of the run.
  static constexpr size_t kAsManyAsAllowed = SIZE_MAX;

  // Paths without a drive or a leading separator are taken from the working
  // directory the process has now. Up to `keptDescriptors` folders keep an
  // open descriptor (see Folder::descriptor); with kAsManyAsAllowed, the
  // process's soft limit of open files is first raised to its hard limit.
  explicit FolderCache(DriveMap drives, size_t keptDescriptors = kAsManyAsAllowed);

  // The process's working folder as an absolute host path; empty when it
  // cannot be told (it was removed, say).
  static std::string WorkingFolder();

  // Finds the host folder that `folderText`, the folder part of a DOS path,
  // leads to. "X:" names drive X, "\" and "/" both separate, a leading
  // separator starts at drive C:'s root, no drive and no leading separator
  // at the working directory; "." and ".." are taken component by component
  // and never climb above the drive's root (the host root for the working
  // directory). Returns 0 with `folder` set, else the DOS code and the
  // system's error number in `error`: 15 for an unmapped drive (error 0), 3
  // when a component is missing, is not a folder or holds a wildcard. The
  // outcome is kept unless a read failed otherwise, so that asking for a
  // folder text again makes no system call.
  uint16_t Resolve(std::string_view folderText, Folder*& folder, int& error);

 private:
  struct Outcome {
    Folder* folder = nullptr;
    uint16_t code = 0;
    int error = 0;
  };
  // A folder text and its outcome, in an open-addressing table: every index
  // line asks for one, so a lookup is one probe into a small array rather
  // than a walk through a node-based map.
  struct KnownText {
    bool used = false;
    uint32_t hash = 0;
    std::string text;
    Outcome outcome;
  };

  static constexpr size_t kMaxKnownTexts = 1 << 16;

  Outcome Walk(std::string_view folderText);
  void Remember(std::string_view folderText, uint32_t hash, const Outcome& outcome);
  // The folder at `hostPath`, read once; 0 or the system's error number.
  int Read(const std::string& hostPath, Folder*& folder);

  DriveMap drives_;
  std::string workingFolder_;
  int workingFolderError_ = 0;
  size_t descriptorsLeft_;
  std::vector<KnownText> known_;
  size_t knownCount_ = 0;
  std::unordered_map<std::string, Folder*> byHostPath_;
  // Keyed by device and inode, so that two host paths to one folder share
  // its names.
  std::map<std::pair<uint64_t, uint64_t>, std::unique_ptr<Folder>> folders_;
};

}  // namespace zemp
