/*
 * Builds small trees on a scratch host, then asks the DOS file services for them by DOS name and
 * checks the size, code, reason or host path that comes back. The suites are parameterized by host
 * face, and those on the shared fixture by the number of read-ahead threads too, so the same
 * expectations must hold with folders read ahead or on demand. The table-driven suites take one
 * row a run through TheCase(). Because a folder's names are read once and kept, a test lays out
 * its tree before the first lookup, and several tests end with a lookup that shows whether a
 * change reached that cache.
 */
#include "dos/dos_file_system.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "dos/testing/dos_file_system_fixture.h"
#include "platform/host_io.h"
#include "platform/memory/memory_host.h"
#include "platform/stop_signal.h"
#include "platform/testing/scratch_host.h"
#include "text/dos_path.h"
#include "text/stop.h"

namespace zemp {
namespace {

// The services over each face of the seam (file_system_faces_test.cc builds
// the same tree from DOS paths on both), with folders read ahead by threads
// or not. What needs a POSIX kernel (FIFOs, the descriptors kept, a read
// that fails) is in dos_file_system_posix_test.cc.

using EntryKindTest = DosFileSystemCaseTest<FindCase>;

// The skip comes before the tree is made: Unheld gives the reason why this host cannot hold the
// name, or null when it can.
TEST_P(EntryKindTest, AttributeZeroFindsRegularFilesOnly) {
  const FindCase& c = TheCase();
  if (const char* why = Unheld(c.name)) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(MakeEntriesOfEveryKind());
  EXPECT_EQ(FoundSizeOf(c.name), c.sizeOrCode) << c.name;
}

// A result of zero or more is the size found, and a negative one is the DOS error code negated, so
// an empty file (0) stays apart from a failure. A name missing from a folder that exists gives 2,
// a missing folder on the way gives 3, and a drive that is not mapped gives 15. Hidden entries,
// folders and a dangling link answer 2, just as a missing name does.
const FindCase kEntryKinds[] = {
    {"D:\\PLAIN.TXT", 5},
    {"D:\\EMPTY.TXT", 0},
    {"D:\\LINK.TXT", 5},
    {"D:\\.HIDDEN", -2},
    {"D:\\SUB", -2},
    {"D:\\.HIDDENDIR", -2},
    {"D:\\DANGLING", -2},
    {"D:\\SUB\\", -2},
    {"D:\\SUB\\..", -2},
    {"D:\\NONE.TXT", -2},
    {"D:\\NONE\\PLAIN.TXT", -3},
    {"", -2},
    {"E:\\PLAIN.TXT", -15},
};
INSTANTIATE_TEST_SUITE_P(Threads, EntryKindTest, OnEachFace(kEntryKinds));
// FileExists answers for one exact name: it refuses a wildcard even though a file matching it is
// there, which FindFirst would report.
TEST_P(DosFileSystemTest, AZeroByteEndsTheNameAndFileExistsTakesRegularFilesOnly) {
  ASSERT_NO_FATAL_FAILURE(MakeEntriesOfEveryKind());
  // The length is given because a view made from the bare literal would stop at the zero byte: 12
  // characters of name, the zero and XYZ make 16.
  EXPECT_EQ(FoundSizeOf(std::string_view("D:\\PLAIN.TXT\0XYZ", 16)), 5)
      << "a zero byte ends the name";

  EXPECT_TRUE(files().FileExists("d:\\plain.txt"));
  EXPECT_TRUE(files().FileExists("D:\\EMPTY.TXT"));
  EXPECT_FALSE(files().FileExists("D:\\SUB"));
  EXPECT_FALSE(files().FileExists("D:\\NONE.TXT"));
  EXPECT_FALSE(files().FileExists("D:\\PLAIN.*"));
  EXPECT_FALSE(files().FileExists(""));
}

using WildcardTest = DosFileSystemCaseTest<FindCase>;

// The names' order is that of their upper-case form, then of their bytes.
TEST_P(WildcardTest, WildcardsReportTheFirstFileInNameOrder) {
  // The sizes run from 1 to 5 without a repeat, so the size found tells which file was picked.
  tmp_.Write("w/a-long-name.txt", "1");  // first in order, but no short name
  tmp_.MakeFolder("w/A0.TXT");           // a folder is never found
  tmp_.Write("w/B.TXT", "22");           // before a.txt in byte order
  tmp_.Write("w/a.txt", "333");
  tmp_.Write("w/readme", "4444");
  tmp_.Write("w/c1.txt", "55555");
  if (tmp_.CanLink()) tmp_.Link("w/c0.txt", "nowhere");  // matches, but is no file
  const FindCase& c = TheCase();
  EXPECT_EQ(FoundSizeOf(c.name), c.sizeOrCode) << c.name;
}

const FindCase kWildcards[] = {
    {"D:\\W\\*.TXT", 3},       {"D:\\W\\a*.*", 3},      {"D:\\W\\*", 4},
    {"D:\\W\\?.TXT", 3},       {"D:\\W\\c?.TXT", 5},    {"D:\\W\\B*.*", 2},
    {"D:\\W\\*.ZIP", -18},     {"D:\\W\\A-LONG*.*", -18},
    {"D:\\?\\*.*", -3},  // a wildcard before the last component
};
INSTANTIATE_TEST_SUITE_P(Threads, WildcardTest, OnEachFace(kWildcards));

// The text is the date as month-day-year, the form FoundDate gives.
struct DateCase {
  int year, month, day;
  const char* text;
};
// GoogleTest finds PrintTo through the namespace of its argument and uses it to show the case in
// messages, so it has to stay in the same namespace as the type.
void PrintTo(const DateCase& c, std::ostream* out) { *out << c.year << "-" << c.month << "-" << c.day; }

using FoundDateTest = DosFileSystemCaseTest<DateCase>;

// The day is set through mktime, which reads its fields as local time, so the expected text holds
// in whatever time zone the test runs. Noon keeps the moment away from the change of day.
TEST_P(FoundDateTest, FoundDateIsTheLocalModificationDayWithinTheDosRange) {
  const DateCase& c = TheCase();
  tmp_.Write("dated.txt", "x");
  struct tm noon = {};
  // struct tm counts years from 1900 and months from 0, so 5 March 1994 becomes 94, 2 and 5.
  noon.tm_year = c.year - 1900;
  noon.tm_mon = c.month - 1;
  noon.tm_mday = c.day;
  noon.tm_hour = 12;
  // A negative value lets mktime work out whether daylight saving time applies on that day; 0
  // would claim that it does not.
  noon.tm_isdst = -1;
  // SetModified takes nanoseconds. The widening to 64 bits comes before the multiplication, and
  // even the year 2110, about 4.4 billion seconds, still fits.
  tmp_.SetModified("dated.txt", static_cast<int64_t>(mktime(&noon)) * 1'000'000'000);
  FindBuffer buffer;
  ASSERT_EQ(files().FindFirst(buffer, "D:DATED.TXT", 0), 0);
  EXPECT_EQ(FoundDate(buffer), c.text) << c.year;
}

// A DOS date holds the years 1980 to 2107. A day outside them is reported as the nearest end of
// the range, not wrapped round: 1975 gives the first day of 1980, and 2110 the last day of 2107.
const DateCase kDates[] = {
    {1994, 3, 5, "03-05-1994"},
    {1975, 6, 1, "01-01-1980"},
    {2110, 6, 1, "12-31-2107"},
};
INSTANTIATE_TEST_SUITE_P(Threads, FoundDateTest, OnEachFace(kDates));

// The size is 5 GiB and 7 bytes, 5,368,709,127. Cut to 32 bits it would read 1,073,741,831, a
// believable size, so the test compares the whole number.
TEST_P(DosFileSystemTest, SizesPast4GiBStayWhole) {
  constexpr int64_t kSize = (int64_t{5} << 30) + 7;
  std::string big = tmp_.Write("big.dat", "");
  // Neither way writes gigabytes: the memory face is simply told the size, and elsewhere the file
  // is lengthened by Truncate.
  if (tmp_.memory() != nullptr) {
    tmp_.memory()->SetSize(big, kSize);
  } else {
    std::unique_ptr<HostFile> file;
    ASSERT_EQ(host().Open(big, OpenMode{.write = true}, file), 0);
    ASSERT_EQ(file->Truncate(kSize), 0);  // sparse
  }
  EXPECT_EQ(FoundSizeOf("D:\\BIG.DAT"), kSize);
}

// The cases run in order on one tree, and later ones rely on earlier ones: plain.txt must survive
// the wildcard to be deleted by its own name, after which the same name gives 2.
TEST_P(DosFileSystemTest, KillFileDeletesExactlyOneFileOrRefuses) {
  tmp_.Write("plain.txt", "x");
  tmp_.Write("readonly.txt", "x");
  // No write bit is set for anyone. POSIX asks for write permission on the folder, not on the
  // file, before a deletion, so the refusal with 5 has to come from the services' own check.
  tmp_.SetMode("readonly.txt", 0440);
  if (tmp_.memory() != nullptr) tmp_.memory()->RunAsRoot(true);  // as the POSIX run may be
  tmp_.MakeFolder("sub");
  tmp_.Write("target.txt", "x");
  if (tmp_.CanLink()) {
    tmp_.Link("link.txt", "target.txt");
    tmp_.Link("sublink", "sub");
  }
  struct KillCase {
    const char* name;
    uint16_t code;
    const char* gone;  // the entry that must be gone afterwards, if any
  };
  // A link to a folder is refused like the folder itself, while a link to a file is deleted as an
  // entry of its own: LINK.TXT goes and target.txt stays.
  const KillCase cases[] = {
      {"D:\\PLAIN.*", 2, nullptr},       // never a wildcard
      {"D:\\READONLY.TXT", 5, nullptr},  // even when run as root
      {"D:\\SUB", 5, nullptr},           {"D:\\SUB\\", 5, nullptr},
      {"D:\\SUBLINK", 5, nullptr},       {"", 2, nullptr},
      {"E:\\PLAIN.TXT", 15, nullptr},    {"D:\\NONE\\PLAIN.TXT", 3, nullptr},
      {"d:\\plain.txt", 0, "plain.txt"}, {"D:\\PLAIN.TXT", 2, nullptr},
      {"D:\\LINK.TXT", 0, "link.txt"},
  };
  for (const KillCase& c : cases) {
    if (Unheld(c.name)) continue;
    EXPECT_EQ(Kill(c.name), c.code) << c.name;
    if (c.gone) {
      EXPECT_FALSE(tmp_.Exists(c.gone)) << c.name;
    }
  }
  // What the refusals and the deleted link must have left behind, checked on the host itself and
  // not through the services' cache.
  for (const char* kept : {"readonly.txt", "sub", "sublink", "target.txt"}) {
    if (Unheld(kept)) continue;
    EXPECT_TRUE(tmp_.Exists(kept)) << kept;
  }
  EXPECT_EQ(FoundSizeOf("D:\\PLAIN.TXT"), -2) << "the deletion reached the cache";
}

// The file is removed behind the services' back, so their cache still holds the name. KillFile has
// to turn the host's answer into 2 instead of trusting what it remembers.
TEST_P(DosFileSystemTest, KillFileOfAFileThatVanishedGives2) {
  tmp_.Write("gone.txt", "x");
  ASSERT_EQ(FoundSizeOf("D:\\GONE.TXT"), 1);
  FindBuffer buffer;
  ASSERT_EQ(files().FindFirst(buffer, "D:\\GONE.TXT", 0), 0);
  tmp_.Remove("gone.txt");
  EXPECT_EQ(files().KillFile("D:\\GONE.TXT", buffer.identity, log_), 2);
}

// One row for each way a file can go while its name is still known to the services.
struct GoneCase {
  const char* what;
  bool vanished;  // else the program deleted it
};
void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.what; }

using GoneFileTest = DosFileSystemCaseTest<GoneCase>;

// Game.zip comes first in byte order, so GAME.ZIP finds it; game.zip, which
// differs only in letter case, must never be taken for it once it is gone,
// whether the program deleted it or found it vanished.
TEST_P(GoneFileTest, AFileGoneLeavesItsNameToNoOtherFile) {
  // A host that ignores letter case cannot hold Game.zip and game.zip side by side.
  if (!tmp_.HoldsCaseTwins()) GTEST_SKIP() << ScratchHost::kNoCaseTwins;
  const bool vanished = TheCase().vanished;
  ScratchHost& tmp = tmp_;
  tmp.Write("Game.zip", "1111");
  tmp.Write("game.zip", "22");
  std::unique_ptr<FileSystem> files = NewDosFileSystem(host(), drives_, tmp.path());
  FindBuffer buffer;
  ASSERT_EQ(files->FindFirst(buffer, "D:\\GAME.ZIP", 0), 0);
  ASSERT_EQ(FoundSize(buffer), 4);
  if (vanished) tmp.Remove("Game.zip");
  // Kept apart from the buffer, which the later FindFirst calls receive again, so that each
  // KillFile is given the identity of the file first shown.
  FileIdentity shown = buffer.identity;
  // The first kill gives 0 when it deletes the file itself and 2 when the file had already
  // vanished. From then on both rows must behave alike: GAME.ZIP and Game.Zip give 2, and game.zip
  // keeps its 2 bytes.
  EXPECT_EQ(files->KillFile("D:\\GAME.ZIP", shown, log_), vanished ? 2 : 0) << vanished;
  EXPECT_EQ(files->KillFile("D:\\GAME.ZIP", shown, log_), 2) << vanished;
  EXPECT_EQ(files->KillFile("D:\\Game.Zip", shown, log_), 2) << vanished;
  EXPECT_EQ(files->FindFirst(buffer, "D:\\GAME.ZIP", 0), 2) << vanished;
  EXPECT_EQ(tmp.Read("game.zip"), "22") << vanished;
  ASSERT_EQ(files->FindFirst(buffer, "D:\\game.zip", 0), 0) << "spelt exactly, it is found";
  EXPECT_EQ(FoundSize(buffer), 2);
}

const GoneCase kGone[] = {{"deleted", false}, {"vanished", true}};
INSTANTIATE_TEST_SUITE_P(Threads, GoneFileTest, OnEachFace(kGone));

// On POSIX, root may open a file for writing whatever its mode bits say, so the refusal cannot be
// left to the host. The unchanged content shows that the attempt did not cut or extend the log.
TEST_P(DosFileSystemTest, AReadOnlyKillLogIsRefusedWhoeverRunsTheProgram) {
  tmp_.Write("KILLED.FIL", "OLD\r\n");
  tmp_.SetMode("KILLED.FIL", 0400);
  if (tmp_.memory() != nullptr) tmp_.memory()->RunAsRoot(true);  // as the POSIX run may be
  std::string reason;
  EXPECT_EQ(files().OpenAppendFile("D:\\KILLED.FIL", reason), nullptr);
  EXPECT_EQ(reason, "Permission denied");
  EXPECT_EQ(tmp_.Read("KILLED.FIL"), "OLD\r\n");
}

// Passing the open log to the kill lets it recognize its own log under another letter case. The
// log stays usable after the refusal, and both lines can be read back before it is closed.
TEST_P(DosFileSystemTest, TheOpenKillLogIsNeverDeleted) {
  std::string reason;
  std::unique_ptr<AppendFile> log = files().OpenAppendFile("D:\\KILLED.FIL", reason);
  ASSERT_NE(log, nullptr) << reason;
  log->WriteLine("D:\\A.ZIP");
  EXPECT_EQ(Kill("D:\\killed.fil", log.get()), 5);
  log->WriteLine("D:\\B.ZIP");
  EXPECT_EQ(tmp_.Read("KILLED.FIL"), "D:\\A.ZIP\r\nD:\\B.ZIP\r\n");
  log.reset();
  EXPECT_EQ(Kill("D:\\KILLED.FIL"), 0) << "once closed, it is a file like any other";
}

// Each file opened here is a temporary that closes at the end of its statement, so the checks that
// follow see what opening alone did, with no line written.
TEST_P(DosFileSystemTest, AppendFileCreatedTakesTheNameAsWrittenAndIsCutWhenOpened) {
  std::string reason;
  ASSERT_NE(files().OpenAppendFile("D:\\Kill.Log", reason), nullptr) << reason;
  EXPECT_TRUE(tmp_.Exists("Kill.Log"));
  EXPECT_TRUE(files().FileExists("D:\\KILL.LOG")) << "the new file is in the cache";

  // The byte 0x1A is the DOS end-of-file mark. Text after it would hide lines appended later from
  // a DOS reader, so opening cuts the file at the mark and leaves the 3 bytes of OLD.
  tmp_.Write("KEPT.FIL",
             "OLD\x1A"
             "TAIL");
  ASSERT_NE(files().OpenAppendFile("D:\\KEPT.FIL", reason), nullptr) << reason;
  EXPECT_EQ(tmp_.Read("KEPT.FIL"), "OLD") << "the stale tail goes before the first line";

  EXPECT_EQ(files().OpenAppendFile("D:\\NONE\\KILLED.FIL", reason), nullptr);
  EXPECT_EQ(reason, "No such file or directory");
}

// An entry that exists comes back in the host's spelling. One that does not, such as NEW.LOG,
// keeps the spelling asked for, inside the folder found. A missing folder, an unmapped drive or an
// empty name gives an empty path.
struct HostPathCase {
  const char* name;
  const char* hostPath;  // inside drive D:'s folder; nullptr: none
};
void PrintTo(const HostPathCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

using HostPathTest = DosFileSystemCaseTest<HostPathCase>;

TEST_P(HostPathTest, HostPathOfFindsTheFolderAndTheEntryWhateverTheirCase) {
  tmp_.Write("Logs/Killed.Fil");
  const HostPathCase& c = TheCase();
  EXPECT_EQ(files().HostPathOf(c.name), c.hostPath ? tmp_.HostPath(c.hostPath) : "") << c.name;
}

const HostPathCase kHostPaths[] = {
    {"D:\\LOGS\\KILLED.FIL", "Logs/Killed.Fil"},
    {"d:/logs/NEW.LOG", "Logs/NEW.LOG"},
    {"D:\\NONE\\KILLED.FIL", nullptr},
    {"E:\\KILLED.FIL", nullptr},
    {"", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Threads, HostPathTest, OnEachFace(kHostPaths));

struct DrivesCase {
  const char* name;
  const char* drives;
};
void PrintTo(const DrivesCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

// Takes a face but no thread count, and makes its own scratch host, because each test here needs
// its own layout of drives.
class DrivesOfTest : public testing::TestWithParam<std::tuple<Face, DrivesCase>> {};

// DrivesOf gives the named drive first, then the other drives whose folders hold the place where
// the path lands. In the cases, the surplus ".." steps stop at the root of D:, so LINK is still
// found there and leads to E:, giving DE. Y: gives YX, its own letter first. A missing folder or
// an unmapped drive leaves just the letter written.
TEST_P(DrivesOfTest, FollowWhereAPathReallyLands) {
  // D: and E: are neighbours; LINK in D: leads into E:; X: and Y: share a
  // folder; C: is the host root.
  ScratchHost tmp(std::get<0>(GetParam()));
  const DrivesCase& c = std::get<1>(GetParam());
  if (std::string_view(c.name).find("LINK") != std::string_view::npos && !tmp.CanLink()) {
    GTEST_SKIP() << ScratchHost::kNoLinks;
  }
  tmp.Write("d/A/X.ZIP");
  tmp.Write("e/X.ZIP");
  tmp.Write("x/X.ZIP");
  if (tmp.CanLink()) tmp.Link("d/LINK", "../e");
  DriveMap drives;
  drives.Map('D', tmp.HostPath("d"));
  drives.Map('E', tmp.HostPath("e"));
  drives.Map('X', tmp.HostPath("x"));
  // The trailing slash makes the two texts differ, so X: and Y: can be matched only by the folder
  // they lead to.
  drives.Map('Y', tmp.HostPath("x/"));
  std::unique_ptr<FileSystem> files = NewDosFileSystem(tmp.host(), drives, tmp.path());
  EXPECT_EQ(files->DrivesOf(c.name), c.drives) << c.name;
}

INSTANTIATE_TEST_SUITE_P(DrivesOf, DrivesOfTest,
                         testing::Combine(testing::ValuesIn(kBothFaces), testing::Values(DrivesCase{"D:\\A\\X.ZIP", "D"},
                                         DrivesCase{"d:\\LINK\\X.ZIP", "DE"},
                                         DrivesCase{"D:\\A\\..\\..\\..\\LINK\\X.ZIP", "DE"},
                                         DrivesCase{"X:\\X.ZIP", "XY"},
                                         DrivesCase{"Y:X.ZIP", "YX"},
                                         DrivesCase{"D:\\NONE\\X.ZIP", "D"},
                                         DrivesCase{"Q:\\X.ZIP", "Q"},
                                         DrivesCase{"", ""})));

class DrivesOfOnFaceTest : public testing::TestWithParam<Face> {};
INSTANTIATE_TEST_SUITE_P(Faces, DrivesOfOnFaceTest, testing::ValuesIn(kBothFaces), FaceName);

// The working folder is the root of D:, so ".." has nowhere to go and the name means d/e/X.ZIP,
// with 5 bytes. Climbing on the host instead would reach e/X.ZIP, with 8.
TEST_P(DrivesOfOnFaceTest, DotDotInABareNameStopsAtTheWorkingDrivesRoot) {
  ScratchHost tmp(GetParam());
  tmp.Write("d/e/X.ZIP", "in D:");
  tmp.Write("e/X.ZIP", "E:'s own");
  DriveMap drives;
  drives.Map('D', tmp.HostPath("d"));
  drives.Map('E', tmp.HostPath("e"));
  std::unique_ptr<FileSystem> files = NewDosFileSystem(tmp.host(), drives, tmp.HostPath("d"));
  FindBuffer buffer;
  ASSERT_EQ(files->FindFirst(buffer, "..\\e\\X.ZIP", 0), 0);
  EXPECT_EQ(FoundSize(buffer), 5) << "the file of D:, not E:'s";
  EXPECT_EQ(files->DrivesOf("..\\e\\X.ZIP"), "D");
}

// Holding works one way: a file in the inner folder belongs to both drives, with the one named
// first, but a file beside that folder belongs to D: alone.
TEST_P(DrivesOfOnFaceTest, AFolderInsideAnotherDrivesFolderIsThatDrivesToo) {
  // E:'s folder lies inside D:'s.
  ScratchHost tmp(GetParam());
  tmp.Write("d/inner/X.ZIP");
  tmp.Write("d/X.ZIP");
  DriveMap drives;
  drives.Map('D', tmp.HostPath("d"));
  drives.Map('E', tmp.HostPath("d/inner"));
  std::unique_ptr<FileSystem> files = NewDosFileSystem(tmp.host(), drives, tmp.path());
  EXPECT_EQ(files->DrivesOf("E:\\X.ZIP"), "ED");
  EXPECT_EQ(files->DrivesOf("D:\\INNER\\X.ZIP"), "DE");
  EXPECT_EQ(files->DrivesOf("D:\\X.ZIP"), "D");
}

// C: is not mapped below, so it keeps the place the drive map gives it by itself.
TEST_P(DrivesOfOnFaceTest, TheHostRootOwnsOnlyWhatNoOtherDriveOwns) {
  // C:, the host root, holds every folder but owns only what no other drive
  // owns. On Windows the host root is the root of the working folder's
  // drive, which need not hold the scratch folder (under Wine it is Z:,
  // and the scratch folder lies on C:).
  ScratchHost tmp(GetParam());
  tmp.Write("d/X.ZIP");
  tmp.Write("X.ZIP");
  HostFacts scratch, fromRoot;
  // The path from its first slash on: unchanged on POSIX, and without the drive letter on Windows.
  // Comparing the identities of both paths then shows whether the host root really leads to the
  // scratch folder.
  const std::string rooted = tmp.path().substr(tmp.path().find('/'));
  if (tmp.host().Facts(tmp.path(), Links::kFollow, scratch) != 0 ||
      tmp.host().Facts(rooted, Links::kFollow, fromRoot) != 0 ||
      IdentityOf(scratch) != IdentityOf(fromRoot)) {
    GTEST_SKIP() << "the host root does not hold the scratch folder here";
  }
  DriveMap drives;
  drives.Map('D', tmp.HostPath("d"));
  std::unique_ptr<FileSystem> files = NewDosFileSystem(tmp.host(), drives, tmp.path());
  EXPECT_EQ(files->DrivesOf("C:" + rooted + "/d/X.ZIP"), "CD");
  EXPECT_EQ(files->DrivesOf("C:" + rooted + "/X.ZIP"), "C");
}

// The line comes back without its CR and LF.
TEST_P(DosFileSystemTest, OpenTextFileReadsOrGivesTheReason) {
  tmp_.Write("Index/fidx.def", "ONE\r\nTWO");
  std::string reason;
  std::unique_ptr<TextFile> file =
      files().OpenTextFile("D:\\INDEX\\FIDX.DEF", ShareMode::kDenyNone, reason);
  ASSERT_NE(file, nullptr) << reason;
  std::string line;
  file->ReadLine(line);
  EXPECT_EQ(line, "ONE");
}

struct RefusedCase {
  const char* name;
  const char* reason;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

using RefusedTextFileTest = DosFileSystemCaseTest<RefusedCase>;

TEST_P(RefusedTextFileTest, OpenTextFileGivesTheReasonWhenRefused) {
  tmp_.Write("Index/fidx.def", "ONE\r\nTWO");
  const RefusedCase& c = TheCase();
  std::string reason;
  EXPECT_EQ(files().OpenTextFile(c.name, ShareMode::kCompatibility, reason), nullptr) << c.name;
  EXPECT_EQ(reason, c.reason) << c.name;
}

// The reasons are texts meant for the user, and an unmapped drive has one of its own. Naming a
// folder is told apart from naming nothing.
const RefusedCase kRefusedTextFiles[] = {
    {"D:\\INDEX\\NONE.DEF", "No such file or directory"},
    {"D:\\INDEX", "Is a directory"},
    {"E:FIDX.DEF", "Invalid drive"},
    {"", "No such file or directory"},
};
INSTANTIATE_TEST_SUITE_P(Threads, RefusedTextFileTest, OnEachFace(kRefusedTextFiles));

// Runs the tests of the plain fixture, those further down included, on each face with no
// read-ahead threads and with three.
INSTANTIATE_TEST_SUITE_P(Threads, DosFileSystemTest,
                         testing::Combine(testing::ValuesIn(kBothFaces), testing::Values(0u, 3u)));

TEST_P(DosFileSystemTest, KillFileWithAnAsideFolderMovesAfterTheSameChecks) {
  tmp_.Write("games/Game12.zip", "bytes");
  tmp_.Write("games/readonly.zip", "x");
  tmp_.SetMode("games/readonly.zip", 0400);
  if (tmp_.memory() != nullptr) tmp_.memory()->RunAsRoot(true);  // as the POSIX run may be
  tmp_.MakeFolder("games/sub");
  // Replaces the fixture's services, so that files() and Kill use the aside folder from here on.
  files_ = NewDosFileSystem(host(), drives_, tmp_.path(),
                            AsideFolder(host(), tmp_.HostPath("trash")), threads());
  EXPECT_EQ(Kill("D:\\GAMES\\READONLY.ZIP"), 5);
  EXPECT_EQ(Kill("D:\\GAMES\\SUB"), 5);
  EXPECT_EQ(Kill("D:\\GAMES\\*.ZIP"), 2);
  FindBuffer buffer;
  ASSERT_EQ(files().FindFirst(buffer, "D:\\GAMES\\GAME12.ZIP", 0), 0);
  // The new content is as long as the old, 5 bytes, so the size alone could not reveal the change.
  // The kill with the old identity must be refused, and the one after it, without that identity,
  // goes through.
  tmp_.Write("games/Game12.zip", "other");
  EXPECT_EQ(files().KillFile("D:\\GAMES\\GAME12.ZIP", buffer.identity, log_),
            dos_error::kNotAsShown);
  EXPECT_EQ(Kill("D:\\GAMES\\GAME12.ZIP"), 0);
  EXPECT_EQ(tmp_.Read("trash/D/GAMES/Game12.zip"), "other")
      << "in the DOS path's folder, under its host name";
  EXPECT_FALSE(tmp_.Exists("games/Game12.zip"));
  EXPECT_TRUE(tmp_.Exists("games/readonly.zip"));
  EXPECT_TRUE(tmp_.Exists("games/sub"));
  // The refused kills before it must have left no line in the log.
  EXPECT_EQ(log_.lines, std::vector<std::string>{"D:\\GAMES\\GAME12.ZIP"});
  EXPECT_EQ(FoundSizeOf("D:\\GAMES\\GAME12.ZIP"), -2) << "the move reached the cache";
}

// A move to another file system that is given up midway deletes nothing
// and logs nothing: a write into the file, or a stop signal.
TEST_P(DosFileSystemTest, KillFileAcrossFileSystemsGivesUpAChangedOrStoppedCopy) {
  if (!tmp_.MakeSecondDevice()) GTEST_SKIP() << "this host has no second file system";
  const std::string trash = ScratchHost::kSecondDevice;
  tmp_.Write("games/BIG.ZIP", std::string(2 * 1024 * 1024 + 1, 'o'));
  // Dated 760,000,000 seconds after the start of 1970, early in 1994. The write during the copy
  // replaces one byte and leaves the size alone, so an old date makes the change of time plain.
  tmp_.SetModified("games/BIG.ZIP", 760'000'000LL * 1'000'000'000);
  AsideFolder aside(host(), tmp_.HostPath(trash));
  bool stop = false;
  // Set before the services are built, since they take the aside folder by value. The callback
  // reads stop by reference, so one watcher serves both halves: first it writes into the file
  // being copied, then it notes a stop signal.
  aside.WatchCopies([&] {
    if (stop) {
      NoteStopSignal(SIGTERM);
      return;
    }
    tmp_.WriteInto("games/BIG.ZIP", 0, "W");
  });
  files_ = NewDosFileSystem(host(), drives_, tmp_.path(), aside, threads());
  EXPECT_EQ(Kill("D:\\GAMES\\BIG.ZIP"), dos_error::kNotAsShown);
  EXPECT_EQ(tmp_.Read("games/BIG.ZIP").substr(0, 2), "Wo") << "the write is kept";

  stop = true;
  EXPECT_THROW(Kill("D:\\GAMES\\BIG.ZIP"), StopSignalled);
  // The noted signal is state of the process, not of this test, and would otherwise stop later
  // work that looks for it.
  ClearStopSignal();
  EXPECT_TRUE(tmp_.Exists("games/BIG.ZIP"));
  EXPECT_TRUE(log_.lines.empty());
  // One clearing for each of the two kills given up.
  EXPECT_EQ(log_.cleared, 2) << "no pending note stays";
  EXPECT_EQ(tmp_.Names(trash + "/D/GAMES"), std::vector<std::string>{})
      << "no copy or partial copy is left";
}

// The expected value holds the outcome, the place of the first difference and the reason why no
// comparison was possible.
struct ComparisonCase {
  const char* other;
  ContentComparison expected;
};
void PrintTo(const ComparisonCase& c, std::ostream* out) { *out << '"' << c.other << '"'; }

using ComparisonTest = DosFileSystemCaseTest<ComparisonCase>;

TEST_P(ComparisonTest, CompareFilesFindsBothFilesWhateverTheirCase) {
  tmp_.Write("a/GAME.ZIP", "same");
  tmp_.Write("b/game.zip", "same");
  tmp_.Write("c/GAME.ZIP", "sane");
  const auto& [other, expected] = TheCase();
  EXPECT_EQ(files().CompareFiles("D:\\A\\GAME.ZIP", other, {}), expected) << other;
}

// Places count from 1: "same" and "sane" part at their third byte, so the result is 3.
const ComparisonCase kComparisons[] = {
    {"D:\\B\\GAME.ZIP", {ContentComparison::kSame, 0, ""}},
    {"D:\\C\\GAME.ZIP", {ContentComparison::kDiffer, 3, ""}},
    {"D:\\D\\GAME.ZIP", {ContentComparison::kCannotCompare, 0, "No such file or directory"}},
    {"E:\\GAME.ZIP", {ContentComparison::kCannotCompare, 0, "Invalid drive"}},
};
INSTANTIATE_TEST_SUITE_P(Threads, ComparisonTest, OnEachFace(kComparisons));

using FolderSpellingTest = DosFileSystemCaseTest<const char*>;

// Letter case, slashes, a trailing separator, a link, a second drive and ".." must all end in the
// same text, so that callers can tell one folder from another by comparing strings.
TEST_P(FolderSpellingTest, CanonicalFolderIsOneTextForEverySpelling) {
  const char* spelling = TheCase();
  if (const char* why = Unheld(spelling)) GTEST_SKIP() << why;
  std::string master = MakeMasterFolder();
  EXPECT_EQ(files().CanonicalFolder(spelling), master) << spelling;
}

INSTANTIATE_TEST_SUITE_P(Threads, FolderSpellingTest,
                         testing::Combine(testing::ValuesIn(kBothFaces), testing::Values(0u, 3u),
                                          testing::Values("D:\\MASTER\\", "d:/master", "D:\\LINK\\",
                                                          "E:\\", "E:", "D:\\MASTER\\SUB\\..\\")));

// The host's spelling, Sub, is returned for SUB. An empty text stands for a folder that does not
// exist as well as for an unmapped drive.
TEST_P(DosFileSystemTest, CanonicalFolderOfASubFolderIsItsOwnAndOfNoFolderEmpty) {
  std::string master = MakeMasterFolder();
  EXPECT_EQ(files().CanonicalFolder("D:\\MASTER\\SUB"), master + "/Sub");
  EXPECT_EQ(files().CanonicalFolder("D:\\NONE\\"), "");
  EXPECT_EQ(files().CanonicalFolder("F:\\"), "");
}

// The two refusals come first and must leave the copy where it is, since the third call restores
// that same copy. TAKEN.ZIP counts as taken by taken.zip although the case differs, and a missing
// folder is reported, not created.
TEST_P(DosFileSystemTest, RestoreFileNeverTakesAPlaceThatIsTaken) {
  std::string copy = tmp_.Write("trash/D/GAMES/X.ZIP", "old");
  tmp_.MakeFolder("games");
  tmp_.Write("games/taken.zip", "new");
  std::string reason;
  using Outcome = FileSystem::RestoreOutcome;
  EXPECT_EQ(files().RestoreFile("D:\\GAMES\\TAKEN.ZIP", copy, reason), Outcome::kPlaceTaken);
  EXPECT_EQ(files().RestoreFile("D:\\NONE\\X.ZIP", copy, reason), Outcome::kFailed);
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_EQ(files().RestoreFile("D:\\GAMES\\X.ZIP", copy, reason), Outcome::kRestored) << reason;
  EXPECT_EQ(tmp_.Read("games/X.ZIP"), "old");
  EXPECT_EQ(tmp_.Read("games/taken.zip"), "new");
  // Restoring moves the copy back, so nothing stays behind in the trash.
  EXPECT_FALSE(tmp_.Exists("trash/D/GAMES/X.ZIP"));
  FindBuffer buffer;
  EXPECT_EQ(files().FindFirst(buffer, "D:\\GAMES\\X.ZIP", 0), 0) << "the cache knows it";
}

}  // namespace
}  // namespace zemp
