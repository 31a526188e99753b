/*
 * Checks the layout of aside places, the moves themselves and the search for the newest copy, on
 * real files in temporary folders. The MoveWhole cases run twice through one parameter: with
 * source and target in the same folder tree, which takes the rename, and with the target on
 * /dev/shm, which takes the copy. Both runs expect the same results except for a symbolic link.
 * The AsideFolder cases then build on those moves and read the numbered names back.
 */
#include "dos/move_aside.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "dos/temp_folder.h"

namespace zemp {
namespace {

namespace fs = std::filesystem;

// In the fourth case both leading ".." find nothing to remove, and the later one removes OLD,
// leaving GAMES and X.ZIP. Only the drive letter changes case. In the last three cases no file
// name is left, so the place is empty.
TEST(AsidePlace, FollowsTheDosPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"D:\\GAMES\\GAME12.ZIP", "D/GAMES/GAME12.ZIP"},
      {"d:\\games\\game12.zip", "D/games/game12.zip"},
      {"D:/GAMES//./X.ZIP", "D/GAMES/X.ZIP"},
      {"D:\\..\\..\\GAMES\\OLD\\..\\X.ZIP", "D/GAMES/X.ZIP"},
      {"D:X.ZIP", "D/X.ZIP"},
      {"\\FILES\\X.ZIP", "C/FILES/X.ZIP"},
      {"GAMES\\X.ZIP", "_/GAMES/X.ZIP"},
      {"D:\\GAMES\\", ""},
      {"D:\\GAMES\\..", ""},
      {"", ""},
  };
  for (const auto& [dosPath, place] : cases) EXPECT_EQ(AsidePlace(dosPath), place) << dosPath;
}

// Gives -1 when the file cannot be examined, which no expected time here equals.
time_t ModificationTime(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_mtime : -1;
}

// The same cases on one file system and across two (a tmpfs), where the file
// is copied.
class MoveWholeTest : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter is true for the run across file systems. That run is skipped unless /dev/shm
  // exists on another device than the source's folder, since otherwise the copy would never be
  // reached.
  void SetUp() override {
    if (GetParam()) {
      struct stat here, shm;
      if (stat(from_.path().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 ||
          here.st_dev == shm.st_dev) {
        GTEST_SKIP() << "no second file system at /dev/shm";
      }
      other_ = std::make_unique<TempFolder>("/dev/shm");
    }
  }
  // Without a second folder the target side is the source's own, so the test bodies need not know
  // which run they are in.
  const TempFolder& to() const { return other_ ? *other_ : from_; }

  TempFolder from_;
  std::unique_ptr<TempFolder> other_;
};

TEST_P(MoveWholeTest, MovesTheFileWholeAndKeepsItsFacts) {
  std::string source = from_.Write("d/GAME12.ZIP", "contents");
  // 0640 differs from the 0600 that the temporary copy is created with, so the check below fails
  // if the mode is not carried over.
  chmod(source.c_str(), 0640);
  // UTIME_OMIT leaves the access time alone; the modification time is set far enough back that a
  // freshly written copy could not have it by chance.
  struct timespec times[2] = {{0, UTIME_OMIT}, {760000000, 0}};
  utimensat(AT_FDCWD, source.c_str(), times, 0);
  std::string target = to().MakeFolder("aside") + "/GAME12.ZIP";
  std::string placed;
  ASSERT_EQ(MoveWhole(source, target, WhenTaken::kNumberedSibling, placed), 0);
  EXPECT_EQ(placed, target);
  EXPECT_FALSE(from_.Exists("d/GAME12.ZIP"));
  EXPECT_EQ(to().Read("aside/GAME12.ZIP"), "contents");
  EXPECT_EQ(ModificationTime(target), 760000000);
  EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0640));
  // The iterator lists hidden names too, so a leftover ".part" file would make the count 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(to().HostPath("aside")), {}), 1)
      << "a temporary file was left";
}

TEST_P(MoveWholeTest, NeverOverwritesATakenName) {
  std::string target = to().Write("aside/X.ZIP", "first");
  to().Write("aside/X.ZIP.~1~", "second");
  std::string placed;
  std::string source = from_.Write("X.ZIP", "third");
  // The refused move must leave the source usable, as the next move takes the same file.
  EXPECT_EQ(MoveWhole(source, target, WhenTaken::kRefuse, placed), EEXIST);
  EXPECT_EQ(from_.Read("X.ZIP"), "third");

  ASSERT_EQ(MoveWhole(source, target, WhenTaken::kNumberedSibling, placed), 0);
  EXPECT_EQ(placed, target + ".~2~");
  EXPECT_EQ(to().Read("aside/X.ZIP"), "first");
  EXPECT_EQ(to().Read("aside/X.ZIP.~1~"), "second");
  EXPECT_EQ(to().Read("aside/X.ZIP.~2~"), "third");
  EXPECT_FALSE(from_.Exists("X.ZIP"));
}

TEST_P(MoveWholeTest, LeavesTheSourceWhenTheTargetFolderIsMissing) {
  std::string source = from_.Write("X.ZIP", "bytes");
  std::string placed;
  // MoveWhole makes no folders. ENOENT comes straight back even with kNumberedSibling, because
  // only EEXIST leads on to another number.
  EXPECT_EQ(MoveWhole(source, to().HostPath("missing/X.ZIP"), WhenTaken::kNumberedSibling, placed),
            ENOENT);
  EXPECT_EQ(from_.Read("X.ZIP"), "bytes");
}

TEST_P(MoveWholeTest, MovesALinkAsTheLinkOnOneFileSystemOnly) {
  std::string kept = from_.Write("TARGET.ZIP", "bytes");
  std::string link = from_.HostPath("LINK.ZIP");
  ASSERT_EQ(symlink(kept.c_str(), link.c_str()), 0);
  std::string target = to().MakeFolder("aside") + "/LINK.ZIP";
  std::string placed;
  int error = MoveWhole(link, target, WhenTaken::kNumberedSibling, placed);
  if (GetParam()) {
    // The copy opens its source without following links, so it stops before a temporary file is
    // made.
    EXPECT_EQ(error, EXDEV);
    EXPECT_TRUE(from_.Exists("LINK.ZIP"));
    EXPECT_FALSE(to().Exists("aside/LINK.ZIP"));
  } else {
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_FALSE(from_.Exists("LINK.ZIP"));
  }
  // Whether the link moved or stayed, the file it points to is untouched.
  EXPECT_EQ(from_.Read("TARGET.ZIP"), "bytes");
}

INSTANTIATE_TEST_SUITE_P(FileSystems, MoveWholeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Across" : "Within"; });

TEST(AsideFolder, KeepsEveryCopyAndFindsTheNewest) {
  TempFolder library;
  TempFolder scratch;
  // The trailing slash is deliberate: the paths expected below have a single "/" after "trash".
  AsideFolder aside(scratch.HostPath("trash/"));
  std::string reason;
  ASSERT_TRUE(aside.Prepare(reason)) << reason;
  // The folder D/GAMES does not exist yet, which counts as having no copy.
  EXPECT_EQ(aside.Newest("D:\\GAMES\\X.ZIP"), "");

  std::string placed;
  // Each move takes the source away, so it is written anew each round; the copies land at X.ZIP,
  // X.ZIP.~1~ and X.ZIP.~2~.
  for (const char* bytes : {"old", "newer", "newest"}) {
    std::string source = library.Write("games/X.ZIP", bytes);
    ASSERT_EQ(aside.MoveIn(source, "D:\\GAMES\\X.ZIP", placed), 0);
  }
  EXPECT_EQ(scratch.Read("trash/D/GAMES/X.ZIP"), "old");
  EXPECT_EQ(scratch.Read("trash/D/GAMES/X.ZIP.~2~"), "newest");
  EXPECT_EQ(aside.Newest("D:\\GAMES\\X.ZIP"), scratch.HostPath("trash/D/GAMES/X.ZIP.~2~"));

  // Only numbered siblings count, and no folder is taken for a copy.
  scratch.MakeFolder("trash/D/GAMES/X.ZIP.~7~");
  // This one does not end in "~" and the next has a leading zero. Read as numbers, both would beat
  // 2, as would the folder numbered 7.
  scratch.Write("trash/D/GAMES/X.ZIP.~9~x", "");
  scratch.Write("trash/D/GAMES/X.ZIP.~09~", "");
  EXPECT_EQ(aside.Newest("D:\\GAMES\\X.ZIP"), scratch.HostPath("trash/D/GAMES/X.ZIP.~2~"));
  EXPECT_EQ(aside.Newest("D:\\GAMES\\"), "");
}

TEST(AsideFolder, RefusesAFileInTheWayOfTheFolder) {
  TempFolder scratch;
  scratch.Write("trash", "a file");
  std::string reason;
  EXPECT_FALSE(AsideFolder(scratch.HostPath("trash")).Prepare(reason));
  // The text is the system's own wording for ENOTDIR, which MakeFolders returns when the path
  // exists but is no folder.
  EXPECT_EQ(reason, "Not a directory");
}

}  // namespace
}  // namespace zemp
