/*
 * Checks the in-memory file system through its public calls, against one small tree that the
 * fixture builds anew for each test. Two tables drive the lookup and deletion cases, and the other
 * tests cover host paths, identities, kill logs, forced failures, comparison, restoring and folder
 * places. A deletion runs in two steps: FindFirst fills a buffer with the identity of the file
 * shown, then KillFile takes that identity together with an open log. The tests therefore check
 * the returned code along with what is left in the tree and in C:\KILLED.FIL.
 */
#include "dos/memory_file_system.h"

#include <gtest/gtest.h>

#include "dos/dos_path.h"
#include "dos/stop.h"
#include "dos/text.h"

namespace zemp {
namespace {

using Call = MemoryFileSystem::Call;

// Drive D: holds GAMES with two files, a read-only one, a folder, links to
// a file, a folder and nowhere; the working folder is C:\WORK.
class MemoryFileSystemTest : public testing::Test {
 protected:
  // AddFile takes names as written, so GAME12.ZIP and game12.zip stand side by side, and their
  // sizes (5 and 3) tell which one a spelling found. SetReadOnly comes after the AddFile of its
  // file, because AddFile replaces the entry under that name.
  MemoryFileSystemTest() : files_("C:\\WORK") {
    files_.AddFile("D:\\GAMES\\GAME12.ZIP", "12345", DosDateWord(1993, 6, 14));
    files_.AddFile("D:\\GAMES\\game12.zip", "123");
    files_.AddFile("D:\\GAMES\\Doom.zip", "1234");
    files_.AddFile("D:\\GAMES\\ONLY.ZIP", "1");
    files_.AddFile("D:\\GAMES\\LOCKED.ZIP", "1");
    files_.SetReadOnly("D:\\GAMES\\LOCKED.ZIP");
    files_.AddFolder("D:\\GAMES\\OLD.ZIP");
    // The target is spelled DOOM.ZIP while the file is Doom.zip, so following this link also
    // depends on the lookup that disregards letter case.
    files_.AddLink("D:\\GAMES\\LINK.ZIP", "D:\\GAMES\\DOOM.ZIP");
    files_.AddLink("D:\\ALSO", "D:\\GAMES");
    files_.AddLink("D:\\GAMES\\GONE.ZIP", "D:\\NOWHERE");
    files_.AddFile("C:\\WORK\\HERE.TXT", "12");
    std::string reason;
    // The log is opened before any test body runs, so C:\KILLED.FIL exists and is empty until a
    // deletion adds its line.
    log_ = files_.OpenAppendFile("C:\\KILLED.FIL", reason);
  }

  // Deletes the file as the answer does, once FindFirst has shown it.
  uint16_t Kill(std::string_view name) {
    FindBuffer shown;
    // A failed search leaves a blank identity, and KillFile must then find its own code: for the
    // folder OLD.ZIP the search gives 2 but the deletion gives 5.
    if (files_.FindFirst(shown, name, 0) != 0) shown = FindBuffer();
    return files_.KillFile(name, shown.identity, *log_);
  }

  // The size FindFirst reports, or minus its DOS code.
  int64_t FoundSizeOf(std::string_view name) {
    FindBuffer buffer;
    uint16_t code = files_.FindFirst(buffer, name, 0);
    // A size is not negative, so one number can carry both results: 5 is a file of five bytes, -3
    // is DOS code 3. The code is widened to 64 bits before the minus sign is applied.
    return code == 0 ? buffer.size : -int64_t{code};
  }

  // Declared before log_ because members are destroyed in reverse order: the log closes while the
  // file system it came from still lives.
  MemoryFileSystem files_;
  std::unique_ptr<AppendFile> log_;
};

struct LookupCase {
  const char* name;
  int64_t sizeOrCode;  // the size found, or minus the DOS code
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// LookupCase. Failures then show the path instead of the raw bytes of the struct.
void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }

class MemoryLookupTest : public MemoryFileSystemTest,
                         public testing::WithParamInterface<LookupCase> {};

TEST_P(MemoryLookupTest, FindsAsTheHostFaceFinds) {
  EXPECT_EQ(FoundSizeOf(GetParam().name), GetParam().sizeOrCode);
}

// A missing last component gives 2, a missing folder on the way 3, and a drive on which nothing
// was made 15. A folder named outright gives 2, but a pattern that matches nothing except a folder
// gives 18. A wildcard before the last component is not expanded, so GA?ES counts as a missing
// folder.
INSTANTIATE_TEST_SUITE_P(
    Names, MemoryLookupTest,
    testing::Values(LookupCase{"D:\\GAMES\\GAME12.ZIP", 5},   // the exact case wins
                    LookupCase{"D:\\GAMES\\game12.zip", 3},
                    LookupCase{"d:/games/Game12.Zip", 5},     // else the first in byte order
                    LookupCase{"D:\\GAMES\\DOOM.ZIP", 4},
                    LookupCase{"D:\\GAMES\\LINK.ZIP", 4},
                    LookupCase{"D:\\ALSO\\DOOM.ZIP", 4},
                    LookupCase{"D:\\GAMES\\GONE.ZIP", -2},
                    LookupCase{"D:\\GAMES\\OLD.ZIP", -2},
                    LookupCase{"D:\\GAMES\\", -2},
                    LookupCase{"D:\\GAMES\\NONE.ZIP", -2},
                    LookupCase{"D:\\NONE\\GAME12.ZIP", -3},
                    LookupCase{"D:\\..\\..\\GAMES\\.\\DOOM.ZIP", 4},
                    LookupCase{"E:\\GAME12.ZIP", -15},
                    LookupCase{"HERE.TXT", 2},
                    LookupCase{"..\\WORK\\HERE.TXT", 2},
                    LookupCase{"\\WORK\\HERE.TXT", 2},
                    LookupCase{"", -2},
                    LookupCase{"D:\\GAMES\\*.ZIP", 4},  // DOOM.ZIP comes first
                    LookupCase{"D:\\GAMES\\G*.ZIP", 5},
                    LookupCase{"D:\\GAMES\\OLD.*", -18},
                    LookupCase{"D:\\GA?ES\\DOOM.ZIP", -3}));

// Components that exist come back in their stored case, while a last component that does not exist
// keeps the case it was given. A missing drive or folder gives an empty path.
TEST_F(MemoryFileSystemTest, HostPathsAreThePathsAsFound) {
  EXPECT_EQ(files_.HostPathOf("d:\\games\\doom.ZIP"), "D:\\GAMES\\Doom.zip");
  EXPECT_EQ(files_.HostPathOf("d:\\games\\New.Fil"), "D:\\GAMES\\New.Fil");
  EXPECT_EQ(files_.HostPathOf("KILLED.FIL"), "C:\\WORK\\KILLED.FIL");
  EXPECT_EQ(files_.HostPathOf("E:\\KILLED.FIL"), "");
  EXPECT_EQ(files_.HostPathOf("D:\\NONE\\KILLED.FIL"), "");
}

// The face's walk and the normalised path take "." and ".." by one rule, so
// that a folder protected by its DOS path and the file the face finds can
// never part, whatever the spelling.
TEST_F(MemoryFileSystemTest, LandsWhereTheNormalisedPathSays) {
  // The last spelling walks like this: the two leading ".." stay at the root, then GAMES, OLD.ZIP,
  // back to GAMES, back to the root, GAMES again and the file. OLD.ZIP must be a folder for these
  // walks to pass through it.
  for (const char* spelling :
       {"D:\\..\\GAMES\\ONLY.ZIP", "D:/GAMES//./ONLY.ZIP", "D:\\GAMES\\OLD.ZIP\\..\\ONLY.ZIP",
        "d:\\..\\..\\games\\OLD.ZIP\\..\\..\\GAMES\\only.zip"}) {
    // Upper-cased because the spellings differ in letter case; the host path below needs no such
    // step, as it takes the stored case.
    EXPECT_EQ(UpperCased(NormalisedDosPath(spelling)), "D/GAMES/ONLY.ZIP") << spelling;
    EXPECT_EQ(files_.HostPathOf(spelling), "D:\\GAMES\\ONLY.ZIP") << spelling;
  }
}

TEST_F(MemoryFileSystemTest, FindFirstReportsTheDate) {
  FindBuffer buffer;
  ASSERT_EQ(files_.FindFirst(buffer, "D:\\GAMES\\GAME12.ZIP", 0), 0);
  EXPECT_EQ(FoundDate(buffer), "06-14-1993");
  // 5 << 30 is 5368709120, more than 32 bits hold, so the size must stay 64 bits wide all the way
  // to the buffer. The file still has its five bytes.
  files_.SetSize("D:\\GAMES\\GAME12.ZIP", int64_t{5} << 30);
  EXPECT_EQ(FoundSizeOf("D:\\GAMES\\GAME12.ZIP"), int64_t{5} << 30);
}

// When code is not 0, goneAfter is empty and the test does not look at it.
struct KillCase {
  const char* name;
  uint16_t code;
  const char* goneAfter;  // the entry that no longer exists after a deletion
};
void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class MemoryKillTest : public MemoryFileSystemTest,
                       public testing::WithParamInterface<KillCase> {};

TEST_P(MemoryKillTest, DeletesExactlyTheNamedFile) {
  const KillCase& c = GetParam();
  EXPECT_EQ(Kill(c.name), c.code);
  if (c.code == 0) {
    EXPECT_FALSE(files_.Exists(c.goneAfter));
  }
  // The log line holds the name as the caller passed it, not as found: deleting by "only.zip" logs
  // "D:\GAMES\only.zip" although the entry was ONLY.ZIP. A refused deletion must leave the log
  // empty.
  EXPECT_EQ(files_.Bytes("C:\\KILLED.FIL"), c.code == 0 ? std::string(c.name) + "\r\n" : "");
  EXPECT_EQ(files_.Bytes("D:\\GAMES\\DOOM.ZIP"), "1234") << "a link's target stays";
}

// "*.ZIP" gives 2 even though FindFirst shows Doom.zip for it: a deletion does not expand
// wildcards. C:\KILLED.FIL is the very log passed to KillFile, and it is refused with 5.
INSTANTIATE_TEST_SUITE_P(Names, MemoryKillTest,
                         testing::Values(KillCase{"D:\\GAMES\\only.zip", 0, "D:\\GAMES\\ONLY.ZIP"},
                                         KillCase{"D:\\GAMES\\LINK.ZIP", 0, "D:\\GAMES\\LINK.ZIP"},
                                         KillCase{"D:\\GAMES\\GONE.ZIP", 2, ""},
                                         KillCase{"D:\\GAMES\\LOCKED.ZIP", 5, ""},
                                         KillCase{"D:\\GAMES\\OLD.ZIP", 5, ""},
                                         KillCase{"D:\\ALSO", 5, ""},
                                         KillCase{"D:\\GAMES\\", 5, ""},
                                         KillCase{"D:\\GAMES\\*.ZIP", 2, ""},
                                         KillCase{"D:\\GAMES\\NONE.ZIP", 2, ""},
                                         KillCase{"D:\\NONE\\A.ZIP", 3, ""},
                                         KillCase{"C:\\KILLED.FIL", 5, ""},
                                         KillCase{"", 2, ""}));

// Game12.zip matches neither spelling exactly, so GAME12.ZIP goes, being first in byte order. With
// it gone, the same upper-case name leads to game12.zip, whose size is 3.
TEST_F(MemoryFileSystemTest, KillFileTakesTheCaseThatFinds) {
  EXPECT_EQ(Kill("D:\\GAMES\\Game12.zip"), 0);
  EXPECT_EQ(files_.Bytes("D:\\GAMES\\game12.zip"), "123");
  EXPECT_EQ(FoundSizeOf("D:\\GAMES\\GAME12.ZIP"), 3) << "the other case is found now";
}

TEST_F(MemoryFileSystemTest, OnlyTheFileShownIsDeleted) {
  FindBuffer shown;
  ASSERT_EQ(files_.FindFirst(shown, "D:\\GAMES\\DOOM.ZIP", 0), 0);
  files_.SetSize("D:\\GAMES\\DOOM.ZIP", 9);
  EXPECT_EQ(files_.KillFile("D:\\GAMES\\DOOM.ZIP", shown.identity, *log_), 0x100);
  ASSERT_EQ(files_.FindFirst(shown, "D:\\GAMES\\ONLY.ZIP", 0), 0);
  // The new file has the same name, bytes and size as the old one, but it is a new entry with its
  // own inode. The identity shown earlier no longer fits, and KillFile answers 0x100 as it did
  // after the change of size.
  files_.AddFile("D:\\GAMES\\ONLY.ZIP", "1");
  EXPECT_EQ(files_.KillFile("D:\\GAMES\\ONLY.ZIP", shown.identity, *log_), 0x100);
  EXPECT_TRUE(files_.Exists("D:\\GAMES\\DOOM.ZIP"));
  EXPECT_TRUE(files_.Exists("D:\\GAMES\\ONLY.ZIP"));
  EXPECT_EQ(files_.Bytes("C:\\KILLED.FIL"), "");
}

TEST_F(MemoryFileSystemTest, AKillLogIsCutAtALateCtrlZAndMadeUnderTheNameAsWritten) {
  std::string reason;
  // The length 9 counts X, CR, LF, the Ctrl-Z and the five letters of "stale".
  files_.AddFile("D:\\OLD.FIL", std::string("X\r\n\x1A" "stale", 9));
  {
    auto log = files_.OpenAppendFile("d:\\old.fil", reason);
    ASSERT_TRUE(log) << reason;
    // The cut happens on opening, before a line is written; otherwise the new line would land
    // behind the Ctrl-Z, where a DOS text reader stops.
    EXPECT_EQ(files_.Bytes("D:\\OLD.FIL"), "X\r\n");
    log->WriteLine("D:\\A.ZIP");
  }
  EXPECT_EQ(files_.Bytes("D:\\OLD.FIL"), "X\r\nD:\\A.ZIP\r\n");
  ASSERT_TRUE(files_.OpenAppendFile("D:\\GAMES\\Killed.Fil", reason)) << reason;
  EXPECT_TRUE(files_.Exists("D:\\GAMES\\Killed.Fil"));
  EXPECT_FALSE(files_.OpenAppendFile("D:\\GAMES\\LOCKED.ZIP", reason));
  EXPECT_EQ(reason, "Permission denied");
  EXPECT_FALSE(files_.OpenAppendFile("E:\\KILLED.FIL", reason));
  EXPECT_EQ(reason, "Invalid drive");
}

TEST_F(MemoryFileSystemTest, EveryCallFailsOnDemandForItsNameAlone) {
  const std::string name = "D:\\GAMES\\GAME12.ZIP";
  files_.Fail(Call::kFileExists, name);
  files_.Fail(Call::kFindFirst, name, 21);
  files_.Fail(Call::kKillFile, name, 5);
  files_.Fail(Call::kOpenTextFile, name, 5, "Permission denied");
  files_.Fail(Call::kOpenAppendFile, name, 5, "Read-only file system");
  EXPECT_FALSE(files_.FileExists(name));
  EXPECT_TRUE(files_.FileExists("d:\\games\\game12.zip")) << "another name is not failed";
  EXPECT_EQ(FoundSizeOf(name), -21);
  // FindFirst is set to fail for this name too, so KillFile gets a blank identity; the 5 comes
  // from its own fault.
  EXPECT_EQ(Kill(name), 5);
  std::string reason;
  EXPECT_FALSE(files_.OpenTextFile(name, ShareMode::kCompatibility, reason));
  EXPECT_EQ(reason, "Permission denied");
  EXPECT_FALSE(files_.OpenAppendFile(name, reason));
  EXPECT_EQ(reason, "Read-only file system");
  EXPECT_EQ(files_.Bytes(name), "12345");
}

TEST_F(MemoryFileSystemTest, ReadsAndWritesFailWithTheirMessage) {
  files_.Fail(Call::kRead, "D:\\GAMES\\DOOM.ZIP", 21, "Input/output error");
  files_.Fail(Call::kWrite, "D:\\W.FIL", 21, "No space left on device");
  files_.Fail(Call::kFlush, "D:\\F.FIL", 21, "Input/output error");
  std::string reason;
  auto text = files_.OpenTextFile("D:\\GAMES\\DOOM.ZIP", ShareMode::kDenyNone, reason);
  ASSERT_TRUE(text) << reason;
  // The inner catch checks the message and throws again, because EXPECT_THROW sees the type of the
  // exception but not its text.
  EXPECT_THROW(
      {
        try {
          text->AtEnd();
        } catch (const FileFailure& failure) {
          EXPECT_STREQ(failure.what(), "Cannot read file D:\\GAMES\\DOOM.ZIP: Input/output error");
          throw;
        }
      },
      FileFailure);
  auto unwritable = files_.OpenAppendFile("D:\\W.FIL", reason);
  EXPECT_THROW(unwritable->WriteLine("X"), UnloggedDeletion);
  EXPECT_EQ(files_.Bytes("D:\\W.FIL"), "");
  auto unflushed = files_.OpenAppendFile("D:\\F.FIL", reason);
  EXPECT_THROW(unflushed->WriteLine("X"), UnloggedDeletion);
  // Writes and flushes are not noted in calls(), so the opening is still the last entry after the
  // failed WriteLine.
  EXPECT_EQ(files_.calls().back(), "OpenAppendFile D:\\F.FIL");
}

TEST_F(MemoryFileSystemTest, ComparesPutsBackAndNamesFoldersAsFound) {
  files_.AddFile("D:\\GAMES\\SAME.ZIP", "12345");
  files_.AddFile("D:\\GAMES\\OTHER.ZIP", "12399");
  EXPECT_EQ(files_.CompareFiles("D:\\GAMES\\GAME12.ZIP", "D:\\GAMES\\SAME.ZIP", {}).outcome,
            ContentComparison::kSame);
  ContentComparison differ =
      files_.CompareFiles("D:\\GAMES\\GAME12.ZIP", "D:\\GAMES\\OTHER.ZIP", {});
  EXPECT_EQ(differ.outcome, ContentComparison::kDiffer);
  // The position counts from 1: "12345" and "12399" agree in three bytes and part at the fourth.
  EXPECT_EQ(differ.firstDifference, 4);
  EXPECT_EQ(files_.CompareFiles("D:\\GAMES\\GAME12.ZIP", "D:\\NONE.ZIP", {}).outcome,
            ContentComparison::kCannotCompare);

  EXPECT_EQ(files_.CanonicalFolder("d:\\also"), "D:\\GAMES\\");
  EXPECT_EQ(files_.CanonicalFolder("D:\\NONE\\"), "");

  std::string reason;
  files_.AddFile("D:\\ASIDE\\ONLY.ZIP", "aside");
  // The place counts as taken although "only.zip" differs in case from ONLY.ZIP. Once that entry
  // is removed the same copy is restored, and it leaves D:\ASIDE, so restoring moves the file.
  EXPECT_EQ(files_.RestoreFile("D:\\GAMES\\only.zip", "D:\\ASIDE\\ONLY.ZIP", reason),
            FileSystem::RestoreOutcome::kPlaceTaken);
  files_.Remove("D:\\GAMES\\ONLY.ZIP");
  EXPECT_EQ(files_.RestoreFile("D:\\GAMES\\ONLY.ZIP", "D:\\ASIDE\\ONLY.ZIP", reason),
            FileSystem::RestoreOutcome::kRestored);
  EXPECT_EQ(files_.Bytes("D:\\GAMES\\ONLY.ZIP"), "aside");
  EXPECT_FALSE(files_.Exists("D:\\ASIDE\\ONLY.ZIP"));
}

TEST_F(MemoryFileSystemTest, FolderPlacesAreTheFolderThenThoseThatHoldIt) {
  files_.AddFolder("D:\\GAMES\\NEW");
  std::vector<FolderPlace> games = files_.FolderPlaces("D:\\GAMES");
  std::vector<FolderPlace> fresh = files_.FolderPlaces("d:\\games\\new\\");
  ASSERT_EQ(games.size(), 2u) << "GAMES, the root";
  ASSERT_EQ(fresh.size(), 3u);
  // Without its first place, the list for NEW must equal the one for GAMES, so places compare
  // equal however the folder was reached.
  EXPECT_EQ(std::vector<FolderPlace>(fresh.begin() + 1, fresh.end()), games);
  EXPECT_NE(fresh[0], games[0]);
  EXPECT_EQ(files_.FolderPlaces("D:\\ALSO\\"), games) << "a link is where it leads";
  EXPECT_TRUE(files_.FolderPlaces("D:\\NONE\\").empty());
}

TEST_F(MemoryFileSystemTest, NothingIsDeletedWithoutItsPendingNote) {
  // The fault is keyed by the name the fixture opened the log under, not by the file to be
  // deleted. The note comes before the deletion, so when it throws, ONLY.ZIP must still be there.
  files_.Fail(Call::kNotePending, "C:\\KILLED.FIL", 21, "No space left on device");
  EXPECT_THROW(Kill("D:\\GAMES\\ONLY.ZIP"), FileFailure);
  EXPECT_TRUE(files_.Exists("D:\\GAMES\\ONLY.ZIP"));
}

}  // namespace
}  // namespace zemp
