// Listing an area folder's files on each face. FIFOs and devices, which
// only a POSIX host has, are host_folder_posix_test.cc's.
#include "index/host_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/memory_host.h"
#include "platform/testing/scratch_host.h"
#include "platform/testing/temp_folder.h"

namespace zemp {
namespace {

using ::testing::UnorderedElementsAre;

// The in-memory face also as a host whose listings never say what an entry
// is, so that every entry is looked up.
enum class Listing { kHost, kMemory, kMemoryUntyped };

// Runs each TEST_P below once per Listing value, so host and in-memory listings must give the same
// results for the same tree.
class HostFolderTest : public testing::TestWithParam<Listing> {
 protected:
  // Both memory values of Listing use Face::kMemory; they differ only in the ListUnknownTypes
  // switch, which is set before a test makes its first entry. scratch_.memory() is asked for only
  // when the face is the in-memory one.
  HostFolderTest() : scratch_(GetParam() == Listing::kHost ? Face::kHost : Face::kMemory) {
    if (GetParam() == Listing::kMemoryUntyped) scratch_.memory()->ListUnknownTypes(true);
  }

  // Flattens each entry to its name and the number of its kind, so "sub" as a folder becomes "sub
  // 1". The numbers follow the order of PassedOverEntry::Kind, from kHidden at 0 to kDanglingLink
  // at 5; a change to that order changes the strings the tests expect.
  std::vector<std::string> PassedOver(const ListedFiles& listing) {
    std::vector<std::string> passedOver;
    for (const PassedOverEntry& entry : listing.passedOver) {
      passedOver.push_back(entry.name + " " + std::to_string(entry.kind));
    }
    return passedOver;
  }

  // The area folder's files, hidden entries and folders; its host path.
  std::string MakeArea() {
    std::string area = scratch_.MakeFolder("area");
    scratch_.Write("area/FOO.ZIP", "data");
    scratch_.Write("area/readme.txt");
    scratch_.Write("area/.hidden");
    // Writing a file below "sub" is what puts the folder "sub" into the area; ".git" comes about
    // the same way in the next write. Neither INNER.ZIP nor config may show up in a listing.
    scratch_.Write("area/sub/INNER.ZIP");
    scratch_.Write("area/.git/config");
    return area;
  }

  ScratchHost scratch_;
  // Bound to scratch_, so it has to be declared after it: members are initialised in the order of
  // their declaration.
  Host& host_ = scratch_.host();
};

TEST_P(HostFolderTest, ListsRegularVisibleFilesDirectlyInTheFolder) {
  std::string area = MakeArea();
  ListedFiles listing;
  std::string reason;
  ASSERT_TRUE(ListFolderFiles(host_, area, listing, reason)) << reason;
  EXPECT_THAT(listing.files, UnorderedElementsAre("FOO.ZIP", "readme.txt"));
  // ".git" is a folder but counts as hidden (0), because the leading dot is tested before the
  // type.
  EXPECT_THAT(PassedOver(listing), UnorderedElementsAre(".hidden 0", ".git 0", "sub 1"));

  // The listing still holds the area's two files here, so an empty result also shows that
  // ListFolderFiles clears what an earlier call left.
  scratch_.MakeFolder("empty");
  ASSERT_TRUE(ListFolderFiles(host_, scratch_.HostPath("empty"), listing, reason)) << reason;
  EXPECT_TRUE(listing.files.empty());
}

TEST_P(HostFolderTest, ListsALinkToAFileAndPassesOverOtherLinks) {
  if (!scratch_.CanLink()) GTEST_SKIP() << ScratchHost::kNoLinks;
  std::string area = MakeArea();
  scratch_.Link("area/LINK.ZIP", area + "/FOO.ZIP");
  scratch_.Link("area/FOLDER.LNK", area + "/sub");
  scratch_.Link("area/BROKEN.LNK", area + "/missing");

  ListedFiles listing;
  std::string reason;
  ASSERT_TRUE(ListFolderFiles(host_, area, listing, reason)) << reason;
  EXPECT_THAT(listing.files, UnorderedElementsAre("FOO.ZIP", "readme.txt", "LINK.ZIP"));
  // Links are judged by where they lead: FOLDER.LNK gets the kind of a folder (1), and BROKEN.LNK,
  // whose look-up fails, is a dangling link (5).
  EXPECT_THAT(PassedOver(listing), UnorderedElementsAre(".hidden 0", ".git 0", "sub 1",
                                                        "FOLDER.LNK 1", "BROKEN.LNK 5"));
}

TEST_P(HostFolderTest, GivesEqualIdsOnlyForTheSameFolder) {
  std::string one = scratch_.MakeFolder("one");
  std::string two = scratch_.MakeFolder("two");
  // The folder by a link, or else by another host path the host shows it by.
  std::string alias = scratch_.HostPath("alias");
  if (scratch_.CanLink()) {
    scratch_.Link("alias", one);
  } else {
    // An empty answer means there is no second path to compare with, and the test is skipped.
    alias = OtherHostPathOf(one);
    if (alias.empty()) GTEST_SKIP() << ScratchHost::kNoLinks;
  }
  ListedFiles a, b, c;
  std::string reason;
  ASSERT_TRUE(ListFolderFiles(host_, one, a, reason));
  ASSERT_TRUE(ListFolderFiles(host_, alias, b, reason));
  ASSERT_TRUE(ListFolderFiles(host_, two, c, reason));
  EXPECT_EQ(a.place, b.place);
  EXPECT_NE(a.place, c.place);
}

TEST_P(HostFolderTest, FailsWithTheReasonForWhatIsNoFolder) {
  std::string file = scratch_.Write("FILE.TXT");
  ListedFiles listing;
  std::string reason;
  EXPECT_FALSE(ListFolderFiles(host_, scratch_.HostPath("missing"), listing, reason));
  EXPECT_EQ(reason, "No such file or directory");
  // This failure comes after another one with the same listing and reason, so the text checked
  // next must have been replaced.
  EXPECT_FALSE(ListFolderFiles(host_, file, listing, reason));
  EXPECT_EQ(reason, "Not a directory");
  EXPECT_TRUE(IsHostFolder(host_, scratch_.HostPath("")));
  EXPECT_FALSE(IsHostFolder(host_, file));
  EXPECT_FALSE(IsHostFolder(host_, scratch_.HostPath("missing")));
}

INSTANTIATE_TEST_SUITE_P(Faces, HostFolderTest,
                         testing::Values(Listing::kHost, Listing::kMemory,
                                         Listing::kMemoryUntyped),
                         [](const auto& info) {
                           // The name becomes part of the test's name, where GoogleTest wants
                           // letters and digits only and no two alike.
                           return info.param == Listing::kHost    ? HostFaceName()
                                  : info.param == Listing::kMemory ? "Memory"
                                                                   : "MemoryUntyped";
                         });

// A listing that fails part-way fails the whole, with its reason.
TEST(HostFolder, FailsWhenTheListingFails) {
  ScratchHost scratch(Face::kMemory);
  scratch.Write("area/FOO.ZIP");
  // The failure is set on the list call for this one path, to reach the error return that follows
  // folder->List and not the one for opening the folder.
  scratch.memory()->Fail(MemoryHost::Call::kList, scratch.HostPath("area"));
  ListedFiles listing;
  std::string reason;
  EXPECT_FALSE(ListFolderFiles(scratch.host(), scratch.HostPath("area"), listing, reason));
  EXPECT_EQ(reason, "Input/output error");
}

}  // namespace
}  // namespace zemp
