#include "folders/folder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "text/text.h"

namespace zemp {
namespace {

// The size field's values that stand for states rather than sizes. Only an
// unknown entry may still learn its facts.
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;
constexpr uint32_t kNotAFileSize = 0xFFFFFFFE;
constexpr uint32_t kRemovedSize = 0xFFFFFFFD;
constexpr uint32_t kAddedBackSize = 0xFFFFFFFC;  // removed, then created again
constexpr uint32_t kListedFileSize = 0xFFFFFFFB;  // a file whose size is not known

unsigned char UpperByte(char c) { return static_cast<unsigned char>(Upper(c)); }

// Compares two names by their upper-case form. A sorted index asks a
// folder for names next to the ones it holds, which share a first part with
// them: the bytes equal as they stand are passed over eight at a time.
int CompareFolded(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= common; i += 8) {
      uint64_t x, y;
      std::memcpy(&x, a.data() + i, sizeof x);
      std::memcpy(&y, b.data() + i, sizeof y);
      if (x != y) {
        i += static_cast<size_t>(std::countr_zero(x ^ y)) / 8;
        break;
      }
    }
  }
  for (; i < common; ++i) {
    unsigned char x = UpperByte(a[i]), y = UpperByte(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool NameLess(std::string_view a, std::string_view b) {
  int folded = CompareFolded(a, b);
  return folded != 0 ? folded < 0 : a < b;
}

// Scales a 32-bit hash onto [0, n).
size_t Scale(uint32_t hash, size_t n) {
  return static_cast<size_t>((static_cast<uint64_t>(hash) * n) >> 32);
}

// The hash table's slots and the filter's words for `count` names.
size_t SlotCount(size_t count) { return count + count / 4 + 4; }
size_t FilterWords(size_t count) { return count / 8 + 1; }

}  // namespace

void ListedNames::Add(std::string_view name, EntryFacts::Kind kind) {
  if (name.size() > 255) return;
  if (kind == EntryFacts::Kind::kFile) kind = EntryFacts::Kind::kListedFile;  // no size given
  items_.push_back(
      {static_cast<uint32_t>(names_.size()), static_cast<uint8_t>(name.size()), kind});
  names_.append(name);
}

std::atomic_ref<uint32_t> Folder::SizeOf(const char* record) {
  // Records stand at multiples of four bytes in a block that new[] aligned.
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(const_cast<char*>(record)));
}

bool Folder::IsRemoved(const char* record) {
  return SizeOf(record).load(std::memory_order_relaxed) == kRemovedSize;
}

EntryFacts FolderEntry::facts() const {
  if (record_ == nullptr) return {};
  uint32_t size = Folder::SizeOf(record_).load(std::memory_order_acquire);
  if (size == kNotAFileSize) return {EntryFacts::Kind::kNotAFile, 0, 0};
  if (size >= kAddedBackSize) return {};
  if (size == kListedFileSize) return {EntryFacts::Kind::kListedFile, 0, 0};
  uint16_t dateWord;
  std::memcpy(&dateWord, record_ + 4, sizeof dateWord);
  return {EntryFacts::Kind::kFile, size, dateWord};
}

Folder::Folder(std::string hostPath, ListedNames entries, std::unique_ptr<HostFolder> opened)
    : hostPath_(std::move(hostPath)), hostFolder_(std::move(opened)) {
  Build(std::move(entries));
}

Folder::Folder(std::string hostPath, const std::vector<std::string>& names,
               std::unique_ptr<HostFolder> opened)
    : hostPath_(std::move(hostPath)), hostFolder_(std::move(opened)) {
  ListedNames entries;
  for (const std::string& name : names) entries.Add(name);
  Build(std::move(entries));
}

Folder::~Folder() = default;

void Folder::Adopt(std::unique_ptr<HostFolder> opened) {
  if (hostFolder_ == nullptr) hostFolder_ = std::move(opened);
}

bool Folder::FoldedLess::operator()(std::string_view a, std::string_view b) const {
  return CompareFolded(a, b) < 0;
}

// The filter's words and bits come from the hash spread over 64 bits: the
// word from the low half, the bits from the top twelve.
size_t Folder::FilterWord(uint32_t hash) const {
  return Scale(static_cast<uint32_t>(hash * 0x9e3779b97f4a7c15u), filter_.size());
}

uint64_t Folder::FilterBits(uint32_t hash) {
  uint64_t spread = hash * 0x9e3779b97f4a7c15u;
  return (uint64_t{1} << (spread >> 58)) | (uint64_t{1} << ((spread >> 52) & 63));
}

size_t Folder::SlotOf(uint32_t hash) const { return Scale(hash, slots_.size()); }

void Folder::Build(ListedNames entries) {
  std::vector<ListedNames::Item>& items = entries.items_;
  const std::string& names = entries.names_;
  auto nameOf = [&](const ListedNames::Item& item) {
    return std::string_view(names).substr(item.at, item.length);
  };
  std::sort(items.begin(), items.end(),
            [&](const ListedNames::Item& a, const ListedNames::Item& b) {
              return NameLess(nameOf(a), nameOf(b));
            });

  size_t bytes = 0;
  for (const ListedNames::Item& item : items) bytes += (kHeader + item.length + 3) & ~size_t{3};
  std::vector<char> arena(bytes);
  size_t at = 0;
  unknownEntries_ = false;
  for (const ListedNames::Item& item : items) {
    char* record = &arena[at];
    uint32_t state = item.kind == EntryFacts::Kind::kListedFile ? kListedFileSize
                     : item.kind == EntryFacts::Kind::kNotAFile   ? kNotAFileSize
                                                                  : kUnknownSize;
    std::memcpy(record, &state, sizeof state);
    if (state == kUnknownSize) unknownEntries_ = true;
    record[6] = static_cast<char>(item.length);
    std::memcpy(record + kHeader, names.data() + item.at, item.length);
    at += RecordSize(record);
  }
  arena_.swap(arena);
  walk_ = 0;
  walkBefore_ = kNoRecord;
  marks_.clear();
  size_t records = 0;
  for (at = 0; at < arena_.size(); at += RecordSize(&arena_[at]), ++records) {
    if (records % 64 == 0) marks_.push_back(static_cast<uint32_t>(at));
  }

  count_ = items.size();
  std::vector<uint32_t>().swap(slots_);
  std::vector<uint64_t>().swap(filter_);
  hashed_ = false;
  loaded_ = true;
}

void Folder::MakeHash() const {
  // At most four in five slots used; about eight filter bits for each name,
  // so that one name in thirty that is missing gets past the filter.
  slots_.assign(SlotCount(count_), 0);
  offsetBits_ = std::bit_width(arena_.size() + 1);
  filter_.assign(FilterWords(count_), 0);
  const char* previous = nullptr;
  for (size_t at = 0; at < arena_.size(); at += RecordSize(&arena_[at])) {
    const char* record = &arena_[at];
    // Names equal but for case stand together; only the first is indexed.
    bool sibling = previous != nullptr && CompareFolded(NameOf(previous), NameOf(record)) == 0;
    previous = record;
    if (sibling) continue;
    uint32_t hash = CaseBlindHash(NameOf(record));
    filter_[FilterWord(hash)] |= FilterBits(hash);
    uint32_t slot = static_cast<uint32_t>(at + 1);
    if (offsetBits_ < 32) slot |= (hash >> offsetBits_) << offsetBits_;
    size_t i = SlotOf(hash);
    while (slots_[i] != 0) i = i + 1 == slots_.size() ? 0 : i + 1;
    slots_[i] = slot;
  }
  hashed_ = true;
}

const char* Folder::GroupOf(std::string_view name) const {
  if (arena_.empty()) return nullptr;
  if (std::optional<const char*> walked = WalkTo(name)) return *walked;
  // A sorted index that starts (or jumps) far into a folder's names needs
  // the search once, and walks on from where it stopped; only a folder asked
  // out of order again and again needs its hash table.
  if (!hashed_ && searches_ < kSearchesBeforeHash) {
    ++searches_;
    return SearchedGroupOf(name);
  }
  const char* record = HashedGroupOf(name);
  if (record != nullptr) {
    walk_ = static_cast<uint32_t>(record - arena_.data());
    walkBefore_ = kNoRecord;
  }
  return record;
}

const char* Folder::SearchedGroupOf(std::string_view name) const {
  // From the last mark of a lesser name, the records up to the first that
  // is not less; the walk goes on from there.
  auto mark = std::partition_point(marks_.begin(), marks_.end(), [&](uint32_t at) {
    return CompareFolded(NameOf(&arena_[at]), name) < 0;
  });
  size_t at = mark == marks_.begin() ? 0 : *(mark - 1);
  size_t before = kNoRecord;
  int order = 1;
  for (; at < arena_.size(); at += RecordSize(&arena_[at])) {
    order = CompareFolded(NameOf(&arena_[at]), name);
    if (order >= 0) break;
    before = at;
  }
  walk_ = static_cast<uint32_t>(at);
  walkBefore_ = static_cast<uint32_t>(before);
  return at < arena_.size() && order == 0 ? &arena_[at] : nullptr;
}

// A sorted file index asks a folder for its names in their order, a little
// further each time: the records around the one the last lookup stopped at
// tell whether the next name is there, and they are in the cache where the
// hash table and its filter, for a large folder, are not.
std::optional<const char*> Folder::WalkTo(std::string_view name) const {
  constexpr int kSteps = 8;
  size_t at = walk_;
  size_t before = walkBefore_;
  for (int step = 0; step < kSteps; ++step) {
    // The end of the records stands after every name.
    int order = at < arena_.size() ? CompareFolded(NameOf(&arena_[at]), name) : 1;
    if (order < 0) {
      before = at;
      at += RecordSize(&arena_[at]);
      continue;
    }
    if (order > 0 && step == 0 && at != 0) {
      // The name would stand before the walk's record: missing when the
      // record before that one is of a lesser name.
      if (before == kNoRecord || CompareFolded(NameOf(&arena_[before]), name) >= 0) {
        return std::nullopt;
      }
      return nullptr;
    }
    walk_ = static_cast<uint32_t>(at);
    walkBefore_ = static_cast<uint32_t>(before);
    return order == 0 ? &arena_[at] : nullptr;
  }
  return std::nullopt;
}

const char* Folder::HashedGroupOf(std::string_view name) const {
  if (!hashed_) MakeHash();
  uint32_t hash = CaseBlindHash(name);
  uint64_t bits = FilterBits(hash);
  if ((filter_[FilterWord(hash)] & bits) != bits) return nullptr;
  uint32_t offsetMask = offsetBits_ < 32 ? (uint32_t{1} << offsetBits_) - 1 : ~uint32_t{0};
  uint32_t tag = hash & ~offsetMask;
  for (size_t i = SlotOf(hash); slots_[i] != 0; i = i + 1 == slots_.size() ? 0 : i + 1) {
    uint32_t slot = slots_[i];
    if ((slot & ~offsetMask) != tag) continue;
    const char* record = &arena_[(slot & offsetMask) - 1];
    if (CompareFolded(NameOf(record), name) == 0) return record;
  }
  return nullptr;
}

const char* Folder::Exact(std::string_view name) const {
  const char* record = GroupOf(name);
  if (record == nullptr) return nullptr;
  const char* end = arena_.data() + arena_.size();
  for (; record != end && CompareFolded(NameOf(record), name) == 0; record += RecordSize(record)) {
    if (NameOf(record) == name) return record;
  }
  return nullptr;
}

FolderEntry Folder::Find(std::string_view name) const {
  FolderEntry first;
  if (const char* record = GroupOf(name)) {
    // The names equal but for case follow in byte order.
    const char* end = arena_.data() + arena_.size();
    for (; record != end && CompareFolded(NameOf(record), name) == 0;
         record += RecordSize(record)) {
      if (IsRemoved(record)) continue;
      if (NameOf(record) == name) return FolderEntry(record, NameOf(record));
      if (!first) first = FolderEntry(record, NameOf(record));
    }
  }
  for (const std::string& added : added_) {
    if (CompareFolded(added, name) != 0) continue;
    if (added == name) return FolderEntry(nullptr, added);
    if (!first || added < first.name()) first = FolderEntry(nullptr, added);
  }
  if (!first || removed_.contains(name)) return {};
  return first;
}

int Folder::CompareHead(std::string_view name, std::string_view prefix) {
  return CompareFolded(name.substr(0, prefix.size()), prefix);
}

bool Folder::NameLess(std::string_view a, std::string_view b) { return zemp::NameLess(a, b); }

size_t Folder::RunStart(std::string_view prefix) const {
  // The last mark that stands before the run.
  auto mark = std::partition_point(marks_.begin(), marks_.end(), [&](uint32_t at) {
    return CompareHead(NameOf(&arena_[at]), prefix) < 0;
  });
  return mark == marks_.begin() ? 0 : *(mark - 1);
}

std::vector<std::string_view> Folder::AddedStartingWith(std::string_view prefix) const {
  std::vector<std::string_view> added;
  for (const std::string& name : added_) {
    if (CompareHead(name, prefix) == 0) added.push_back(name);
  }
  std::sort(added.begin(), added.end(), zemp::NameLess);
  return added;
}

void Folder::Add(std::string_view name) {
  if (const char* record = Exact(name)) {
    if (IsRemoved(record)) SizeOf(record).store(kAddedBackSize, std::memory_order_relaxed);
    return;
  }
  if (std::find(added_.begin(), added_.end(), name) == added_.end()) added_.emplace_back(name);
}

void Folder::Remove(std::string_view name) {
  const char* record = Exact(name);
  if (record != nullptr && !IsRemoved(record)) {
    SizeOf(record).store(kRemovedSize, std::memory_order_relaxed);
    removed_.emplace(name);
    return;
  }
  auto added = std::find(added_.begin(), added_.end(), name);
  if (added != added_.end()) {
    added_.erase(added);
    removed_.emplace(name);
  }
}

void Folder::Mark(const std::multiset<std::string, FoldedLess>& names) {
  for (const std::string& name : names) {
    if (const char* record = Exact(name)) {
      SizeOf(record).store(kRemovedSize, std::memory_order_relaxed);
    }
  }
}

bool Folder::LearnFacts(size_t& at,
                        const std::function<bool(std::string_view, EntryFacts&)>& learn) {
  for (; at < arena_.size(); at += RecordSize(&arena_[at])) {
    char* record = &arena_[at];
    // What the listing told, or the program changed, is not asked about.
    if (SizeOf(record).load(std::memory_order_relaxed) != kUnknownSize) continue;
    EntryFacts facts;
    if (!learn(NameOf(record), facts)) return false;
    uint32_t size = kNotAFileSize;
    if (facts.kind == EntryFacts::Kind::kUnknown) continue;
    if (facts.kind == EntryFacts::Kind::kListedFile) continue;
    if (facts.kind == EntryFacts::Kind::kFile) {
      if (facts.size >= kListedFileSize) continue;
      size = static_cast<uint32_t>(facts.size);
      // The date first: the size, set after it, tells the owner it is there.
      // Only an entry that is still unknown has a date no one reads.
      if (SizeOf(record).load(std::memory_order_relaxed) != kUnknownSize) continue;
      std::memcpy(record + 4, &facts.dateWord, sizeof facts.dateWord);
    }
    uint32_t unknown = kUnknownSize;
    SizeOf(record).compare_exchange_strong(unknown, size, std::memory_order_release,
                                           std::memory_order_relaxed);
  }
  return true;
}

size_t Folder::Bytes() const {
  // The hash table counts as made, so that what the cache allows for holds
  // once a lookup makes it.
  if (!loaded_) return 0;
  size_t bytes = arena_.capacity() + marks_.capacity() * sizeof(uint32_t) +
                 SlotCount(count_) * sizeof(uint32_t) + FilterWords(count_) * sizeof(uint64_t);
  for (const std::string& added : added_) bytes += sizeof added + added.capacity();
  return bytes;
}

void Folder::Unload() {
  std::vector<char>().swap(arena_);
  std::vector<uint32_t>().swap(slots_);
  std::vector<uint64_t>().swap(filter_);
  std::vector<uint32_t>().swap(marks_);
  count_ = 0;
  hashed_ = false;
  walk_ = 0;
  walkBefore_ = kNoRecord;
  added_.clear();
  loaded_ = false;
}

void Folder::Load(Folder&& fresh) {
  arena_.swap(fresh.arena_);
  slots_.swap(fresh.slots_);
  filter_.swap(fresh.filter_);
  marks_.swap(fresh.marks_);
  walk_ = 0;
  walkBefore_ = kNoRecord;
  offsetBits_ = fresh.offsetBits_;
  count_ = fresh.count_;
  hashed_ = fresh.hashed_;
  unknownEntries_ = fresh.unknownEntries_;
  added_.clear();
  loaded_ = true;
  // What the program removed stays removed, though the new read may have
  // found it again.
  Mark(removed_);
}

}  // namespace zemp
