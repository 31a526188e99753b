// Folders read ahead of the scan by a small pool of threads. The scan asks
// for the folders its coming lines will need, in the order the lines name
// them; a worker lists each, hands the folder over as soon as its names are
// known, and goes on to learn what each entry is. Workers touch nothing but
// the folders they read: they never write program state, the screen or a
// file.
//
// Who owns what:
// - A worker builds the Folder of a job it lists, alone and without the
//   lock; until the job is listed nobody else sees it. A folder the scan
//   lists itself is built by the scan.
// - The folder moves to the scan's thread in Take, under the lock, with the
//   job's open host folder; the folder cache then keeps it, or hands it back with
//   Discard when another path reached the same folder first.
// - From then on only the scan's thread changes a folder's names and what
//   they hold, except that while the folder is learning (Folder::learning,
//   set by Learn or by a listing that left entries unknown) one worker may
//   still write what each entry is, through its own opening of the folder
//   (checked to be the same folder), and nothing else. The cache drops or reloads no folder that is learning: it waits
//   with WaitUntilLearnt, or passes it over. A discarded folder is kept here
//   until its worker is done with it.
// - A worker ends a job by making it done under the lock; a job not taken
//   goes with its folder and its open host folders when dropped or at destruction,
//   never while a worker holds it.
// - A stop signal ends the scan's wait in Take: the wait lasts no longer
//   than its patience, and then StopSignalled is thrown when a signal came.
//   WaitUntilLearnt waits only for a worker's stats of one folder, which
//   end by themselves. The destructor stops the workers (one that learns
//   stops between two entries) and joins them before any folder goes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "folders/folder.h"
#include "folders/folder_place.h"
#include "folders/folder_reading.h"
#include "platform/host.h"

namespace zemp {

class FolderReadAhead {
 public:
  // At most this many folders are asked for and not yet taken: one for each
  // of the most workers --threads allows (eight for each of the most a run
  // starts by default), so that no worker waits for work, while what is
  // read ahead stays bounded however long the index.
  static constexpr size_t kMostAhead = 64;
  // How long the scan waits for a folder's names before it reads the folder
  // itself: about what it costs to list a large folder, so that a worker the
  // system has held up longer costs the scan no more than reading it would.
  static constexpr std::chrono::milliseconds kPatience{2};

  // Called by a worker with a folder's host path just before it lists the
  // folder, without the lock: a test holds a worker there.
  using BeforeListing = std::function<void(const std::string& hostPath)>;

  // Starts `threads` workers, or as many as the system allows, which open
  // and list folders through `host`.
  FolderReadAhead(Host& host, unsigned threads, BeforeListing beforeListing = nullptr);
  // Stops the workers at once (what they were learning stays unknown) and
  // joins them; folders not taken are dropped. Folders taken are then
  // learnt no further.
  ~FolderReadAhead();
  FolderReadAhead(const FolderReadAhead&) = delete;
  FolderReadAhead& operator=(const FolderReadAhead&) = delete;

  unsigned threads() const { return static_cast<unsigned>(workers_.size()); }

  // How many folders read ahead were dropped before they were taken.
  uint64_t droppedUntaken() const { return droppedUntaken_; }

  // Asks for the folders at `hostPaths` to be read, in order, under one
  // hold of the lock, and wakes one worker for each folder newly asked for.
  // Returns how many, from the first, are now (or were already) asked for;
  // it stops at the first that cannot be taken, when kMostAhead folders wait
  // to be taken, and takes none when there are no workers. To make room, a
  // folder read and never taken that was asked for before the last one taken
  // is dropped: the scan has passed the lines that wanted it.
  size_t Request(const std::vector<std::string>& hostPaths);
  // Request of the one folder: true when it was taken.
  bool Request(const std::string& hostPath);

  // Takes the folder read at `hostPath` when it was asked for, waiting up to
  // `patience` for its names: true with `listing` holding the folder, the
  // folder open on the host and its identity, and `error` 0; or with the
  // host's error number and nothing left open. False when it was never
  // asked for, or (`overdue`) when its names did not come in time; the
  // caller reads the folder itself, and may have it learnt with Learn. A
  // worker may still be learning the folder's entries (Folder::learning); it
  // never outlives this object. What a worker threw while reading it is
  // thrown here, and a stop signal that comes while it waits ends the wait
  // (StopSignalled).
  bool Take(const std::string& hostPath, OpenedFolder& listing, int& error, bool& overdue,
            std::chrono::milliseconds patience = kPatience);

  // Has a worker learn the entries of `folder`, which the caller read
  // itself and found at `place`: the worker opens the folder at its host
  // path again, and learns nothing when what it opens is another folder (the
  // folder was replaced under its path meanwhile). The folder must stay
  // until it is no longer learning.
  void Learn(Folder& folder, FolderPlace place);

  // Waits until no worker is learning `folder`.
  void WaitUntilLearnt(const Folder* folder);

  // Takes back a folder taken and not kept, to be dropped once no worker
  // learns it any more.
  void Discard(std::unique_ptr<Folder> folder);

 private:
  enum class State { kQueued, kListing, kListed, kLearning, kDone };
  struct Job {
    std::string hostPath;
    State state = State::kQueued;
    bool taken = false;
    bool abandoned = false;  // taken over by the scan while it was being listed
    int error = 0;
    std::exception_ptr failure;
    OpenedFolder listing;  // its open host folder is the taker's
    Folder* learning = nullptr;  // the folder until its entries are learnt
    FolderPlace place;           // which folder it is
    std::unique_ptr<HostFolder> learner;  // the learner's own opening of it
    size_t learntTo = 0;         // where learning goes on
    uint64_t order = 0;          // when it was asked for
  };
  using Jobs = std::list<Job>;

  void Work();
  // List a queued job's folder, and Learn a listed one's entries; each
  // gives up the lock while it works.
  void List(std::unique_lock<std::mutex>& lock, Jobs::iterator job);
  void Learn(std::unique_lock<std::mutex>& lock, Jobs::iterator job);
  static void Drop(Job& job);
  // Drops one job that the scan has passed; false when there is none.
  bool DropPassed();

  Host& host_;
  std::mutex mutex_;
  std::condition_variable queued_;   // a job waits for a worker, or stop
  std::condition_variable changed_;  // a job moved on
  Jobs jobs_;                        // in the order asked for
  // The jobs that wait for a worker, in order: to be listed (first), and to
  // have their folders learnt.
  std::deque<Jobs::iterator> toList_;
  std::deque<Jobs::iterator> toLearn_;
  std::unordered_map<std::string, Jobs::iterator> byPath_;  // jobs not taken
  std::vector<std::unique_ptr<Folder>> discarded_;          // still being learnt
  uint64_t requests_ = 0;
  uint64_t lastTaken_ = 0;  // the order of the last job taken
  uint64_t droppedUntaken_ = 0;  // written under the mutex by the scan's thread alone
  std::atomic<bool> stop_{false};
  std::atomic<size_t> queuedJobs_{0};  // toList_.size(), read without the lock
  BeforeListing beforeListing_;
  std::vector<std::thread> workers_;
};

}  // namespace zemp
