#include "folders/folder_read_ahead.h"

#include <algorithm>
#include <system_error>

#include "platform/stop_signal.h"

namespace zemp {

FolderReadAhead::FolderReadAhead(Host& host, unsigned threads, BeforeListing beforeListing)
    : host_(host), beforeListing_(std::move(beforeListing)) {
  // Workers take no signal: every one goes to the scan's thread, whose
  // handlers and waits are made for them.
  for (unsigned i = 0; i < threads; ++i) {
    try {
      workers_.push_back(host_.StartWorker("zemp-read-ahead", [this] { Work(); }));
    } catch (const std::system_error&) {
      break;  // fewer workers, or none: the scan reads what they do not
    }
  }
}

FolderReadAhead::~FolderReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  for (Job& job : jobs_) Drop(job);
}

void FolderReadAhead::Drop(Job& job) {
  job.listing.hostFolder.reset();
  job.learner.reset();
  job.listing.folder.reset();
}

size_t FolderReadAhead::Request(const std::vector<std::string>& hostPaths) {
  if (workers_.empty()) return 0;
  size_t taken = 0;
  size_t queued = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& hostPath : hostPaths) {
      if (!byPath_.contains(hostPath)) {
        if (byPath_.size() >= kMostAhead && !DropPassed()) break;
        jobs_.emplace_back();
        jobs_.back().hostPath = hostPath;
        jobs_.back().order = ++requests_;
        toList_.push_back(std::prev(jobs_.end()));
        byPath_.emplace(hostPath, std::prev(jobs_.end()));
        ++queued;
      }
      ++taken;
    }
    queuedJobs_.store(toList_.size(), std::memory_order_relaxed);
  }
  // One worker for each new job.
  for (size_t n = 0; n < queued; ++n) queued_.notify_one();
  return taken;
}

bool FolderReadAhead::Request(const std::string& hostPath) {
  return Request(std::vector<std::string>{hostPath}) == 1;
}

bool FolderReadAhead::Take(const std::string& hostPath, OpenedFolder& listing, int& error,
                           bool& overdue, std::chrono::milliseconds patience) {
  overdue = false;
  if (workers_.empty()) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  auto known = byPath_.find(hostPath);
  if (known == byPath_.end()) return false;
  Jobs::iterator job = known->second;
  // The names are waited for a little. A worker held up longer (the system
  // gave its time to other work) is not waited for: the scan reads the
  // folder itself, and what the worker reads is dropped. A stop signal that
  // came meanwhile ends the run.
  if (!changed_.wait_for(lock, patience, [&] { return job->state >= State::kListed; })) {
    ThrowIfStopped();
    byPath_.erase(known);
    if (job->state == State::kQueued) {
      toList_.erase(std::find(toList_.begin(), toList_.end(), job));
      queuedJobs_.store(toList_.size(), std::memory_order_relaxed);
      jobs_.erase(job);
    } else {
      job->abandoned = true;
    }
    overdue = true;
    return false;
  }
  lastTaken_ = std::max(lastTaken_, job->order);
  std::exception_ptr failure = job->failure;
  error = job->error;
  listing = std::move(job->listing);
  byPath_.erase(known);
  job->taken = true;
  if (job->state == State::kDone) jobs_.erase(job);
  lock.unlock();
  if (failure) std::rethrow_exception(failure);
  return true;
}

void FolderReadAhead::Discard(std::unique_ptr<Folder> folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (folder->learning()) discarded_.push_back(std::move(folder));
}

bool FolderReadAhead::DropPassed() {
  for (Jobs::iterator job = jobs_.begin(); job != jobs_.end(); ++job) {
    if (job->state == State::kDone && !job->taken && job->order < lastTaken_) {
      ++droppedUntaken_;
      Drop(*job);
      byPath_.erase(job->hostPath);
      jobs_.erase(job);
      return true;
    }
  }
  return false;
}

void FolderReadAhead::Learn(Folder& folder, FolderPlace place) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (workers_.empty() || stop_) return;
    folder.StartLearning();
    jobs_.emplace_back();
    Job& job = jobs_.back();
    job.hostPath = folder.hostPath();
    job.state = State::kListed;
    job.taken = true;
    job.learning = &folder;
    job.place = place;
    toLearn_.push_back(std::prev(jobs_.end()));
  }
  queued_.notify_one();
}

void FolderReadAhead::WaitUntilLearnt(const Folder* folder) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] {
    for (const Job& job : jobs_) {
      if (job.learning == folder) return false;
    }
    return true;
  });
}

void FolderReadAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Names first: the scan waits for them; what the entries are it can
    // learn for itself meanwhile.
    queued_.wait(lock, [&] { return stop_ || !toList_.empty() || !toLearn_.empty(); });
    if (stop_) return;
    if (!toList_.empty()) {
      Jobs::iterator job = toList_.front();
      toList_.pop_front();
      queuedJobs_.store(toList_.size(), std::memory_order_relaxed);
      List(lock, job);
    } else {
      Jobs::iterator job = toLearn_.front();
      toLearn_.pop_front();
      Learn(lock, job);
    }
  }
}

void FolderReadAhead::List(std::unique_lock<std::mutex>& lock, Jobs::iterator job) {
  // A job is never erased while a worker holds it, nor while its folder
  // waits to be learnt: Take leaves such a job, once taken, to the workers,
  // and drops only jobs that are done.
  job->state = State::kListing;
  std::string hostPath = job->hostPath;
  lock.unlock();
  if (beforeListing_) beforeListing_(hostPath);

  OpenedFolder listing;
  int error = 0;
  std::exception_ptr failure;
  Folder* folder = nullptr;
  try {
    error = OpenFolder(host_, hostPath, listing);
    if (error == 0) error = ReadEntries(listing);
    if (error == 0) {
      listing.folder = std::make_unique<Folder>(hostPath, std::move(listing.entries));
      folder = listing.folder.get();
    }
  } catch (...) {
    failure = std::current_exception();
    error = 0;
    listing.folder.reset();
    folder = nullptr;
  }
  // A folder whose listing told what every entry is has nothing to learn.
  // One that has gets learnt through an opening of its own, made when its
  // learning starts and closed once the entries are learnt; the taker gets
  // the folder opened for the listing.
  bool learn = folder != nullptr && folder->HasUnknownEntries();
  if (folder == nullptr) {
    listing.hostFolder.reset();
  } else if (learn) {
    folder->StartLearning();
  }

  lock.lock();
  if (job->abandoned) {
    // The scan read the folder itself meanwhile.
    job->listing = std::move(listing);
    Drop(*job);
    jobs_.erase(job);
    return;
  }
  job->place = {listing.device, listing.inode};
  job->listing = std::move(listing);
  job->error = error;
  job->failure = failure;
  job->learning = learn ? folder : nullptr;
  job->state = learn ? State::kListed : State::kDone;
  changed_.notify_all();
  if (learn) {
    toLearn_.push_back(job);
    queued_.notify_one();
  }
}

void FolderReadAhead::Learn(std::unique_lock<std::mutex>& lock, Jobs::iterator job) {
  job->state = State::kLearning;
  Folder* folder = job->learning;
  std::unique_ptr<HostFolder> learner = std::move(job->learner);
  FolderPlace place = job->place;
  std::string hostPath = job->hostPath;
  size_t at = job->learntTo;
  lock.unlock();
  bool learnt = true;  // nothing more to learn when the folder is not there
  if (learner == nullptr) {
    // The folder as it stands at its path now, learnt only when it is the
    // one that was listed: another folder put there meanwhile would lend
    // its entries' sizes and dates to names it may not even hold.
    std::unique_ptr<HostFolder> opened;
    HostFacts facts;
    if (host_.OpenFolder(hostPath, opened) == 0 && opened->Facts(facts) == 0 &&
        facts.device == place.device && facts.inode == place.inode) {
      learner = std::move(opened);
    }
  }
  if (learner != nullptr) {
    // A folder that waits to be listed comes first.
    learnt = LearnFacts(*folder, at, *learner, [this] {
      return stop_.load(std::memory_order_relaxed) ||
             queuedJobs_.load(std::memory_order_relaxed) > 0;
    });
  }
  lock.lock();
  job->learntTo = at;
  job->learner = std::move(learner);
  if (!learnt && !stop_) {
    job->state = State::kListed;
    toLearn_.push_front(job);  // goes on once no folder waits to be listed
    return;
  }
  folder->FinishLearning();
  std::erase_if(discarded_, [folder](const std::unique_ptr<Folder>& gone) {
    return gone.get() == folder;
  });
  job->learner.reset();
  job->learning = nullptr;
  job->state = State::kDone;
  if (job->taken) jobs_.erase(job);
  changed_.notify_all();
}

}  // namespace zemp
