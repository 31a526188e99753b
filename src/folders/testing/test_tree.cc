/*
 * Gives each test a tree of files behind a Host, either a scratch folder on the real host or one
 * held in memory. Tests change the tree through TestTree's relative paths and hand host() to the
 * code under test. In the memory tree that host is a wrapper which forwards to the MemoryHost,
 * except that it can swap an opened folder for one whose listing fails partway. The host belongs
 * to the tree, so whatever uses it, worker threads included, must be finished before the tree
 * goes.
 */
#include "folders/testing/test_tree.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/memory/memory_host.h"

namespace zemp {
namespace {

// The host's own face, over a scratch folder.
class HostTree final : public TestTree {
 public:
  Host& host() override { return scratch_.host(); }
  const std::string& path() const override { return scratch_.path(); }
  void Write(std::string_view relative, std::string_view bytes) override {
    scratch_.Write(relative, bytes);
  }
  void MakeFolder(std::string_view relative) override { scratch_.MakeFolder(relative); }
  bool CanLink() override { return scratch_.CanLink(); }
  bool HoldsCaseTwins() override { return scratch_.HoldsCaseTwins(); }
  void Link(std::string_view target, std::string_view relative) override {
    // Makes the link's folder first: "a/link.zip" makes "a", while a plain "link.zip" has no slash
    // and needs none. The target is passed on as given, not resolved against the tree.
    if (size_t slash = relative.rfind('/'); slash != std::string_view::npos) {
      scratch_.MakeFolder(relative.substr(0, slash));
    }
    scratch_.Link(relative, std::string(target));
  }
  void Remove(std::string_view relative) override { scratch_.Remove(relative); }
  void Rename(std::string_view from, std::string_view to) override {
    // ASSERT_EQ leaves only this function when it fails: the failure is recorded, but the calling
    // test runs on.
    ASSERT_EQ(host().Replace(HostPath(from), HostPath(to)), 0) << from << " " << to;
  }

 private:
  ScratchHost scratch_{Face::kHost};
};

// A listing that hands some entries, then fails. (The memory face's own
// faults fail a listing before its first entry.)
class BrokenListing final : public HostFolder {
 public:
  BrokenListing(std::unique_ptr<HostFolder> folder, size_t entries, int error)
      : folder_(std::move(folder)), entries_(entries), error_(error) {}
  int Facts(HostFacts& facts) override { return folder_->Facts(facts); }
  // Runs the real listing to its end but passes on only the first entries_ names. With 5 files and
  // a limit of 3, the caller gets three names and then error_. A folder with fewer names than the
  // limit hands over all of them and still fails.
  int List(const std::function<void(std::string_view, ListedType)>& take) override {
    size_t handed = 0;
    int error = folder_->List([&](std::string_view name, ListedType type) {
      if (handed++ < entries_) take(name, type);
    });
    // An error of the wrapped listing itself comes before the planned one.
    return error != 0 ? error : error_;
  }
  int FactsOf(std::string_view name, Links links, HostFacts& facts) override {
    return folder_->FactsOf(name, links, facts);
  }
  int Sync() override { return folder_->Sync(); }

 private:
  std::unique_ptr<HostFolder> folder_;
  size_t entries_;
  int error_;
};

// The memory face, whose folder at `broken` is opened once with a listing
// that breaks.
class BreakingHost final : public Host {
 public:
  MemoryHost& memory() { return memory_; }
  // The path must be spelt exactly as OpenFolder will get it, since the two are compared as text.
  // An error of 0 breaks nothing.
  void BreakListings(std::string path, size_t entries, int error) {
    // Folders may be opened on worker threads, so the three values are set under the lock and a
    // reader never sees a mix of old and new.
    std::lock_guard<std::mutex> lock(mutex_);
    broken_ = std::move(path);
    entries_ = entries;
    error_ = error;
  }

  int Open(const std::string& path, const OpenMode& mode,
           std::unique_ptr<HostFile>& file) override {
    return memory_.Open(path, mode, file);
  }
  int OpenFolder(const std::string& path, std::unique_ptr<HostFolder>& folder) override {
    int error = memory_.OpenFolder(path, folder);
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a folder that did open is wrapped, so a missing one still reports its own error. The
    // open itself succeeds here: the fault shows when the folder is listed.
    if (error == 0 && path == broken_ && error_ != 0) {
      folder = std::make_unique<BrokenListing>(std::move(folder), entries_, error_);
    }
    return error;
  }
  int Facts(const std::string& path, Links links, HostFacts& facts) override {
    return memory_.Facts(path, links, facts);
  }
  int Remove(const std::string& path) override { return memory_.Remove(path); }
  int Rename(const std::string& from, const std::string& to) override {
    return memory_.Rename(from, to);
  }
  int Replace(const std::string& from, const std::string& to) override {
    return memory_.Replace(from, to);
  }
  std::thread StartWorker(const char* name, std::function<void()> work) override {
    return memory_.StartWorker(name, std::move(work));
  }
  int MakeFolder(const std::string& path) override { return memory_.MakeFolder(path); }
  int RealPath(const std::string& path, std::string& real) override {
    return memory_.RealPath(path, real);
  }
  int ReadLink(const std::string& path, std::string& target) override {
    return memory_.ReadLink(path, target);
  }
  std::vector<HostMount> Mounts() override { return memory_.Mounts(); }
  std::string WorkingFolder() override { return memory_.WorkingFolder(); }
  size_t RaiseOpenLimit() override { return memory_.RaiseOpenLimit(); }
  uint64_t ProcessId() override { return memory_.ProcessId(); }
  bool ProcessRuns(uint64_t process) override { return memory_.ProcessRuns(process); }

 private:
  MemoryHost memory_;
  std::mutex mutex_;
  std::string broken_;
  size_t entries_ = 0;
  int error_ = 0;
};

class MemoryTree final : public TestTree {
 public:
  // path_ already has its value here, as members are initialised before the constructor's body
  // runs.
  MemoryTree() { memory().AddFolder(path_); }
  Host& host() override { return host_; }
  const std::string& path() const override { return path_; }
  void Write(std::string_view relative, std::string_view bytes) override {
    memory().AddFile(HostPath(relative), bytes);
  }
  void MakeFolder(std::string_view relative) override { memory().AddFolder(HostPath(relative)); }
  void Link(std::string_view target, std::string_view relative) override {
    memory().AddLink(HostPath(relative), target);
  }
  void Remove(std::string_view relative) override { memory().RemoveEntry(HostPath(relative)); }
  void Rename(std::string_view from, std::string_view to) override {
    ASSERT_EQ(memory().Rename(HostPath(from), HostPath(to)), 0) << from << " " << to;
  }
  bool ListWithoutTypes() override {
    // Holds for the whole memory host, not for one folder. Returning true tells the test that the
    // setting took hold, so it need not skip.
    memory().ListUnknownTypes(true);
    return true;
  }
  bool FailListing(std::string_view relative, size_t entries, int error) override {
    host_.BreakListings(HostPath(relative), entries, error);
    return true;
  }

 private:
  MemoryHost& memory() { return host_.memory(); }
  BreakingHost host_;
  std::string path_ = "/srv/tree";
};

}  // namespace

std::unique_ptr<TestTree> NewTestTree(Face face) {
  switch (face) {
    case Face::kHost:
      return std::make_unique<HostTree>();
    case Face::kMemory:
      return std::make_unique<MemoryTree>();
  }
  return nullptr;
}

}  // namespace zemp
