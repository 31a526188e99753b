#include "index/host_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/posix/posix_host.h"
#include "platform/posix/temp_folder.h"

namespace zemp {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;

TEST(HostFolder, ListsRegularVisibleFilesDirectlyInTheFolder) {
  auto host = NewPosixHost();
  TempFolder scratch;
  std::string area = scratch.MakeFolder("area");
  scratch.Write("area/FOO.ZIP", "data");
  scratch.Write("area/readme.txt");
  scratch.Write("area/.hidden");
  scratch.Write("area/sub/INNER.ZIP");
  scratch.Write("area/.git/config");
  fs::create_symlink(area + "/FOO.ZIP", area + "/LINK.ZIP");
  fs::create_directory_symlink(area + "/sub", area + "/FOLDER.LNK");
  fs::create_symlink(area + "/missing", area + "/BROKEN.LNK");
  fs::create_symlink("/dev/null", area + "/NULL.DEV");
  ASSERT_EQ(mkfifo((area + "/PIPE").c_str(), 0600), 0);

  ListedFiles listing;
  std::string reason;
  ASSERT_TRUE(ListFolderFiles(*host, area, listing, reason)) << reason;
  EXPECT_THAT(listing.files, UnorderedElementsAre("FOO.ZIP", "readme.txt", "LINK.ZIP"));
  std::vector<std::string> passedOver;
  for (const PassedOverEntry& entry : listing.passedOver) {
    passedOver.push_back(entry.name + " " + std::to_string(entry.kind));
  }
  EXPECT_THAT(passedOver,
              UnorderedElementsAre(".hidden 0", ".git 0", "sub 1", "FOLDER.LNK 1", "PIPE 2",
                                   "NULL.DEV 4", "BROKEN.LNK 5"));

  scratch.MakeFolder("empty");
  ASSERT_TRUE(ListFolderFiles(*host, scratch.HostPath("empty"), listing, reason)) << reason;
  EXPECT_TRUE(listing.files.empty());
}

TEST(HostFolder, GivesEqualIdsOnlyForTheSameFolder) {
  auto host = NewPosixHost();
  TempFolder scratch;
  std::string one = scratch.MakeFolder("one");
  std::string two = scratch.MakeFolder("two");
  fs::create_directory_symlink(one, scratch.HostPath("alias"));
  ListedFiles a, b, c;
  std::string reason;
  ASSERT_TRUE(ListFolderFiles(*host, one, a, reason));
  ASSERT_TRUE(ListFolderFiles(*host, scratch.HostPath("alias"), b, reason));
  ASSERT_TRUE(ListFolderFiles(*host, two, c, reason));
  EXPECT_EQ(a.place, b.place);
  EXPECT_NE(a.place, c.place);
}

TEST(HostFolder, FailsWithTheReasonForWhatIsNoFolder) {
  auto host = NewPosixHost();
  TempFolder scratch;
  std::string file = scratch.Write("FILE.TXT");
  ListedFiles listing;
  std::string reason;
  EXPECT_FALSE(ListFolderFiles(*host, scratch.HostPath("missing"), listing, reason));
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_FALSE(ListFolderFiles(*host, file, listing, reason));
  EXPECT_EQ(reason, "Not a directory");
}

}  // namespace
}  // namespace zemp
