#include "folders/folder_read_ahead.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "folders/testing/test_tree.h"

namespace zemp {
namespace {

// Takes a folder as the scan does, but waits for as long as it takes.
bool Take(FolderReadAhead& ahead, const std::string& hostPath, OpenedFolder& listing,
          int& error) {
  bool overdue;
  return ahead.Take(hostPath, listing, error, overdue, std::chrono::minutes(1));
}

class FolderReadAheadTest : public testing::TestWithParam<Face> {};

INSTANTIATE_TEST_SUITE_P(Faces, FolderReadAheadTest, testing::ValuesIn(kBothFaces),
                         FaceName);

TEST_P(FolderReadAheadTest, HandsOverWhatWasAskedForAndNothingElse) {
  std::unique_ptr<TestTree> tree = NewTestTree(GetParam());
  Host& host = tree->host();
  tree->Write("a/one.zip", "1");
  if (!tree->CanLink()) GTEST_SKIP() << ScratchHost::kNoLinks;
  tree->Link("one.zip", "a/link.zip");
  tree->Write("b/two.zip", "22");
  FolderReadAhead ahead(host, 2);
  ASSERT_EQ(ahead.threads(), 2u);
  ASSERT_TRUE(ahead.Request(tree->HostPath("a")));
  ASSERT_TRUE(ahead.Request(tree->HostPath("a")));  // once is enough
  ASSERT_TRUE(ahead.Request(tree->HostPath("missing")));
  ASSERT_TRUE(ahead.Request(tree->HostPath("a/one.zip")));

  OpenedFolder listing;
  int error = -1;
  EXPECT_FALSE(Take(ahead, tree->HostPath("b"), listing, error));  // never asked for
  ASSERT_TRUE(Take(ahead, tree->HostPath("a"), listing, error));
  ASSERT_EQ(error, 0);
  ASSERT_NE(listing.folder, nullptr);
  EXPECT_EQ(listing.folder->Find("ONE.ZIP").name(), "one.zip");
  EXPECT_NE(listing.hostFolder, nullptr);
  ahead.WaitUntilLearnt(listing.folder.get());
  // A regular file is known from the listing; a link is left for the scan
  // to look up when its line comes.
  EXPECT_EQ(listing.folder->Find("one.zip").facts().kind, EntryFacts::Kind::kListedFile);
  EXPECT_EQ(listing.folder->Find("link.zip").facts().kind, EntryFacts::Kind::kUnknown);
  listing.hostFolder.reset();
  EXPECT_FALSE(Take(ahead, tree->HostPath("a"), listing, error));  // taken already

  // A folder that cannot be read gives the system's reason, as a read of
  // the scan's own would.
  struct Case {
    const char* folder;
    int error;
  };
  for (Case c : {Case{"missing", ENOENT}, Case{"a/one.zip", ENOTDIR}}) {
    OpenedFolder failed;
    ASSERT_TRUE(Take(ahead, tree->HostPath(c.folder), failed, error)) << c.folder;
    EXPECT_EQ(error, c.error) << c.folder;
    EXPECT_EQ(failed.folder, nullptr) << c.folder;
    EXPECT_EQ(failed.hostFolder, nullptr) << c.folder;
  }
}

TEST_P(FolderReadAheadTest, HoldsABoundedNumberOfFoldersAndMakesRoomOnlyForWhatTheScanPassed) {
  std::unique_ptr<TestTree> tree = NewTestTree(GetParam());
  Host& host = tree->host();
  for (size_t n = 0; n <= FolderReadAhead::kMostAhead + 1; ++n) {
    tree->Write("f" + std::to_string(n) + "/x", "");
  }
  FolderReadAhead ahead(host, 3);
  for (size_t n = 0; n < FolderReadAhead::kMostAhead; ++n) {
    ASSERT_TRUE(ahead.Request(tree->HostPath("f" + std::to_string(n)))) << n;
  }
  std::string next = tree->HostPath("f" + std::to_string(FolderReadAhead::kMostAhead));
  EXPECT_FALSE(ahead.Request(next));  // full
  // Taking the third: the first two were passed, and the next is let in
  // once they are read.
  OpenedFolder listing;
  int error;
  ASSERT_TRUE(Take(ahead, tree->HostPath("f2"), listing, error));
  listing.hostFolder.reset();
  // The passed ones are dropped once a worker is done with them.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool taken = false;
  while (!(taken = ahead.Request(next)) && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(taken);
  ahead.WaitUntilLearnt(listing.folder.get());
}

TEST_P(FolderReadAheadTest, ARequestOfManyTakesThemInOrderUpToTheFirstThatFindsNoRoom) {
  std::unique_ptr<TestTree> tree = NewTestTree(GetParam());
  Host& host = tree->host();
  std::vector<std::string> paths;
  for (size_t n = 0; n <= FolderReadAhead::kMostAhead; ++n) {
    tree->Write("f" + std::to_string(n) + "/x", "");
    paths.push_back(tree->HostPath("f" + std::to_string(n)));
  }
  paths.insert(paths.begin() + 1, paths[0]);  // asked for already: no room taken
  paths.push_back(paths[2]);                  // past the first refused: not counted
  FolderReadAhead ahead(host, 3);
  EXPECT_EQ(ahead.Request(paths), FolderReadAhead::kMostAhead + 1);
  EXPECT_TRUE(ahead.Request(paths[2]));
  EXPECT_FALSE(ahead.Request(paths[FolderReadAhead::kMostAhead + 1]));
  // Every folder taken is read.
  for (size_t n = 0; n < FolderReadAhead::kMostAhead; ++n) {
    OpenedFolder listing;
    int error = -1;
    ASSERT_TRUE(Take(ahead, tree->HostPath("f" + std::to_string(n)), listing, error)) << n;
    EXPECT_EQ(error, 0) << n;
    ASSERT_NE(listing.folder, nullptr) << n;
    EXPECT_TRUE(listing.folder->Find("x")) << n;
    listing.hostFolder.reset();
    ahead.WaitUntilLearnt(listing.folder.get());
  }
  FolderReadAhead none(host, 0);
  EXPECT_EQ(none.Request(paths), 0u);
}

TEST_P(FolderReadAheadTest, AFolderNotListedInTimeIsLeftToTheScanAndLearntForIt) {
  std::unique_ptr<TestTree> tree = NewTestTree(GetParam());
  Host& host = tree->host();
  tree->Write("big/f", "");
  tree->Write("small/x.zip", "12");
  // The one worker is held at the big folder until the gate opens.
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  FolderReadAhead ahead(host, 1, [&, opened](const std::string& hostPath) {
    if (hostPath == tree->HostPath("big")) opened.wait();
  });
  ASSERT_TRUE(ahead.Request(tree->HostPath("big")));
  ASSERT_TRUE(ahead.Request(tree->HostPath("small")));
  // The one worker lists the big folder first: the small one is not ready.
  OpenedFolder listing;
  int error = 0;
  bool overdue = false;
  EXPECT_FALSE(ahead.Take(tree->HostPath("small"), listing, error, overdue,
                          std::chrono::milliseconds(0)));
  EXPECT_TRUE(overdue);
  EXPECT_FALSE(ahead.Take(tree->HostPath("small"), listing, error, overdue));  // no longer asked for
  EXPECT_FALSE(overdue);
  gate.set_value();

  // The scan reads it itself, and has it learnt.
  Folder folder(tree->HostPath("small"), std::vector<std::string>{"x.zip"});
  HostFacts small;
  ASSERT_EQ(host.Facts(tree->HostPath("small"), Links::kFollow, small), 0);
  ahead.Learn(folder, FolderPlace{small.device, small.inode});
  ahead.WaitUntilLearnt(&folder);
  EXPECT_FALSE(folder.learning());
  EXPECT_EQ(folder.Find("X.ZIP").facts().size, 2u);
}

TEST_P(FolderReadAheadTest, StopsAtOnceWithFoldersStillAskedFor) {
  std::unique_ptr<TestTree> tree = NewTestTree(GetParam());
  Host& host = tree->host();
  for (int n = 0; n < 1000; ++n) tree->Write("big/f" + std::to_string(n), "");
  {
    FolderReadAhead ahead(host, 1);
    ASSERT_TRUE(ahead.Request(tree->HostPath("big")));
    for (int n = 0; n < 20; ++n) ahead.Request(tree->HostPath("none" + std::to_string(n)));
  }  // joined: the test's timeout would catch a worker that goes on
  FolderReadAhead none(host, 0);
  EXPECT_FALSE(none.Request(tree->HostPath("big")));
}

TEST_P(FolderReadAheadTest, AFolderReplacedBeforeItIsLearntLendsItNothingOfTheNewcomer) {
  std::unique_ptr<TestTree> tree = NewTestTree(GetParam());
  Host& host = tree->host();
  tree->Write("small/x.zip", "12");
  FolderReadAhead ahead(host, 1);
  Folder folder(tree->HostPath("small"), std::vector<std::string>{"x.zip"});
  HostFacts small;
  ASSERT_EQ(host.Facts(tree->HostPath("small"), Links::kFollow, small), 0);
  tree->Rename("small", "old");
  tree->Write("small/x.zip", "12345");
  ahead.Learn(folder, FolderPlace{small.device, small.inode});
  ahead.WaitUntilLearnt(&folder);
  EXPECT_FALSE(folder.learning());
  // Left to be looked up when its line comes.
  EXPECT_EQ(folder.Find("X.ZIP").facts().kind, EntryFacts::Kind::kUnknown);
}

TEST_P(FolderReadAheadTest, AListingWithoutTypesIsLearntAfterTheNamesAreHandedOver) {
  std::unique_ptr<TestTree> tree = NewTestTree(GetParam());
  Host& host = tree->host();
  tree->Write("a/one.zip", "1");
  tree->MakeFolder("a/sub");
  if (!tree->CanLink()) GTEST_SKIP() << ScratchHost::kNoLinks;
  tree->Link("one.zip", "a/link.zip");
  if (!tree->ListWithoutTypes()) {
    GTEST_SKIP() << "its listings tell types";
  }
  FolderReadAhead ahead(host, 1);
  ASSERT_TRUE(ahead.Request(tree->HostPath("a")));
  OpenedFolder listing;
  int error = -1;
  ASSERT_TRUE(Take(ahead, tree->HostPath("a"), listing, error));
  ASSERT_EQ(error, 0);
  ASSERT_NE(listing.folder, nullptr);
  EXPECT_TRUE(listing.folder->Find("ONE.ZIP"));
  ahead.WaitUntilLearnt(listing.folder.get());
  EXPECT_EQ(listing.folder->Find("one.zip").facts().kind, EntryFacts::Kind::kFile);
  EXPECT_EQ(listing.folder->Find("one.zip").facts().size, 1u);
  EXPECT_EQ(listing.folder->Find("sub").facts().kind, EntryFacts::Kind::kNotAFile);
  EXPECT_EQ(listing.folder->Find("link.zip").facts().kind, EntryFacts::Kind::kUnknown);
}

TEST_P(FolderReadAheadTest, AListingThatFailsMidwayHandsOverItsErrorAndNoFolder) {
  std::unique_ptr<TestTree> tree = NewTestTree(GetParam());
  Host& host = tree->host();
  for (int n = 0; n < 5; ++n) tree->Write("a/f" + std::to_string(n), "");
  if (!tree->FailListing("a", 3, EIO)) {
    GTEST_SKIP() << "no faults on this face";
  }
  FolderReadAhead ahead(host, 2);
  ASSERT_TRUE(ahead.Request(tree->HostPath("a")));
  OpenedFolder listing;
  int error = 0;
  ASSERT_TRUE(Take(ahead, tree->HostPath("a"), listing, error));
  EXPECT_EQ(error, EIO);
  EXPECT_EQ(listing.folder, nullptr);
  EXPECT_EQ(listing.hostFolder, nullptr);
}

}  // namespace
}  // namespace zemp
