/*
 * Checks that the in-memory file system finds entries by any spelling, fails the calls it is told
 * to fail, and leaves the tree as it should be afterwards. Each test gets a new tree and an open
 * kill log from the fixture, whose helpers run FindFirst and KillFile in the order the program
 * does. Faults are set before the call they concern, and the tree is then read through Bytes and
 * Exists, which no fault touches.
 */
#include "dos/testing/memory_file_system.h"

#include <gtest/gtest.h>

#include "text/dos_path.h"
#include "text/stop.h"
#include "text/text.h"

namespace zemp {
namespace {

using Call = MemoryFileSystem::Call;

// The rules both faces keep are tested on both (file_system_faces_test.cc);
// here are the memory face's own calls. Drive D: holds GAMES with two files,
// a read-only one, a folder, links to a file, a folder and nowhere; the
// working folder is C:\WORK.
class MemoryFileSystemTest : public testing::Test {
 protected:
  MemoryFileSystemTest() : files_("C:\\WORK") {
    // Two names differ only in case and stand side by side. Their sizes, 5 and 3 bytes, tell which
    // of them a call found.
    files_.AddFile("D:\\GAMES\\GAME12.ZIP", "12345", DosDateWord(1993, 6, 14));
    files_.AddFile("D:\\GAMES\\game12.zip", "123");
    files_.AddFile("D:\\GAMES\\Doom.zip", "1234");
    files_.AddFile("D:\\GAMES\\ONLY.ZIP", "1");
    files_.AddFile("D:\\GAMES\\LOCKED.ZIP", "1");
    files_.SetReadOnly("D:\\GAMES\\LOCKED.ZIP");
    files_.AddFolder("D:\\GAMES\\OLD.ZIP");
    files_.AddLink("D:\\GAMES\\LINK.ZIP", "D:\\GAMES\\DOOM.ZIP");
    files_.AddLink("D:\\ALSO", "D:\\GAMES");
    files_.AddLink("D:\\GAMES\\GONE.ZIP", "D:\\NOWHERE");
    files_.AddFile("C:\\WORK\\HERE.TXT", "12");
    std::string reason;
    log_ = files_.OpenAppendFile("C:\\KILLED.FIL", reason);
  }

  // Deletes the file as the answer does, once FindFirst has shown it.
  uint16_t Kill(std::string_view name) {
    FindBuffer shown;
    // After a failed search the buffer is made new, so KillFile gets an empty identity and not a
    // half-filled one.
    if (files_.FindFirst(shown, name, 0) != 0) shown = FindBuffer();
    return files_.KillFile(name, shown.identity, *log_);
  }

  // The size FindFirst reports, or minus its DOS code.
  int64_t FoundSizeOf(std::string_view name) {
    FindBuffer buffer;
    uint16_t code = files_.FindFirst(buffer, name, 0);
    // A failed search has a code above 0, so its result is below zero and cannot pass for a size:
    // code 21 gives -21.
    return code == 0 ? buffer.size : -int64_t{code};
  }

  // Declared before the log, so that the log is destroyed first, while the file system it came
  // from still exists.
  MemoryFileSystem files_;
  std::unique_ptr<AppendFile> log_;
};

// The face's walk and the normalised path take "." and ".." by one rule, so
// that a folder protected by its DOS path and the file the face finds can
// never part, whatever the spelling.
TEST_F(MemoryFileSystemTest, LandsWhereTheNormalisedPathSays) {
  // A ".." at the root stays at the root. In the last spelling the first two do nothing, the next
  // two climb from OLD.ZIP back to the root, and GAMES is entered again.
  for (const char* spelling :
       {"D:\\..\\GAMES\\ONLY.ZIP", "D:/GAMES//./ONLY.ZIP", "D:\\GAMES\\OLD.ZIP\\..\\ONLY.ZIP",
        "d:\\..\\..\\games\\OLD.ZIP\\..\\..\\GAMES\\only.zip"}) {
    // The normalised path is compared in upper case, while the host path must come out exactly as
    // the entry was written.
    EXPECT_EQ(UpperCased(NormalisedDosPath(spelling)), "D/GAMES/ONLY.ZIP") << spelling;
    EXPECT_EQ(files_.HostPathOf(spelling), "/D/GAMES/ONLY.ZIP") << spelling;
  }
}

TEST_F(MemoryFileSystemTest, FindFirstReportsTheDate) {
  FindBuffer buffer;
  ASSERT_EQ(files_.FindFirst(buffer, "D:\\GAMES\\GAME12.ZIP", 0), 0);
  EXPECT_EQ(FoundDate(buffer), "06-14-1993");
  // 5 << 30 is 5368709120, more than 32 bits hold, so a size cut short on the way would show.
  files_.SetSize("D:\\GAMES\\GAME12.ZIP", int64_t{5} << 30);
  EXPECT_EQ(FoundSizeOf("D:\\GAMES\\GAME12.ZIP"), int64_t{5} << 30);
}

TEST_F(MemoryFileSystemTest, EveryCallFailsOnDemandForItsNameAlone) {
  const std::string name = "D:\\GAMES\\GAME12.ZIP";
  files_.Fail(Call::kFileExists, name);
  files_.Fail(Call::kFindFirst, name, 21);
  files_.Fail(Call::kKillFile, name, 5);
  files_.Fail(Call::kOpenTextFile, name, 5, "Permission denied");
  files_.Fail(Call::kOpenAppendFile, name, 5, "Read-only file system");
  EXPECT_FALSE(files_.FileExists(name));
  // The same path in lower case is another name to Fail, which compares the text as passed.
  EXPECT_TRUE(files_.FileExists("d:\\games\\game12.zip")) << "another name is not failed";
  EXPECT_EQ(FoundSizeOf(name), -21);
  // FindFirst fails here as well, but Kill goes on to KillFile, whose own code 5 comes back.
  EXPECT_EQ(Kill(name), 5);
  std::string reason;
  EXPECT_FALSE(files_.OpenTextFile(name, ShareMode::kCompatibility, reason));
  EXPECT_EQ(reason, "Permission denied");
  EXPECT_FALSE(files_.OpenAppendFile(name, reason));
  EXPECT_EQ(reason, "Read-only file system");
  EXPECT_EQ(files_.Bytes(name), "12345");
}

TEST_F(MemoryFileSystemTest, ReadsAndWritesFailWithTheirMessage) {
  // The fault goes by the name the file is opened under, although the entry is written Doom.zip.
  files_.Fail(Call::kRead, "D:\\GAMES\\DOOM.ZIP", 21, "Input/output error");
  files_.Fail(Call::kWrite, "D:\\W.FIL", 21, "No space left on device");
  files_.Fail(Call::kFlush, "D:\\F.FIL", 21, "Input/output error");
  std::string reason;
  auto text = files_.OpenTextFile("D:\\GAMES\\DOOM.ZIP", ShareMode::kDenyNone, reason);
  ASSERT_TRUE(text) << reason;
  // The inner catch checks the words and throws again, so that EXPECT_THROW can check the type.
  // The opening succeeded; only the read breaks.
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
  // An outright write failure puts no byte into the file, unlike a short one.
  EXPECT_EQ(files_.Bytes("D:\\W.FIL"), "");
  auto unflushed = files_.OpenAppendFile("D:\\F.FIL", reason);
  EXPECT_THROW(unflushed->WriteLine("X"), UnloggedDeletion);
  // The failed writes and flushes are not service calls, so the opening is still the last one
  // listed.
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
  // "12345" and "12399" part at the fourth byte, so the position is counted from 1.
  EXPECT_EQ(differ.firstDifference, 4);
  EXPECT_EQ(files_.CompareFiles("D:\\GAMES\\GAME12.ZIP", "D:\\NONE.ZIP", {}).outcome,
            ContentComparison::kCannotCompare);

  // The link ALSO is followed to its target; a folder that does not exist gives an empty text.
  EXPECT_EQ(files_.CanonicalFolder("d:\\also"), "/D/GAMES");
  EXPECT_EQ(files_.CanonicalFolder("D:\\NONE\\"), "");

  std::string reason;
  files_.AddFile("D:\\ASIDE\\ONLY.ZIP", "aside");
  // The copy is named by its host path, the place by a DOS path. The place counts as taken though
  // only.zip and ONLY.ZIP differ in case.
  EXPECT_EQ(files_.RestoreFile("D:\\GAMES\\only.zip", files_.HostOf("D:\\ASIDE\\ONLY.ZIP"), reason),
            FileSystem::RestoreOutcome::kPlaceTaken);
  files_.Remove("D:\\GAMES\\ONLY.ZIP");
  EXPECT_EQ(files_.RestoreFile("D:\\GAMES\\ONLY.ZIP", files_.HostOf("D:\\ASIDE\\ONLY.ZIP"), reason),
            FileSystem::RestoreOutcome::kRestored);
  EXPECT_EQ(files_.Bytes("D:\\GAMES\\ONLY.ZIP"), "aside");
  // The copy is gone from its old place: putting back moves the file.
  EXPECT_FALSE(files_.Exists("D:\\ASIDE\\ONLY.ZIP"));
}

TEST_F(MemoryFileSystemTest, NothingIsDeletedWithoutItsPendingNote) {
  // Set for the log's name as the fixture opened it, not for the name of the note or of the file
  // to be deleted.
  files_.Fail(Call::kNotePending, "C:\\KILLED.FIL", 21, "No space left on device");
  EXPECT_THROW(Kill("D:\\GAMES\\ONLY.ZIP"), FileFailure);
  EXPECT_TRUE(files_.Exists("D:\\GAMES\\ONLY.ZIP"));
}

}  // namespace
}  // namespace zemp
