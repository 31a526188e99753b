#include "folders/folder_read_ahead.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/temp_folder.h"

namespace zemp {
namespace {

// Takes a folder as the scan does, but waits for as long as it takes.
bool Take(FolderReadAhead& ahead, const std::string& hostPath, OpenedFolder& listing,
          int& error) {
  bool overdue;
  return ahead.Take(hostPath, listing, error, overdue, std::chrono::minutes(1));
}

TEST(FolderReadAhead, HandsOverWhatWasAskedForAndNothingElse) {
  TempFolder tmp;
  tmp.Write("a/one.zip", "1");
  std::filesystem::create_symlink("one.zip", tmp.HostPath("a/link.zip"));
  tmp.Write("b/two.zip", "22");
  FolderReadAhead ahead(2);
  ASSERT_EQ(ahead.threads(), 2u);
  ASSERT_TRUE(ahead.Request(tmp.HostPath("a")));
  ASSERT_TRUE(ahead.Request(tmp.HostPath("a")));  // once is enough
  ASSERT_TRUE(ahead.Request(tmp.HostPath("missing")));
  ASSERT_TRUE(ahead.Request(tmp.HostPath("a/one.zip")));

  OpenedFolder listing;
  int error = -1;
  EXPECT_FALSE(Take(ahead, tmp.HostPath("b"), listing, error));  // never asked for
  ASSERT_TRUE(Take(ahead, tmp.HostPath("a"), listing, error));
  ASSERT_EQ(error, 0);
  ASSERT_NE(listing.folder, nullptr);
  EXPECT_EQ(listing.folder->Find("ONE.ZIP").name(), "one.zip");
  EXPECT_GE(listing.descriptor.get(), 0);
  ahead.WaitUntilLearnt(listing.folder.get());
  // A regular file is known from the listing; a link is left for the scan
  // to look up when its line comes.
  EXPECT_EQ(listing.folder->Find("one.zip").facts().kind, EntryFacts::Kind::kListedFile);
  EXPECT_EQ(listing.folder->Find("link.zip").facts().kind, EntryFacts::Kind::kUnknown);
  listing.descriptor.reset();
  EXPECT_FALSE(Take(ahead, tmp.HostPath("a"), listing, error));  // taken already

  // A folder that cannot be read gives the system's reason, as a read of
  // the scan's own would.
  struct Case {
    const char* folder;
    int error;
  };
  for (Case c : {Case{"missing", ENOENT}, Case{"a/one.zip", ENOTDIR}}) {
    OpenedFolder failed;
    ASSERT_TRUE(Take(ahead, tmp.HostPath(c.folder), failed, error)) << c.folder;
    EXPECT_EQ(error, c.error) << c.folder;
    EXPECT_EQ(failed.folder, nullptr) << c.folder;
    EXPECT_EQ(failed.descriptor.get(), -1) << c.folder;
  }
}

TEST(FolderReadAhead, HoldsABoundedNumberOfFoldersAndMakesRoomOnlyForWhatTheScanPassed) {
  TempFolder tmp;
  for (size_t n = 0; n <= FolderReadAhead::kMostAhead + 1; ++n) {
    tmp.Write("f" + std::to_string(n) + "/x", "");
  }
  FolderReadAhead ahead(3);
  for (size_t n = 0; n < FolderReadAhead::kMostAhead; ++n) {
    ASSERT_TRUE(ahead.Request(tmp.HostPath("f" + std::to_string(n)))) << n;
  }
  std::string next = tmp.HostPath("f" + std::to_string(FolderReadAhead::kMostAhead));
  EXPECT_FALSE(ahead.Request(next));  // full
  // Taking the third: the first two were passed, and the next is let in
  // once they are read.
  OpenedFolder listing;
  int error;
  ASSERT_TRUE(Take(ahead, tmp.HostPath("f2"), listing, error));
  listing.descriptor.reset();
  // The passed ones are dropped once a worker is done with them.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool taken = false;
  while (!(taken = ahead.Request(next)) && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(taken);
  ahead.WaitUntilLearnt(listing.folder.get());
}

TEST(FolderReadAhead, ARequestOfManyTakesThemInOrderUpToTheFirstThatFindsNoRoom) {
  TempFolder tmp;
  std::vector<std::string> paths;
  for (size_t n = 0; n <= FolderReadAhead::kMostAhead; ++n) {
    tmp.Write("f" + std::to_string(n) + "/x", "");
    paths.push_back(tmp.HostPath("f" + std::to_string(n)));
  }
  paths.insert(paths.begin() + 1, paths[0]);  // asked for already: no room taken
  paths.push_back(paths[2]);                  // past the first refused: not counted
  FolderReadAhead ahead(3);
  EXPECT_EQ(ahead.Request(paths), FolderReadAhead::kMostAhead + 1);
  EXPECT_TRUE(ahead.Request(paths[2]));
  EXPECT_FALSE(ahead.Request(paths[FolderReadAhead::kMostAhead + 1]));
  // Every folder taken is read.
  for (size_t n = 0; n < FolderReadAhead::kMostAhead; ++n) {
    OpenedFolder listing;
    int error = -1;
    ASSERT_TRUE(Take(ahead, tmp.HostPath("f" + std::to_string(n)), listing, error)) << n;
    EXPECT_EQ(error, 0) << n;
    ASSERT_NE(listing.folder, nullptr) << n;
    EXPECT_TRUE(listing.folder->Find("x")) << n;
    listing.descriptor.reset();
    ahead.WaitUntilLearnt(listing.folder.get());
  }
  FolderReadAhead none(0);
  EXPECT_EQ(none.Request(paths), 0u);
}

TEST(FolderReadAhead, AFolderNotListedInTimeIsLeftToTheScanAndLearntForIt) {
  TempFolder tmp;
  tmp.Write("big/f", "");
  tmp.Write("small/x.zip", "12");
  // The one worker is held at the big folder until the gate opens.
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  FolderReadAhead ahead(1, [&, opened](const std::string& hostPath) {
    if (hostPath == tmp.HostPath("big")) opened.wait();
  });
  ASSERT_TRUE(ahead.Request(tmp.HostPath("big")));
  ASSERT_TRUE(ahead.Request(tmp.HostPath("small")));
  // The one worker lists the big folder first: the small one is not ready.
  OpenedFolder listing;
  int error = 0;
  bool overdue = false;
  EXPECT_FALSE(ahead.Take(tmp.HostPath("small"), listing, error, overdue,
                          std::chrono::milliseconds(0)));
  EXPECT_TRUE(overdue);
  EXPECT_FALSE(ahead.Take(tmp.HostPath("small"), listing, error, overdue));  // no longer asked for
  EXPECT_FALSE(overdue);
  gate.set_value();

  // The scan reads it itself, and has it learnt.
  Folder folder(tmp.HostPath("small"), std::vector<std::string>{"x.zip"});
  ahead.Learn(folder, open(tmp.HostPath("small").c_str(), O_RDONLY | O_DIRECTORY));
  ahead.WaitUntilLearnt(&folder);
  EXPECT_FALSE(folder.learning());
  EXPECT_EQ(folder.Find("X.ZIP").facts().size, 2u);
}

TEST(FolderReadAhead, StopsAtOnceWithFoldersStillAskedFor) {
  TempFolder tmp;
  for (int n = 0; n < 1000; ++n) tmp.Write("big/f" + std::to_string(n), "");
  {
    FolderReadAhead ahead(1);
    ASSERT_TRUE(ahead.Request(tmp.HostPath("big")));
    for (int n = 0; n < 20; ++n) ahead.Request(tmp.HostPath("none" + std::to_string(n)));
  }  // joined: the test's timeout would catch a worker that goes on
  FolderReadAhead none(0);
  EXPECT_FALSE(none.Request(tmp.HostPath("big")));
}

}  // namespace
}  // namespace zemp
