/*
 * Makes a small library of folders, maps drives onto it and asks ProtectedFolders which paths it
 * guards. Drive E: leads straight to a folder that also lies below D:, so a path can be protected
 * by its text or only by the place it resolves to, and the cases need both ways. One test carries
 * the answer on through CompareWithPrevious to the reviewer, and the last repeats the protection
 * where the host itself shows a folder by a second path.
 */
#include "detect/protected_folders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "detect/match_rules.h"
#include "detect/testing/bind_cases.h"
#include "dos/dos_file_system.h"
#include "platform/memory/memory_host.h"
#include "platform/testing/scratch_host.h"
#include "platform/testing/temp_folder.h"

namespace zemp {
namespace {

// Drive D: is the library; E: is its folder MASTER, and ALIAS a link to it
// (where the host makes links); on each face.
class ProtectedFoldersTest : public ::testing::TestWithParam<Face> {
 protected:
  ProtectedFoldersTest() {
    library_.MakeFolder("Master/Sub");
    // Its name begins with that of the protected folder, to show that a match must end at a
    // separator.
    library_.MakeFolder("masters");
    library_.MakeFolder("games");
    if (library_.CanLink()) library_.Link("alias", "Master");
    DriveMap drives;
    drives.Map('D', library_.path());
    drives.Map('E', library_.HostPath("Master"));
    files_ = NewDosFileSystem(library_.host(), drives, library_.path());
  }
  // Declared before files_, so that it is destroyed after the file system built on its host.
  ScratchHost library_{GetParam()};
  std::unique_ptr<FileSystem> files_;
};

INSTANTIATE_TEST_SUITE_P(Faces, ProtectedFoldersTest, ::testing::ValuesIn(kBothFaces), FaceName);

TEST_P(ProtectedFoldersTest, ProtectEveryFileInsideWhateverTheSpelling) {
  struct Case {
    const char* fullPath;
    bool isProtected;
  };
  // With the folder given as "E:\", "D:\MASTER\X.ZIP" does not match by text and is found by place
  // alone. "D:\MASTER" names an entry in the root of D:, not something inside the folder, so it is
  // not protected.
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
  const bool links = library_.CanLink();
  // All of these name one folder, so every row must give the same answer under each of them.
  for (const char* spelling : {"D:\\MASTER\\", "d:\\master", "E:\\", "D:\\ALIAS\\"}) {
    if (!links && std::string(spelling).find("ALIAS") != std::string::npos) continue;
    ProtectedFolders folders({spelling}, *files_);
    EXPECT_THAT(folders.unresolved(), ::testing::IsEmpty());
    for (const Case& c : cases) {
      if (!links && std::string(c.fullPath).find("ALIAS") != std::string::npos) continue;
      EXPECT_EQ(folders.Protects(c.fullPath), c.isProtected) << spelling << " " << c.fullPath;
    }
  }
}

TEST_P(ProtectedFoldersTest, AFolderThatIsNotThereProtectsByItsTextAndIsNamed) {
  // OLD was never made: it has no place on the host, is listed as unresolved just as it was
  // spelled, and still guards by its text.
  ProtectedFolders folders({"D:\\GAMES\\", "D:\\OLD\\"}, *files_);
  EXPECT_THAT(folders.unresolved(), ::testing::ElementsAre("D:\\OLD\\"));
  EXPECT_TRUE(folders.Protects("D:\\old\\X.ZIP"));
  EXPECT_TRUE(folders.Protects("D:\\GAMES\\X.ZIP"));
  EXPECT_FALSE(folders.Protects("D:\\MASTER\\X.ZIP"));
  // A default object holds no file system; with no folders, Protects returns before it would need
  // one.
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

TEST_P(ProtectedFoldersTest, GuardAPairAsAProtectedDriveDoes) {
  ProtectedFolders folders({"E:\\"}, *files_);
  RecordWindow window;
  // Equal name and size are enough for a probable duplicate, so dates, base names and extensions
  // may stay empty.
  for (FileRecord* record : {&window.previous, &window.current}) {
    record->name = "GAME.ZIP";
    record->size = 10;
  }
  // No drive is protected below and the folder is given as E:, so A is guarded only because MASTER
  // on D: is the same place.
  window.previous.fullPath = "D:\\MASTER\\GAME.ZIP";
  window.current.fullPath = "D:\\GAMES\\GAME.ZIP";
  RecordingReviewer reviewer;
  CompareWithPrevious(window, "", reviewer, folders);
  EXPECT_EQ(reviewer.shown, 1);
  EXPECT_FALSE(reviewer.deletability.aDeletable);
  EXPECT_TRUE(reviewer.deletability.bDeletable);

  // B now lies one folder deeper; the places of Sub include the folders that hold it, so it is
  // protected as well.
  window.current.fullPath = "D:\\Master\\Sub\\GAME.ZIP";
  CompareWithPrevious(window, "", reviewer, folders);
  // Still 1 from the first comparison, as the reviewer is shared by both.
  EXPECT_EQ(reviewer.shown, 1) << "both protected: not shown";
  EXPECT_EQ(reviewer.heldBack, 1);
}

// D: is the library, E: its folder MASTER by another host path that the
// host shows it by (under Wine, Z: and the folder's POSIX path): on the
// host's face, where it has one. (A bind mount shows it on POSIX:
// protected_folders_mount_test.cc.)
class OtherHostPathTest : public ::testing::TestWithParam<BindCase> {
 protected:
  void SetUp() override {
    scratch_.MakeFolder("library/Master/Sub");
    scratch_.MakeFolder("library/games");
    const std::string other = OtherHostPathOf(scratch_.HostPath("library/Master"));
    // Skipping during set-up keeps the test body from running, where files_ would be null.
    if (other.empty()) GTEST_SKIP() << "this host shows no folder by a second path";
    DriveMap drives;
    drives.Map('D', scratch_.HostPath("library"));
    drives.Map('E', other);
    files_ = NewDosFileSystem(scratch_.host(), drives, scratch_.HostPath("library"));
  }

  ScratchHost scratch_{Face::kHost};
  std::unique_ptr<FileSystem> files_;
};

TEST_P(OtherHostPathTest, ProtectAFolderWhicheverPathShowsIt) {
  ExpectProtection(GetParam(), *files_);
}

INSTANTIATE_TEST_SUITE_P(ProtectedFolders, OtherHostPathTest, ::testing::ValuesIn(kBindCases));

}  // namespace
}  // namespace zemp
