// One host folder and the index of its entry names. A name is found
// whatever its letter case without a system call, and beside each name
// stands what was learnt of the entry: whether it is a file, its size and
// its date. The index is compact, about 8 bytes per entry beyond the name's
// own: one block of records and a table of 32-bit positions.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace zemp {

// What was learnt of one entry.
struct EntryFacts {
  enum class Kind : uint8_t {
    kUnknown,   // not learnt (yet), or not kept: the entry is looked up again
    kNotAFile,  // a folder, device, FIFO or socket
    kFile,      // a regular file of `size` bytes
    kListedFile,  // a regular file, as the folder's listing told; its size and
                  // date are not known
  };
  Kind kind = Kind::kUnknown;
  uint64_t size = 0;
  uint16_t dateWord = 0;  // as FindBuffer holds it
};

// The names a read of a folder found, gathered before the index is made.
class ListedNames {
 public:
  // Names longer than 255 bytes, which no host folder holds, are left out.
  // `kind` is what the listing told of the entry: kListedFile, kNotAFile,
  // or kUnknown (a link, or a listing that tells nothing).
  void Add(std::string_view name, EntryFacts::Kind kind = EntryFacts::Kind::kUnknown);
  size_t size() const { return items_.size(); }

 private:
  friend class Folder;
  struct Item {
    uint32_t at;  // position in names_
    uint8_t length;
    EntryFacts::Kind kind;
  };
  std::string names_;
  std::vector<Item> items_;
};

// An entry that Folder::Find found. Valid until the folder is next loaded
// or unloaded, or the entry is removed.
class FolderEntry {
 public:
  FolderEntry() = default;
  explicit operator bool() const { return name_.data() != nullptr; }
  // The name as the folder spells it.
  std::string_view name() const { return name_; }
  EntryFacts facts() const;

 private:
  friend class Folder;
  FolderEntry(const char* record, std::string_view name) : record_(record), name_(name) {}
  const char* record_ = nullptr;  // null for an entry the program created
  std::string_view name_;
};

// Every member but LearnFacts is for the thread that owns the folder. While
// one other thread runs LearnFacts, the owner may look names up, remove and
// add entries, but must not load or unload the folder.
class alignas(64) Folder {
 public:
  // Keeps `opened` (none for null), the folder open on the host, until
  // destroyed.
  Folder(std::string hostPath, ListedNames entries, std::unique_ptr<HostFolder> opened = nullptr);
  Folder(std::string hostPath, const std::vector<std::string>& names,
         std::unique_ptr<HostFolder> opened = nullptr);
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::string& hostPath() const { return hostPath_; }

  // The folder open on the host, so that an entry can be looked up through
  // it (HostFolder::FactsOf) without walking the host path again; null when
  // none was kept. For the owner's thread alone.
  HostFolder* hostFolder() const { return hostFolder_.get(); }
  // Keeps `opened` when no open folder is kept yet; else closes it.
  void Adopt(std::unique_ptr<HostFolder> opened);

  // The entry that `name` names whatever its letter case: the entry spelt
  // exactly so when there is one, else the first such entry in byte order;
  // none when there is none. Once the program has removed an entry, its
  // name in any letter case finds only an entry spelt exactly so: a file
  // that differs from the removed one only in letter case is never taken
  // for it.
  FolderEntry Find(std::string_view name) const;

  // Calls visit(entry) for the entries whose upper-case name begins with
  // `prefix` (in upper case), ordered by the upper-case form of the names,
  // then byte by byte, until it returns false: a search for a pattern that
  // begins with literal characters looks at these alone.
  template <typename Visit>
  void VisitStartingWith(std::string_view prefix, Visit visit) const;

  // Keep the names true after the program itself created or deleted an
  // entry (or found it gone). Nothing is known of a created entry; removing
  // one changes no other entry.
  void Add(std::string_view name);
  void Remove(std::string_view name);

  // Asks `learn` about each entry read whose kind is still unknown, in turn
  // from the position `at` (0 at first), and keeps its answer with the entry
  // (a file of 4 GiB or more is kept as unknown). Pauses when `learn` returns false, leaving `at`
  // where to go on from; returns true once every entry was asked about.
  // Entries the program removed or created in the meantime keep nothing.
  // `learning` is true from StartLearning until FinishLearning.
  void StartLearning() { learning_.store(true, std::memory_order_relaxed); }
  bool LearnFacts(size_t& at,
                  const std::function<bool(std::string_view name, EntryFacts& facts)>& learn);
  void FinishLearning() { learning_.store(false, std::memory_order_release); }
  // True when some entry read is of a kind its listing did not tell.
  bool HasUnknownEntries() const { return unknownEntries_; }
  bool learning() const { return learning_.load(std::memory_order_acquire); }

  // The memory the index takes, in bytes, its hash table counted whether
  // made yet or not; 0 once unloaded.
  size_t Bytes() const;

  // Drops the index to save memory and puts it back from a new read of the
  // folder (`fresh`, made from that read, is left empty). What the program
  // removed stays removed across both.
  bool loaded() const { return loaded_; }
  void Unload();
  void Load(Folder&& fresh);

  // When the folder was last asked for, on the clock of its owner.
  uint64_t lastUse() const { return lastUse_; }
  void Touch(uint64_t now) { lastUse_ = now; }

 private:
  // A record, at a multiple of four bytes: the size field (32 bits, or a
  // state that is no size), the date word (16 bits), the name's length,
  // then the name's bytes. The size field is the one thing two threads
  // share: a learner sets it once, after the date word, from "unknown" to
  // what it learnt; the owner reads it, and sets it to "removed" or "added
  // back".
  static constexpr size_t kHeader = 7;
  static size_t RecordSize(const char* record) {
    return (kHeader + static_cast<unsigned char>(record[6]) + 3) & ~size_t{3};
  }
  static std::string_view NameOf(const char* record) {
    return {record + kHeader, static_cast<unsigned char>(record[6])};
  }
  friend class FolderEntry;
  static std::atomic_ref<uint32_t> SizeOf(const char* record);
  static bool IsRemoved(const char* record);
  // Orders names by their upper-case form alone.
  struct FoldedLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };

  // Compares the first prefix.size() characters of `name` with `prefix` by
  // their upper-case form; orders names as the records stand.
  static int CompareHead(std::string_view name, std::string_view prefix);
  static bool NameLess(std::string_view a, std::string_view b);
  // Where the records whose names begin with `prefix` start, or a little
  // before; and the entries the program created that begin so, in order.
  size_t RunStart(std::string_view prefix) const;
  std::vector<std::string_view> AddedStartingWith(std::string_view prefix) const;

  void Build(ListedNames entries);
  // The first record of the names equal to `name` but for case, removed
  // ones included; nullptr when there is none.
  const char* GroupOf(std::string_view name) const;
  // GroupOf's answer from the records at and just past `walk_`, or none when
  // they cannot tell; by a binary search of the marks, leaving the walk
  // where it stopped; and from the hash table.
  std::optional<const char*> WalkTo(std::string_view name) const;
  const char* SearchedGroupOf(std::string_view name) const;
  const char* HashedGroupOf(std::string_view name) const;
  void MakeHash() const;
  // The record spelt exactly `name`, removed or not; nullptr when none.
  const char* Exact(std::string_view name) const;
  // Marks each of `names` that is spelt so in the records as removed.
  void Mark(const std::multiset<std::string, FoldedLess>& names);
  // The filter's word for a hash, and the two bits of it that stand for it.
  size_t FilterWord(uint32_t hash) const;
  static uint64_t FilterBits(uint32_t hash);
  size_t SlotOf(uint32_t hash) const;

  // What a lookup reads stands first, in the object's first cache line: a
  // scan asks a different folder on nearly every line.
  // The records, ordered by the upper-case form of the names, then byte by
  // byte, so that names equal but for case stand together.
  std::vector<char> arena_;
  // Where the last lookup found its name or stopped: the first record of a
  // group, or the end; and the record just before it, when known. A hint
  // for the owner's lookups alone: no answer depends on where it stands.
  // The records take less than 4 GiB, as the hash table's positions do.
  static constexpr uint32_t kNoRecord = UINT32_MAX;
  mutable uint32_t walk_ = 0;
  mutable uint32_t walkBefore_ = kNoRecord;
  uint64_t lastUse_ = 0;
  bool loaded_ = true;
  std::vector<std::string> added_;  // entries the program created
  std::string hostPath_;
  size_t count_ = 0;  // records
  // The position of every 64th record, for finding where the names that
  // begin with a given text start.
  std::vector<uint32_t> marks_;
  // The hash table and its filter, made by the first lookup that needs
  // them: a sorted index asks for names in order, which the walk answers,
  // and a folder it alone asks never takes their memory. For the owner's
  // thread alone, as are the lookups.
  // An open-addressing table over the upper-case forms: for each, the
  // position of its first record plus one, below `offsetBits_` bits, and
  // above them as many bits of its hash as are left. 0 for an empty slot.
  mutable std::vector<uint32_t> slots_;
  mutable unsigned offsetBits_ = 0;
  // A bit filter over the names' upper-case forms, two bits of one word for
  // each: a name whose two bits are not both set is missing, which a single
  // cache line tells. Most names a scan asks for are missing.
  mutable std::vector<uint64_t> filter_;
  mutable bool hashed_ = false;
  // Lookups the walk could not place, answered by a search; past
  // kSearchesBeforeHash of them the folder makes its hash table.
  static constexpr unsigned kSearchesBeforeHash = 16;
  mutable unsigned searches_ = 0;
  std::multiset<std::string, FoldedLess> removed_;
  std::unique_ptr<HostFolder> hostFolder_;
  bool unknownEntries_ = false;
  std::atomic<bool> learning_{false};
};

template <typename Visit>
void Folder::VisitStartingWith(std::string_view prefix, Visit visit) const {
  std::vector<std::string_view> added = AddedStartingWith(prefix);
  auto next = added.begin();
  for (size_t at = RunStart(prefix); at < arena_.size(); at += RecordSize(&arena_[at])) {
    const char* record = &arena_[at];
    std::string_view name = NameOf(record);
    int cut = prefix.empty() ? 0 : CompareHead(name, prefix);
    if (cut > 0) break;
    if (cut < 0 || IsRemoved(record)) continue;
    for (; next != added.end() && NameLess(*next, name); ++next) {
      if (!visit(FolderEntry(nullptr, *next))) return;
    }
    if (!visit(FolderEntry(record, name))) return;
  }
  for (; next != added.end(); ++next) {
    if (!visit(FolderEntry(nullptr, *next))) return;
  }
}

}  // namespace zemp
