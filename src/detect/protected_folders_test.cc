#include "detect/protected_folders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "detect/match_rules.h"
#include "dos/dos_file_system.h"
#include "platform/posix/posix_host.h"
#include "platform/testing/temp_folder.h"

namespace zemp {
namespace {

// Drive D: is the library; E: is its folder MASTER, and ALIAS a link to it.
class ProtectedFoldersTest : public ::testing::Test {
 protected:
  ProtectedFoldersTest() {
    library_.MakeFolder("Master/Sub");
    library_.MakeFolder("masters");
    library_.MakeFolder("games");
    std::filesystem::create_symlink("Master", library_.HostPath("alias"));
    DriveMap drives;
    drives.Map('D', library_.path());
    drives.Map('E', library_.HostPath("Master"));
    files_ = NewDosFileSystem(NewPosixHost(), drives, library_.path());
  }
  TempFolder library_;
  std::unique_ptr<FileSystem> files_;
};

TEST_F(ProtectedFoldersTest, ProtectEveryFileInsideWhateverTheSpelling) {
  struct Case {
    const char* fullPath;
    bool isProtected;
  };
  const Case cases[] = {
      {"D:\\MASTER\\X.ZIP", true},
      {"d:\\master\\x.zip", true},
      {"D:/Master/Sub/X.ZIP", true},
      {"E:\\X.ZIP", true},
      {"E:\\SUB\\X.ZIP", true},
      {"D:\\ALIAS\\X.ZIP", true},
      {"D:\\GAMES\\..\\MASTER\\X.ZIP", true},
      {"D:\\MASTERS\\X.ZIP", false},
      {"D:\\GAMES\\X.ZIP", false},
      {"D:\\MASTER", false},
      {"D:\\NONE\\X.ZIP", false},
      {"", false},
  };
  for (const char* spelling : {"D:\\MASTER\\", "d:\\master", "E:\\", "D:\\ALIAS\\"}) {
    ProtectedFolders folders({spelling}, *files_);
    EXPECT_THAT(folders.unresolved(), ::testing::IsEmpty());
    for (const Case& c : cases) {
      EXPECT_EQ(folders.Protects(c.fullPath), c.isProtected) << spelling << " " << c.fullPath;
    }
  }
}

TEST_F(ProtectedFoldersTest, AFolderThatIsNotThereProtectsByItsTextAndIsNamed) {
  ProtectedFolders folders({"D:\\GAMES\\", "D:\\OLD\\"}, *files_);
  EXPECT_THAT(folders.unresolved(), ::testing::ElementsAre("D:\\OLD\\"));
  EXPECT_TRUE(folders.Protects("D:\\old\\X.ZIP"));
  EXPECT_TRUE(folders.Protects("D:\\GAMES\\X.ZIP"));
  EXPECT_FALSE(folders.Protects("D:\\MASTER\\X.ZIP"));
  EXPECT_FALSE(ProtectedFolders().Protects("D:\\GAMES\\X.ZIP"));
}

class RecordingReviewer : public PairReviewer {
 public:
  std::string ReviewPair(PairKind, RecordWindow&, const Deletability& given) override {
    ++shown;
    deletability = given;
    return {};
  }
  void HoldBack(PairKind) override { ++heldBack; }
  int shown = 0;
  int heldBack = 0;
  Deletability deletability;
};

TEST_F(ProtectedFoldersTest, GuardAPairAsAProtectedDriveDoes) {
  ProtectedFolders folders({"E:\\"}, *files_);
  RecordWindow window;
  for (FileRecord* record : {&window.previous, &window.current}) {
    record->name = "GAME.ZIP";
    record->size = 10;
  }
  window.previous.fullPath = "D:\\MASTER\\GAME.ZIP";
  window.current.fullPath = "D:\\GAMES\\GAME.ZIP";
  RecordingReviewer reviewer;
  CompareWithPrevious(window, "", reviewer, folders);
  EXPECT_EQ(reviewer.shown, 1);
  EXPECT_FALSE(reviewer.deletability.aDeletable);
  EXPECT_TRUE(reviewer.deletability.bDeletable);

  window.current.fullPath = "D:\\Master\\Sub\\GAME.ZIP";
  CompareWithPrevious(window, "", reviewer, folders);
  EXPECT_EQ(reviewer.shown, 1) << "both protected: not shown";
  EXPECT_EQ(reviewer.heldBack, 1);
}

// D: is the library, E: a bind mount of its folder MASTER: one folder with
// two host paths (the mount point's name holds a blank, which the system's
// list of mounts escapes). Needs root, for a mount namespace of this test's
// own.
class BindMountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
    }
    library_.MakeFolder("Master/Sub");
    library_.MakeFolder("games");
    elsewhere_.MakeFolder(kPoint);
    ASSERT_EQ(mount(library_.HostPath("Master").c_str(), elsewhere_.HostPath(kPoint).c_str(),
                    nullptr, MS_BIND, nullptr),
              0)
        << std::strerror(errno);
    mounted_ = true;
    DriveMap drives;
    drives.Map('D', library_.path());
    drives.Map('E', elsewhere_.HostPath(kPoint));
    files_ = NewDosFileSystem(NewPosixHost(), drives, library_.path());
  }
  void TearDown() override {
    files_.reset();
    if (mounted_) umount2(elsewhere_.HostPath(kPoint).c_str(), MNT_DETACH);
  }

  static constexpr const char* kPoint = "bound e";

  TempFolder library_;
  TempFolder elsewhere_;
  bool mounted_ = false;
  std::unique_ptr<FileSystem> files_;
};

struct BindCase {
  const char* noDeleteDrives;
  const char* protectedFolder;  // empty for none
  const char* fullPath;
  bool isProtected;
};
void PrintTo(const BindCase& c, std::ostream* out) {
  *out << '"' << c.noDeleteDrives << " " << c.protectedFolder << " " << c.fullPath << '"';
}

class BindMountCaseTest : public BindMountTest, public ::testing::WithParamInterface<BindCase> {};

TEST_P(BindMountCaseTest, ProtectAFolderWhicheverMountShowsIt) {
  const BindCase& c = GetParam();
  ProtectedFolders folders = *c.protectedFolder != 0
                                 ? ProtectedFolders({c.protectedFolder}, *files_)
                                 : ProtectedFolders();
  EXPECT_THAT(folders.unresolved(), ::testing::IsEmpty());
  FileRecord file;
  file.fullPath = c.fullPath;
  file.drives = files_->DrivesOf(file.fullPath);
  bool isProtected = !IsDeletable(file, c.noDeleteDrives) || folders.Protects(file.fullPath);
  EXPECT_EQ(isProtected, c.isProtected) << "drives of the file: " << file.drives;
}

INSTANTIATE_TEST_SUITE_P(
    ProtectedFolders, BindMountCaseTest,
    ::testing::Values(BindCase{"E", "", "D:\\MASTER\\X.ZIP", true},
                      BindCase{"E", "", "D:\\MASTER\\SUB\\X.ZIP", true},
                      BindCase{"E", "", "D:\\GAMES\\X.ZIP", false},
                      BindCase{"D", "", "E:\\X.ZIP", true},
                      BindCase{"D", "", "E:\\SUB\\X.ZIP", true},
                      BindCase{"", "D:\\MASTER\\", "E:\\X.ZIP", true},
                      BindCase{"", "D:\\MASTER\\SUB", "E:\\SUB\\X.ZIP", true},
                      BindCase{"", "D:\\MASTER\\", "D:\\GAMES\\X.ZIP", false},
                      BindCase{"", "E:\\", "D:\\MASTER\\X.ZIP", true},
                      BindCase{"", "E:\\SUB\\", "D:\\MASTER\\X.ZIP", false}));

}  // namespace
}  // namespace zemp
