// The host folders behind DOS paths, each read once and kept while there is
// room. A folder's entry names are held so that a name is matched whatever
// its letter case without a system call, and the folder that each DOS folder
// text leads to is remembered, so that a lookup in a known folder costs
// nothing but the search of its names. Folders that the scan will need can
// be read ahead by a pool of threads, which also learn what each entry is.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "folders/drive_map.h"
#include "folders/folder.h"
#include "folders/folder_read_ahead.h"
#include "platform/host.h"

namespace zemp {

class FolderCache {
 public:
  // Keep no more folders open than the process may open, less a reserve
  // for the files of the run.
  static constexpr size_t kAsManyAsAllowed = SIZE_MAX;

  // What the folders' indexes may take together before the least recently
  // used are dropped (and read again when they are next needed): at some 25
  // bytes a file, the 2.3 million files of a large library, with the run's
  // peak memory still under 64 MiB.
  static constexpr size_t kDefaultMemoryCap = size_t{56} << 20;

  // Folders are opened, listed and looked up through `host`, which must
  // outlive the cache. Paths without a drive or a leading separator are
  // taken from `workingFolder`, an absolute host path; with an empty one
  // (the process's working folder could not be told) their folders are not
  // found. Up to `keptDescriptors` folders are kept open on the host (see
  // Folder::hostFolder); with kAsManyAsAllowed, as many as the host lets
  // the process hold open (Host::RaiseOpenLimit) less a reserve.
  // `readAheadThreads` workers read the folders that Foresee names (none
  // for 0: every folder is read when it is first needed).
  FolderCache(Host& host, DriveMap drives, std::string workingFolder,
              size_t keptDescriptors = kAsManyAsAllowed, unsigned readAheadThreads = 0,
              size_t memoryCap = kDefaultMemoryCap);

  // The drives that own `realFolder`, a host folder with every link,
  // "." and ".." resolved: the mapped drives whose real folder is the
  // longest one holding it (every one of them when several are mapped
  // there), else C:, the host root. A drive whose folder cannot be found
  // owns nothing.
  std::string DrivesHolding(const std::string& realFolder);

  // The drives that own the working folder, as DrivesHolding says.
  std::string WorkingDrives() { return DrivesHolding(workingFolder_); }

  // The real folder of a drive (an upper-case letter), found when first
  // asked for; empty while it cannot be found (C: unmapped is "/").
  const std::string& RealFolderOf(char letter);

  // Finds the host folder that `folderText`, the folder part of a DOS path,
  // leads to. "X:" names drive X, "\" and "/" both separate, a leading
  // separator starts at drive C:'s root, no drive and no leading separator
  // at the working directory; "." and ".." are taken component by component
  // and never climb above the drive's root (for the working directory, the
  // root of the drive that owns it, see DrivesHolding). Returns 0 with `folder` set, else the DOS code and the
  // system's error number in `error`: 15 for an unmapped drive (error 0), 3
  // when a component is missing, is not a folder or holds a wildcard. The
  // outcome is kept unless a read failed otherwise, so that asking for a
  // folder text again makes no system call.
  uint16_t Resolve(std::string_view folderText, Folder*& folder, int& error);

  // A number for a folder text, the same for the whole run, by which it can
  // be resolved and foreseen without being found again; 0 when the cache
  // keeps no more texts.
  uint32_t Number(std::string_view folderText);

  // Resolve for the folder text that has `number`.
  uint16_t Resolve(uint32_t number, Folder*& folder, int& error);

  // Tells the cache that the folder texts with `numbers[0]` to
  // `numbers[count - 1]` will soon be resolved, in that order, so that their
  // folders are read ahead; the folders not read yet are asked of the
  // read-ahead in one request. Returns how many, from the first, it took:
  // the rest it cannot take now (it is full, or there is none). The outcome
  // of Resolve is the same either way.
  size_t Foresee(const uint32_t* numbers, size_t count);
  // Foresee of the one number: true when it was taken.
  bool Foresee(uint32_t number) { return Foresee(&number, 1) == 1; }
  bool readsAhead() const { return readAhead_ != nullptr && readAhead_->threads() > 0; }
  // How many times a folder was dropped for room, or dropped by the
  // read-ahead before the scan took it: what was foreseen before it grew
  // may have to be foreseen again.
  uint64_t invalidations() const {
    return dropped_ + (readAhead_ ? readAhead_->droppedUntaken() : 0);
  }

  // The memory the folders' indexes take now.
  size_t memoryInUse() const { return memoryInUse_; }

 private:
  // A folder found (`code` 0), or the DOS code and the system's error
  // number; neither a folder nor a code is an outcome not decided yet.
  struct Outcome {
    Folder* folder = nullptr;
    uint16_t code = 0;
    int error = 0;
    bool decided() const { return folder != nullptr || code != 0; }
  };
  struct KnownText {
    uint32_t hash = 0;
    std::string text;
  };

  static constexpr size_t kMaxKnownTexts = 1 << 16;

  // Walks the folder text. With `toForesee`, the last folder is not read
  // when it is not read already: its host path is left there instead, to
  // be asked of the read-ahead, and `folder` is null with `code` 0.
  Outcome Walk(std::string_view folderText, std::string* toForesee = nullptr);
  // The folder at `hostPath`, read once and read again when it was dropped;
  // 0 or the system's error number.
  int Read(const std::string& hostPath, Folder*& folder);
  // Takes the folder at `hostPath` from the read-ahead when it was asked for
  // there (`fromReadAhead`: `listing` holds the folder made), else opens it
  // for the caller to read (`overdue` when the read-ahead was asked for it
  // but was too late). 0 or the system's error number.
  int List(const std::string& hostPath, OpenedFolder& listing, bool& fromReadAhead,
           bool& overdue);
  // Drops least recently used folders, never `keep`, until the cap holds.
  void Trim(const Folder* keep);

  Host& host_;
  DriveMap drives_;
  size_t memoryCap_;
  size_t memoryInUse_ = 0;
  uint64_t clock_ = 0;
  uint64_t dropped_ = 0;
  std::array<std::string, 26> realFolders_;
  std::string workingFolder_;
  size_t workingFloor_ = 1;  // the length of the working drive's root in workingFolder_
  size_t descriptorsLeft_;
  // The texts by number less one, and an open-addressing table of their
  // numbers (0 for an empty slot), so that finding a text's number is one
  // probe into a small array. Their outcomes stand apart, by number less
  // one, in a block small enough to stay in the processor's cache: the scan
  // resolves a number for nearly every line.
  std::vector<KnownText> texts_;
  std::vector<Outcome> outcomes_;
  std::vector<uint32_t> table_;
  std::unordered_map<std::string, Folder*> byHostPath_;
  // Keyed by device and inode, so that two host paths to one folder share
  // its names. A folder stays here for the whole run; dropped, it keeps
  // only its path and what the program removed from it.
  std::map<std::pair<uint64_t, uint64_t>, std::unique_ptr<Folder>> folders_;
  std::vector<std::string> foreseen_;  // the host paths of one Foresee, reused
  // Last, so that its workers are stopped before any folder goes.
  std::unique_ptr<FolderReadAhead> readAhead_;
};

}  // namespace zemp
