/*
 * Runs the whole round trip on real folders: files are moved aside through the DOS file system,
 * which logs them, and RestoreFromKillLog then puts them back from that log. The fixture's library
 * folder is drive D: and also holds the kill log, while a second folder takes the moved files. The
 * tests compare the full text said, the status and what lies in both folders afterwards.
 */
#include "run/restore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "dos/dos_file_system.h"
#include "platform/native_host.h"
#include "platform/testing/temp_folder.h"

namespace zemp {
namespace {

class RestoreTest : public ::testing::Test {
 protected:
  RestoreTest() { drives_.Map('D', library_.path()); }

  // Moves each DOS path aside as a run would, logging it.
  void MoveAside(const std::vector<const char*>& paths) {
    // Declared before `files`, so it is destroyed after the file system that received the aside
    // folder built on it.
    auto host = NewHost();
    std::unique_ptr<FileSystem> files =
        NewDosFileSystem(NewHost(), drives_, library_.path(), AsideFolder(*host, trash_.path()));
    std::string reason;
    // Opened for appending, so a second call adds its lines below those of the first.
    std::unique_ptr<AppendFile> log = files->OpenAppendFile("D:\\KILLED.FIL", reason);
    ASSERT_NE(log, nullptr) << reason;
    // A failed ASSERT in here leaves only this helper; the calling test runs on.
    for (const char* path : paths) {
      FindBuffer shown;
      ASSERT_EQ(files->FindFirst(shown, path, 0), 0) << path;
      ASSERT_EQ(files->KillFile(path, shown.identity, *log), 0) << path;
    }
  }

  // `said` is overwritten at each call. An empty `asideFolder` stands for the folder that
  // MoveAside fills.
  int Restore(std::string& said, const std::string& asideFolder = {}) {
    auto host = NewHost();
    std::unique_ptr<FileSystem> files = NewDosFileSystem(NewHost(), drives_, library_.path());
    std::ostringstream out;
    int status = RestoreFromKillLog(
        *files, AsideFolder(*host, asideFolder.empty() ? trash_.path() : asideFolder),
        "D:\\KILLED.FIL", out);
    said = out.str();
    return status;
  }

  TempFolder library_;
  TempFolder trash_;
  DriveMap drives_;
};

TEST_F(RestoreTest, PutsBackNewestFirstAndNeverOverAFile) {
  library_.Write("games/GAME12.ZIP", "first");
  library_.Write("games/DOOM.ZIP", "doom");
  library_.Write("uploads/taken.zip", "old");
  // This line has no copy aside, so the restore passes over it and neither count includes it.
  library_.Write("KILLED.FIL", "D:\\NEVER\\MOVED.ZIP\r\n");
  MoveAside({"D:\\GAMES\\GAME12.ZIP", "D:\\GAMES\\DOOM.ZIP", "D:\\UPLOADS\\TAKEN.ZIP"});
  library_.Write("games/GAME12.ZIP", "second");
  MoveAside({"D:\\GAMES\\GAME12.ZIP"});
  // The same DOS name in another letter case takes the place of TAKEN.ZIP.
  library_.Write("uploads/Taken.Zip", "new");
  const std::string log = library_.Read("KILLED.FIL");

  std::string said;
  EXPECT_EQ(Restore(said), 0);
  // The log is read from its end. The last GAME12.ZIP line brings back "second"; when the older
  // line comes up, the copy still aside is "first", but its place is now taken. With TAKEN.ZIP
  // that makes two not restored.
  EXPECT_EQ(said,
            "restored D:\\GAMES\\GAME12.ZIP\n"
            "place taken, not restored: D:\\UPLOADS\\TAKEN.ZIP\n"
            "restored D:\\GAMES\\DOOM.ZIP\n"
            "place taken, not restored: D:\\GAMES\\GAME12.ZIP\n"
            "2 files restored, 2 not restored\n");
  EXPECT_EQ(library_.Read("games/GAME12.ZIP"), "second");
  EXPECT_EQ(library_.Read("games/DOOM.ZIP"), "doom");
  EXPECT_EQ(library_.Read("uploads/Taken.Zip"), "new");
  EXPECT_EQ(trash_.Read("D/GAMES/GAME12.ZIP"), "first") << "the older copy stays aside";
  EXPECT_EQ(trash_.Read("D/UPLOADS/taken.zip"), "old");
  EXPECT_EQ(library_.Read("KILLED.FIL"), log) << "the log is only read";
}

TEST_F(RestoreTest, NamesWhatCannotBePutBack) {
  library_.Write("games/X.ZIP", "x");
  MoveAside({"D:\\GAMES\\X.ZIP"});
  // With its folder gone the file has nowhere to return to. That is a failure with status 1,
  // unlike a taken place, and the copy must stay aside.
  std::filesystem::remove_all(library_.HostPath("games"));
  std::string said;
  EXPECT_EQ(Restore(said), 1);
  EXPECT_EQ(said,
            "cannot restore D:\\GAMES\\X.ZIP: No such file or directory\n"
            "0 files restored, 1 not restored\n");
  EXPECT_EQ(trash_.Read("D/GAMES/X.ZIP"), "x");

  // The aside folder still exists, so the restore gets past that check and stops at the log.
  std::filesystem::remove(library_.HostPath("KILLED.FIL"));
  EXPECT_EQ(Restore(said), 1);
  EXPECT_EQ(said, "Cannot open kill log D:\\KILLED.FIL: No such file or directory\n");
}

TEST_F(RestoreTest, GivesBackTheNamesInTheirHostLetterCase) {
  library_.Write("docs/notes.txt", "notes");
  library_.Write("docs/COMPAT.gz", "compat");
  MoveAside({"D:\\DOCS\\NOTES.TXT", "D:\\DOCS\\COMPAT.GZ"});
  EXPECT_TRUE(trash_.Exists("D/DOCS/notes.txt"));
  std::string said;
  EXPECT_EQ(Restore(said), 0) << said;
  // The names are read from the folder itself, since opening a file by name would not reveal its
  // letter case on a host that ignores case. The order of a directory_iterator is unspecified,
  // hence the sort; capitals come first.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(library_.HostPath("docs"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"COMPAT.gz", "notes.txt"}));
  EXPECT_EQ(library_.Read("docs/notes.txt"), "notes");
}

TEST_F(RestoreTest, ReadsTheLinesThatTheKillLogKeepsAfterACtrlZ) {
  library_.Write("games/A.ZIP", "a");
  library_.Write("games/B.ZIP", "b");
  MoveAside({"D:\\GAMES\\A.ZIP"});
  // A Ctrl-Z with a line end after it now stands between the two logged paths. A reader that
  // stopped there would restore A.ZIP alone.
  std::string log = library_.Read("KILLED.FIL") + "\x1A\r\n";
  library_.Write("KILLED.FIL", log);
  MoveAside({"D:\\GAMES\\B.ZIP"});
  ASSERT_EQ(library_.Read("KILLED.FIL"), log + "D:\\GAMES\\B.ZIP\r\n");
  std::string said;
  EXPECT_EQ(Restore(said), 0);
  EXPECT_EQ(said,
            "restored D:\\GAMES\\B.ZIP\n"
            "restored D:\\GAMES\\A.ZIP\n"
            "2 files restored, 0 not restored\n");
}

TEST_F(RestoreTest, NamesTheMissingFolderItLookedIn) {
  library_.Write("games/A.ZIP", "a");
  MoveAside({"D:\\GAMES\\A.ZIP"});
  std::string said;
  // The log exists and is readable, so the message can only come from the check of the aside
  // folder, which is made first.
  std::string missing = trash_.HostPath("KILLED");
  EXPECT_EQ(Restore(said, missing), 1);
  EXPECT_EQ(said, "No folder " + missing + " to restore from: No such file or directory\n");
}

}  // namespace
}  // namespace zemp
