#include "folders/folder_cache.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "folders/testing/test_tree.h"
#include "text/dos_error.h"
#include "text/dos_path.h"
#include "text/find_buffer.h"

namespace zemp {
namespace {

// On a tree of either face: drive D: is tree/lib, drive C: is tree/lib/files (by another
// path), and the working folder is tree/lib/files/Area1; E: is unmapped.
// The tree holds links and two names that differ only in case: on a host
// that cannot hold them it is not made, and every case skips, saying why.
class Library {
 protected:
  explicit Library(Face face) : tree_(NewTestTree(face)) {
    if (!tree_->CanLink()) missing_ = ScratchHost::kNoLinks;
    if (!tree_->HoldsCaseTwins()) missing_ = ScratchHost::kNoCaseTwins;
    if (missing_ != nullptr) return;
    tree_->Write("outside.txt", "");
    tree_->Write("lib/top.txt", "");
    tree_->Write("lib/files/readme.txt", "");
    tree_->Write("lib/files/Area1/Game.zip", "");
    tree_->Write("lib/files/Area1/game.zip", "");
    drives_.Map('d', tree_->HostPath("lib/"));
    drives_.Map('C', tree_->HostPath("lib/./files"));  // another path, the same folder
    tree_->Link("files/Area1", "lib/area");
    tree_->Link("top.txt", "lib/toplink");
    tree_->Link("nowhere", "lib/dangling");
    tree_->Link("lib", "alias");
    drives_.Map('F', tree_->HostPath("alias"));  // through a link
  }

  Host& host() { return tree_->host(); }

  // What the host lacks for the tree; nullptr when it stands.
  const char* missing_ = nullptr;

  // The working folder of the cache.
  std::string Working() const { return tree_->HostPath("lib/files/Area1"); }

  // The entry a DOS path names, as a path inside tmp (in its plainest
  // spelling, whichever path to its folder was read first); "missing" when
  // the folder holds no such entry; "code N" when the folder is not found.
  std::string Lookup(FolderCache& cache, std::string_view dosPath) {
    DosPath path = SplitDosPath(dosPath);
    Folder* folder = nullptr;
    int error = 0;
    if (uint16_t code = cache.Resolve(path.folder, folder, error))
      return "code " + std::to_string(code);
    FolderEntry entry = folder->Find(path.last);
    if (!entry) return "missing";
    std::string host = folder->hostPath() + "/" + std::string(entry.name());
    return std::filesystem::path(host.substr(tree_->path().size() + 1)).lexically_normal().generic_string();
  }

  std::unique_ptr<TestTree> tree_;
  DriveMap drives_;
};

class FolderCacheTest : public testing::TestWithParam<Face>, public Library {
 protected:
  FolderCacheTest() : Library(GetParam()) {}
  void SetUp() override {
    if (missing_ != nullptr) GTEST_SKIP() << missing_;
  }
};

INSTANTIATE_TEST_SUITE_P(Faces, FolderCacheTest, testing::ValuesIn(kBothFaces),
                         FaceName);

struct LookupCase {
  const char* dosPath;
  const char* found;
};
void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.dosPath; }

const LookupCase kLookups[] = {
    {"D:\\FILES\\README.TXT", "lib/files/readme.txt"},
    {"d:/files/readme.txt", "lib/files/readme.txt"},
    {"D:FILES\\README.TXT", "lib/files/readme.txt"},
    {"\\README.TXT", "lib/files/readme.txt"},
    {"..\\README.TXT", "lib/files/readme.txt"},
    {"GAME.ZIP", "lib/files/Area1/Game.zip"},  // neither exact: first in byte order
    {"game.zip", "lib/files/Area1/game.zip"},  // the exact spelling wins
    {"D:\\FILES\\AREA1\\gAME.ZIP", "lib/files/Area1/Game.zip"},
    {"D:\\FILES\\.\\AREA1\\..\\README.TXT", "lib/files/readme.txt"},
    {"D:\\..\\..\\TOP.TXT", "lib/top.txt"},  // ".." stops at the drive's root
    {"D:..\\OUTSIDE.TXT", "missing"},
    {"\\..\\TOP.TXT", "missing"},
    {"..\\..\\..\\OUTSIDE.TXT", "missing"},  // nor above the working drive's root
    {"D:\\FILES\\NONE.TXT", "missing"},
    {"E:\\README.TXT", "code 15"},
    {"1:README.TXT", "code 15"},
    {"D:\\NOFOLDER\\README.TXT", "code 3"},
    {"D:\\TOP.TXT\\README.TXT", "code 3"},  // a file is no folder
    {"D:\\FIL*\\README.TXT", "code 3"},     // wildcards never name a folder
    {"D:\\F?LES\\README.TXT", "code 3"},
    {"D:\\AREA\\GAME.ZIP", "lib/area/Game.zip"},  // through a link to a folder
    {"D:\\AREA\\..\\TOP.TXT", "lib/top.txt"},   // ".." goes back along the path
    {"D:\\TOPLINK\\TOP.TXT", "code 3"},           // a link to a file is no folder
    {"D:\\DANGLING\\TOP.TXT", "code 3"},          // nor is a link to nothing
    {"F:\\FILES\\README.TXT", "alias/files/readme.txt"},  // a drive mapped through a link
    {"F:\\..\\TOP.TXT", "alias/top.txt"},        // whose root ".." does not pass
};

class FolderLookupTest : public testing::TestWithParam<std::tuple<Face, LookupCase>>,
                         public Library {
 protected:
  FolderLookupTest() : Library(std::get<0>(GetParam())) {}
  void SetUp() override {
    if (missing_ != nullptr) GTEST_SKIP() << missing_;
  }
};

TEST_P(FolderLookupTest, ResolvesDosPathsWhateverTheirCase) {
  FolderCache cache(host(), drives_, Working());
  const LookupCase& c = std::get<1>(GetParam());
  EXPECT_EQ(Lookup(cache, c.dosPath), c.found);
}

INSTANTIATE_TEST_SUITE_P(FolderCache, FolderLookupTest,
                         testing::Combine(testing::ValuesIn(kBothFaces),
                                          testing::ValuesIn(kLookups)));

TEST_P(FolderCacheTest, WithoutAWorkingFolderOnlyNamesWithADriveOrARootAreFound) {
  FolderCache cache(host(), drives_, "");
  EXPECT_EQ(Lookup(cache, "GAME.ZIP"), "code 3");
  EXPECT_EQ(Lookup(cache, "..\\README.TXT"), "code 3");
  EXPECT_EQ(Lookup(cache, "D:\\FILES\\README.TXT"), "lib/files/readme.txt");
  EXPECT_EQ(Lookup(cache, "\\README.TXT"), "lib/files/readme.txt");
}

TEST_P(FolderCacheTest, AnswersFromWhatItReadAndWhatTheProgramChanged) {
  FolderCache cache(host(), drives_, Working());
  ASSERT_EQ(Lookup(cache, "D:\\FILES\\README.TXT"), "lib/files/readme.txt");
  // Names are read once: a change behind the cache's back is not seen...
  tree_->Remove("lib/files/readme.txt");
  tree_->Write("lib/files/new.txt", "");
  EXPECT_EQ(Lookup(cache, "D:\\FILES\\README.TXT"), "lib/files/readme.txt");
  EXPECT_EQ(Lookup(cache, "D:\\FILES\\NEW.TXT"), "missing");

  // ...but the program's own changes are, through every path to the folder.
  Folder* folder = nullptr;
  int error = 0;
  ASSERT_EQ(cache.Resolve("D:\\FILES\\", folder, error), 0);
  folder->Remove("readme.txt");
  folder->Add("KILLED.FIL");
  EXPECT_EQ(Lookup(cache, "\\README.TXT"), "missing");
  EXPECT_EQ(Lookup(cache, "C:killed.fil"), "lib/files/KILLED.FIL");
}

TEST_P(FolderCacheTest, KeepsNoMoreFolderDescriptorsThanAllowed) {
  constexpr int kFolders = 100;
  auto folderName = [](int n) {
    char name[8];
    std::snprintf(name, sizeof name, "f%03d", n);
    return std::string(name);
  };
  for (int n = 0; n < kFolders; ++n) tree_->Write("lib/many/" + folderName(n) + "/a.txt", "");
  FolderCache cache(host(), drives_, Working(), 10);
  int kept = 0;
  // Twice over: the second time every folder text is known.
  for (int pass = 0; pass < 2; ++pass) {
    for (int n = 0; n < kFolders; ++n) {
      std::string name = folderName(n);
      EXPECT_EQ(Lookup(cache, "D:\\MANY\\" + name + "\\A.TXT"), "lib/many/" + name + "/a.txt");
      Folder* folder = nullptr;
      int error = 0;
      ASSERT_EQ(cache.Resolve("D:\\MANY\\" + name + "\\", folder, error), 0);
      if (pass == 0 && folder->hostFolder() != nullptr) ++kept;
    }
  }
  EXPECT_LE(kept, 10);
  EXPECT_GT(kept, 0);
}

TEST_P(FolderCacheTest, EndlessFolderTextsStillResolveOnceTheyAreNoLongerKept) {
  // An index can name a new folder text on every line; past the number that
  // is kept, each is walked again and still gives the right outcome.
  FolderCache cache(host(), drives_, Working());
  for (int i = 0; i < 70000; ++i) {
    ASSERT_EQ(Lookup(cache, "D:\\NO" + std::to_string(i) + "\\X"), "code 3") << i;
  }
  EXPECT_EQ(Lookup(cache, "D:\\FILES\\AREA1\\GAME.ZIP"), "lib/files/Area1/Game.zip");
  EXPECT_EQ(Lookup(cache, "D:\\FILES\\NOTHERE\\A"), "code 3");
}

// Resolves a folder text by its number, and waits until what the read-ahead
// learns of its entries is there.
Folder* Learnt(FolderCache& cache, uint32_t number) {
  Folder* folder = nullptr;
  int error = 0;
  if (cache.Resolve(number, folder, error) != 0) return nullptr;
  while (folder->learning()) std::this_thread::yield();
  return folder;
}

TEST_P(FolderCacheTest, FoldersReadAheadGiveTheSameOutcomesAndWhatEachEntryIs) {
  tree_->Write("lib/files/Area2/big.zip", std::string(3000, 'x'));
  tree_->MakeFolder("lib/files/Area2/sub");
  tree_->Link("big.zip", "lib/files/Area2/link.zip");
  tree_->Link("nowhere", "lib/files/Area2/dangling");
  FolderCache ahead(host(), drives_, Working(), FolderCache::kAsManyAsAllowed, 3);
  FolderCache plain(host(), drives_, Working());
  // Every folder text of the lookup table, foreseen first.
  // Two paths to one folder (C: is D:\FILES\ by another path) are read
  // twice ahead; the second read is dropped.
  for (const char* text : {"D:\\FILES\\", "D:\\FILES\\AREA2\\", "C:AREA2\\", "E:\\",
                           "D:\\NOFOLDER\\", "D:\\TOP.TXT\\", "..\\", "GAME.ZIP"}) {
    std::string folderText(SplitDosPath(text).folder);
    EXPECT_TRUE(ahead.Foresee(ahead.Number(folderText))) << text;
  }
  for (const char* path : {"D:\\FILES\\README.TXT", "GAME.ZIP", "game.zip", "..\\README.TXT",
                           "E:\\README.TXT", "D:\\NOFOLDER\\README.TXT", "D:\\TOP.TXT\\X",
                           "D:\\FILES\\AREA2\\BIG.ZIP", "C:AREA2\\big.zip"}) {
    EXPECT_EQ(Lookup(ahead, path), Lookup(plain, path)) << path;
  }

  Folder* area2 = Learnt(ahead, ahead.Number("D:\\FILES\\AREA2\\"));
  ASSERT_NE(area2, nullptr);
  struct Case {
    const char* name;
    EntryFacts::Kind kind;
    uint64_t size;
  };
  const Case cases[] = {
      {"BIG.ZIP", EntryFacts::Kind::kListedFile, 0},  // as its listing told: never looked up
      // What a link leads to may go while the scan runs, by the program's
      // own hand: a link is looked up again when asked for.
      {"LINK.ZIP", EntryFacts::Kind::kUnknown, 0},
      {"SUB", EntryFacts::Kind::kNotAFile, 0},
      {"DANGLING", EntryFacts::Kind::kUnknown, 0},  // looked up again when asked for
  };
  for (const Case& c : cases) {
    EntryFacts facts = area2->Find(c.name).facts();
    EXPECT_EQ(facts.kind, c.kind) << c.name;
    EXPECT_EQ(facts.size, c.size) << c.name;
  }
}

// All the folder texts foreseen in one call, a folder before one inside it
// among them: the call takes every one, and the lookups are those of a cache
// that reads nothing ahead.
TEST_P(FolderCacheTest, FoldersForeseenInOneCallGiveTheSameOutcomes) {
  tree_->Write("lib/files/Area2/big.zip", std::string(3000, 'x'));
  FolderCache ahead(host(), drives_, Working(), FolderCache::kAsManyAsAllowed, 3);
  FolderCache plain(host(), drives_, Working());
  std::vector<uint32_t> numbers;
  for (const char* text : {"D:\\FILES\\", "D:\\FILES\\AREA2\\", "C:AREA2\\", "E:\\",
                           "D:\\NOFOLDER\\", "D:\\FILES\\", "..\\", ""}) {
    numbers.push_back(ahead.Number(text));
  }
  EXPECT_EQ(ahead.Foresee(numbers.data(), numbers.size()), numbers.size());
  for (const char* path : {"D:\\FILES\\README.TXT", "GAME.ZIP", "..\\README.TXT", "E:\\README.TXT",
                           "D:\\NOFOLDER\\README.TXT", "D:\\FILES\\AREA2\\BIG.ZIP",
                           "C:AREA2\\big.zip"}) {
    EXPECT_EQ(Lookup(ahead, path), Lookup(plain, path)) << path;
  }
  FolderCache none(host(), drives_, Working());
  uint32_t number = none.Number("D:\\FILES\\");
  EXPECT_EQ(none.Foresee(&number, 1), 0u);
}

TEST_P(FolderCacheTest, PastItsCapTheCacheDropsTheLeastRecentlyUsedAndReadsThemAgain) {
  for (int n = 0; n < 10; ++n) tree_->Write("lib/many/f" + std::to_string(n) + "/a.txt", "");
  for (unsigned threads : {0u, 2u}) {
    // Room for about three of the folders.
    FolderCache sizing(host(), drives_, Working());
    Folder* one = nullptr;
    int error = 0;
    ASSERT_EQ(sizing.Resolve("D:\\MANY\\F0\\", one, error), 0);
    FolderCache cache(host(), drives_, Working(), FolderCache::kAsManyAsAllowed, threads,
                      3 * one->Bytes());

    ASSERT_EQ(Lookup(cache, "D:\\MANY\\F0\\A.TXT"), "lib/many/f0/a.txt");
    Folder* f0 = nullptr;
    ASSERT_EQ(cache.Resolve("D:\\MANY\\F0\\", f0, error), 0);
    f0->Remove("a.txt");  // as the program does once it deleted the file
    for (int pass = 0; pass < 3; ++pass) {
      for (int n = 1; n < 10; ++n) {
        std::string folder = "D:\\MANY\\F" + std::to_string(n) + "\\";
        if (threads > 0) cache.Foresee(cache.Number(folder));
        ASSERT_EQ(Lookup(cache, folder + "A.TXT"), "lib/many/f" + std::to_string(n) + "/a.txt");
        EXPECT_LE(cache.memoryInUse(), 4 * one->Bytes());
      }
    }
    EXPECT_FALSE(f0->loaded());
    // Read again, f0 still lacks what the program removed from it.
    EXPECT_EQ(Lookup(cache, "D:\\MANY\\F0\\A.TXT"), "missing") << threads;
    EXPECT_TRUE(f0->loaded());
  }
}

TEST_P(FolderCacheTest, AFolderReplacedUnderItsPathIsStillTheFolderFirstRead) {
  tree_->Write("lib/box/x.zip", "12");
  FolderCache cache(host(), drives_, Working());
  Folder* folder = nullptr;
  int error = 0;
  ASSERT_EQ(cache.Resolve("D:\\BOX\\", folder, error), 0);
  ASSERT_NE(folder->hostFolder(), nullptr);
  tree_->Rename("lib/box", "lib/old");
  tree_->Write("lib/box/x.zip", "12345");
  tree_->Write("lib/box/y.zip", "");
  // Its names, and what the folder kept open tells of them, are those of
  // the folder read, wherever it went.
  EXPECT_EQ(Lookup(cache, "D:\\BOX\\Y.ZIP"), "missing");
  HostFacts facts;
  ASSERT_EQ(folder->hostFolder()->FactsOf("x.zip", Links::kFollow, facts), 0);
  EXPECT_EQ(facts.size, 2);
}

TEST_P(FolderCacheTest, EntriesAListingLeavesUntoldAreLearntByTheReadAheadAlone) {
  tree_->Write("lib/files/Area2/big.zip", std::string(3000, 'x'));
  tree_->MakeFolder("lib/files/Area2/sub");
  tree_->Link("big.zip", "lib/files/Area2/link.zip");
  if (!tree_->ListWithoutTypes()) {
    GTEST_SKIP() << "its listings tell types";
  }
  FolderCache ahead(host(), drives_, Working(), FolderCache::kAsManyAsAllowed, 2);
  FolderCache plain(host(), drives_, Working());
  uint32_t number = ahead.Number("D:\\FILES\\AREA2\\");
  ASSERT_TRUE(ahead.Foresee(number));
  Folder* learnt = Learnt(ahead, number);
  ASSERT_NE(learnt, nullptr);
  Folder* read = nullptr;
  int error = 0;
  ASSERT_EQ(plain.Resolve("D:\\FILES\\AREA2\\", read, error), 0);
  struct Case {
    const char* name;
    EntryFacts::Kind learnt;
    uint64_t size;
  };
  const Case cases[] = {
      {"BIG.ZIP", EntryFacts::Kind::kFile, 3000},
      {"SUB", EntryFacts::Kind::kNotAFile, 0},
      {"LINK.ZIP", EntryFacts::Kind::kUnknown, 0},  // looked up when asked for
  };
  for (const Case& c : cases) {
    EXPECT_EQ(learnt->Find(c.name).facts().kind, c.learnt) << c.name;
    EXPECT_EQ(learnt->Find(c.name).facts().size, c.size) << c.name;
    EXPECT_EQ(read->Find(c.name).facts().kind, EntryFacts::Kind::kUnknown) << c.name;
  }
}

TEST_P(FolderCacheTest, AListingThatFailsMidwayIsAFailedReadAndIsTriedAgain) {
  for (int n = 0; n < 5; ++n) tree_->Write("lib/box/f" + std::to_string(n) + ".zip", "");
  for (unsigned threads : {0u, 2u}) {
    if (!tree_->FailListing("lib/box", 2, EIO)) {
      GTEST_SKIP() << "no faults on this face";
    }
    FolderCache cache(host(), drives_, Working(), FolderCache::kAsManyAsAllowed, threads);
    uint32_t number = cache.Number("D:\\BOX\\");
    if (threads > 0) {
      ASSERT_TRUE(cache.Foresee(number));
    }
    Folder* folder = nullptr;
    int error = 0;
    // Not a folder with the names read before the fault, whoever read it.
    EXPECT_EQ(cache.Resolve(number, folder, error), DosErrorCode(EIO)) << threads;
    EXPECT_EQ(error, EIO) << threads;
    EXPECT_EQ(folder, nullptr) << threads;
    tree_->FailListing("lib/box", 0, 0);
    EXPECT_EQ(Lookup(cache, "D:\\BOX\\F4.ZIP"), "lib/box/f4.zip") << threads;
  }
}

}  // namespace
}  // namespace zemp
