/*
 * Exercises moving a file whole, by rename and by copy, and the folder that keeps such files under
 * their DOS paths. A table pins the path mapping; the MoveWhole tests that follow check names,
 * facts and links, and the aside folder tests fill a folder through MoveIn and ask Newest what it
 * holds. The later tests break a copy on purpose, first through the afterBlock hook and then by
 * faults or interruptions set on single calls of a MemoryHost, and expect a source still in its
 * place and an empty aside folder. A pending stop signal outlives the test that raised it, so the
 * fixtures concerned clear it in TearDown.
 */
#include "deletion/move_aside.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>

#include "deletion/testing/move_whole_test.h"
#include "platform/host_io.h"
#include "platform/memory/memory_host.h"
#include "platform/stop_signal.h"
#include "platform/testing/scratch_host.h"

namespace zemp {
namespace {

TEST(AsidePlace, FollowsTheDosPath) {
  // In the fourth case the two leading ".." stop at the root of the drive and the later one takes
  // OLD away, which leaves D/GAMES/X.ZIP. "D:X.ZIP" has a drive but no separator and still starts
  // at D, not at "_". A path that ends in ".." names a folder, so it has no place, just like one
  // that ends in a separator.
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

TEST_P(MoveWholeTest, MovesTheFileWholeAndKeepsItsFacts) {
  std::string source = scratch_.Write("d/GAME12.ZIP", "contents");
  scratch_.SetMode("d/GAME12.ZIP", 0640);
  // An old time, so that a copy stamped with the present time would not pass for one that kept it.
  scratch_.SetModified("d/GAME12.ZIP", kLongAgo);
  // 0640 as the host keeps it: on Windows, which keeps the read-only bit
  // alone, 0666.
  const uint32_t mode = scratch_.FactsOf("d/GAME12.ZIP").mode;
  // The folder is made beforehand because MoveWhole makes none; MoveIn is the one that does.
  std::string target = scratch_.MakeFolder(To("aside")) + "/GAME12.ZIP";
  std::string placed;
  ASSERT_EQ(MoveWhole(host_, source, target, WhenTaken::kNumberedSibling, placed), 0);
  EXPECT_EQ(placed, target);
  EXPECT_FALSE(scratch_.Exists("d/GAME12.ZIP"));
  EXPECT_EQ(scratch_.Read(To("aside/GAME12.ZIP")), "contents");
  HostFacts facts = scratch_.FactsOf(To("aside/GAME12.ZIP"));
  EXPECT_EQ(facts.modified, kLongAgo);
  EXPECT_EQ(facts.mode, mode);
  EXPECT_EQ(scratch_.Names(To("aside")), std::vector<std::string>{"GAME12.ZIP"})
      << "a temporary file was left";
}

TEST_P(MoveWholeTest, NeverOverwritesATakenName) {
  // The plain name and .~1~ are both taken, so the first free sibling is .~2~. The contents
  // differ, so that any file written over would show.
  std::string target = scratch_.Write(To("aside/X.ZIP"), "first");
  scratch_.Write(To("aside/X.ZIP.~1~"), "second");
  std::string placed;
  std::string source = scratch_.Write("X.ZIP", "third");
  // The refused move must leave the source usable, as the numbered move below takes the same file.
  EXPECT_EQ(MoveWhole(host_, source, target, WhenTaken::kRefuse, placed), EEXIST);
  EXPECT_EQ(scratch_.Read("X.ZIP"), "third");

  ASSERT_EQ(MoveWhole(host_, source, target, WhenTaken::kNumberedSibling, placed), 0);
  EXPECT_EQ(placed, target + ".~2~");
  EXPECT_EQ(scratch_.Read(To("aside/X.ZIP")), "first");
  EXPECT_EQ(scratch_.Read(To("aside/X.ZIP.~1~")), "second");
  EXPECT_EQ(scratch_.Read(To("aside/X.ZIP.~2~")), "third");
  EXPECT_FALSE(scratch_.Exists("X.ZIP"));
}

TEST_P(MoveWholeTest, LeavesTheSourceWhenTheTargetFolderIsMissing) {
  std::string source = scratch_.Write("X.ZIP", "bytes");
  // Makes the place the target path starts from, so that the folder "missing" is what the ENOENT
  // is about.
  scratch_.MakeFolder(To(""));
  std::string placed;
  EXPECT_EQ(MoveWhole(host_, source, scratch_.HostPath(To("missing/X.ZIP")),
                      WhenTaken::kNumberedSibling, placed),
            ENOENT);
  EXPECT_EQ(scratch_.Read("X.ZIP"), "bytes");
}

TEST_P(MoveWholeTest, MovesALinkAsTheLinkOnOneFileSystemOnly) {
  if (!scratch_.CanLink()) GTEST_SKIP() << ScratchHost::kNoLinks;
  std::string kept = scratch_.Write("TARGET.ZIP", "bytes");
  scratch_.Link("LINK.ZIP", kept);
  std::string link = scratch_.HostPath("LINK.ZIP");
  std::string target = scratch_.MakeFolder(To("aside")) + "/LINK.ZIP";
  std::string placed;
  int error = MoveWhole(host_, link, target, WhenTaken::kNumberedSibling, placed);
  // A rename carries the link itself, while a copy would have to read through it. Across file
  // systems the move is therefore refused with EXDEV, and the file the link points to is untouched
  // either way.
  if (across()) {
    EXPECT_EQ(error, EXDEV);
    EXPECT_TRUE(scratch_.Exists("LINK.ZIP"));
    EXPECT_FALSE(scratch_.Exists(To("aside/LINK.ZIP")));
  } else {
    EXPECT_EQ(error, 0);
    EXPECT_EQ(scratch_.FactsOf(To("aside/LINK.ZIP")).kind, HostFacts::Kind::kLink);
    EXPECT_FALSE(scratch_.Exists("LINK.ZIP"));
  }
  EXPECT_EQ(scratch_.Read("TARGET.ZIP"), "bytes");
}

// Each face is paired with both values of the flag, so the tests above meet the rename as well as
// the copy; across() tells a test which one it has.
INSTANTIATE_TEST_SUITE_P(FileSystems, MoveWholeTest,
                         ::testing::Combine(::testing::ValuesIn(kBothFaces),
                                            ::testing::Values(false, true)),
                         WholeName);

// The aside folder on each face.
class AsideFolderTest : public ::testing::TestWithParam<Face> {
 protected:
  ScratchHost scratch_{GetParam()};
  // Refers into scratch_, so it must stay declared after it: members are initialised in the order
  // of their declaration.
  Host& host_ = scratch_.host();
};

INSTANTIATE_TEST_SUITE_P(Faces, AsideFolderTest, ::testing::ValuesIn(kBothFaces), FaceName);

TEST_P(AsideFolderTest, KeepsEveryCopyAndFindsTheNewest) {
  // The folder is given with a trailing slash on purpose: the paths expected below have a single
  // separator after "trash".
  AsideFolder aside(host_, scratch_.HostPath("trash/"));
  std::string reason;
  ASSERT_TRUE(aside.Prepare(reason)) << reason;
  // The place's folder D/GAMES does not exist yet. That counts as no copy, not as an error.
  EXPECT_EQ(aside.Newest("D:\\GAMES\\X.ZIP"), "");

  std::string placed;
  // MoveIn takes the source away, so each round writes it anew. The three rounds leave X.ZIP,
  // X.ZIP.~1~ and X.ZIP.~2~, oldest to newest.
  for (const char* bytes : {"old", "newer", "newest"}) {
    std::string source = scratch_.Write("library/games/X.ZIP", bytes);
    ASSERT_EQ(aside.MoveIn(source, "D:\\GAMES\\X.ZIP", placed), 0);
  }
  EXPECT_EQ(scratch_.Read("trash/D/GAMES/X.ZIP"), "old");
  EXPECT_EQ(scratch_.Read("trash/D/GAMES/X.ZIP.~2~"), "newest");
  EXPECT_EQ(aside.Newest("D:\\GAMES\\X.ZIP"), scratch_.HostPath("trash/D/GAMES/X.ZIP.~2~"));

  // Only numbered siblings count, and no folder is taken for a copy.
  scratch_.MakeFolder("trash/D/GAMES/X.ZIP.~7~");
  // Neither name is a numbered sibling: one has text after the closing "~", the other a leading
  // zero. If either were read as 9, it would win over the true newest copy, number 2.
  scratch_.Write("trash/D/GAMES/X.ZIP.~9~x", "");
  scratch_.Write("trash/D/GAMES/X.ZIP.~09~", "");
  EXPECT_EQ(aside.Newest("D:\\GAMES\\X.ZIP"), scratch_.HostPath("trash/D/GAMES/X.ZIP.~2~"));
  EXPECT_EQ(aside.Newest("D:\\GAMES\\"), "");
}

TEST_P(AsideFolderTest, KeepsTheHostNameInAnyLetterCaseAndNumbersAcrossThem) {
  // Prepare is not called here: MoveIn has to make "trash" itself along with D/GAMES.
  AsideFolder aside(host_, scratch_.HostPath("trash"));
  std::string placed;
  std::string source = scratch_.Write("library/games/notes.txt", "first");
  ASSERT_EQ(aside.MoveIn(source, "D:\\GAMES\\NOTES.TXT", placed), 0);
  EXPECT_EQ(placed, scratch_.HostPath("trash/D/GAMES/notes.txt"));
  source = scratch_.Write("library/games/NOTES.TXT", "second");
  ASSERT_EQ(aside.MoveIn(source, "D:\\GAMES\\NOTES.TXT", placed), 0);
  // On a host that tells letter cases apart, NOTES.TXT would be free beside notes.txt. It is
  // numbered all the same, since both stand for one DOS name and Newest needs the number to order
  // them.
  EXPECT_EQ(placed, scratch_.HostPath("trash/D/GAMES/NOTES.TXT.~1~"));
  source = scratch_.Write("library/games/Notes.Txt", "third");
  ASSERT_EQ(aside.MoveIn(source, "D:\\GAMES\\NOTES.TXT", placed), 0);
  EXPECT_EQ(placed, scratch_.HostPath("trash/D/GAMES/Notes.Txt.~2~"));
  // All three copies match in any letter case, and the highest number decides: none, 1, then 2.
  EXPECT_EQ(aside.Newest("D:\\GAMES\\notes.txt"), placed);
  EXPECT_EQ(OriginalName(placed), "Notes.Txt");
  EXPECT_EQ(OriginalName(scratch_.HostPath("trash/D/GAMES/notes.txt")), "notes.txt");
  // Just the last suffix is taken off, so a file that already bore a numbered name gets that name
  // back. ".~0~" stays, because the numbers start at 1.
  EXPECT_EQ(OriginalName("/t/X.~1~.~3~"), "X.~1~");
  EXPECT_EQ(OriginalName("/t/X.~0~"), "X.~0~");
}

TEST_P(AsideFolderTest, RefusesAFileInTheWayOfTheFolder) {
  scratch_.Write("trash", "a file");
  std::string reason;
  EXPECT_FALSE(AsideFolder(host_, scratch_.HostPath("trash")).Prepare(reason));
  // The system's text for ENOTDIR, which has to read the same on both faces.
  EXPECT_EQ(reason, "Not a directory");
}

// Something that happens to the source in the middle of a copy to another
// file system, or before it: the copy is given up, the source stays as it
// now is, and nothing is left beside the target. On each face.
struct GivenUpCase {
  const char* what;
  // Run once, after the first block; null when nothing happens during the copy.
  std::function<void(ScratchHost& scratch)> during;
  bool notAsShown;  // the source is not the file shown to begin with
  int error;
  // Compared with at most the first six bytes of BIG.ZIP, enough to reach the byte that a case
  // writes at offset 5.
  const char* kept;  // how the source begins afterwards
  // Why the host cannot make it happen; nullptr when it can.
  const char* (*unheld)(ScratchHost& scratch) = nullptr;
};
// gtest finds this overload by the type's namespace and prints the case by its words instead of
// its raw bytes.
void PrintTo(const GivenUpCase& c, std::ostream* out) { *out << c.what; }

// A file put in the place of one that is open: POSIX does it; Windows under
// Wine refuses (EACCES) while the file is open, as older Windows did.
const char* NoReplaceWhileOpen(ScratchHost& scratch) {
  // Tries the replacement on two files of its own, so the answer comes from what the host does and
  // not from which host it is.
  std::string held = scratch.Write("HELD.ZIP", "held");
  std::string other = scratch.Write("OTHER.ZIP", "other");
  std::unique_ptr<HostFile> file;
  int error = scratch.host().Open(held, OpenMode{}, file);
  if (error == 0) error = scratch.host().Replace(other, held);
  // Closed before the removals below: a host that will not replace an open file may not remove one
  // either.
  file.reset();
  scratch.Remove("HELD.ZIP");
  scratch.Remove("OTHER.ZIP");
  return error == 0 ? nullptr : "this host puts no file in the place of one that is open";
}

class CopyGivenUpTest : public ::testing::TestWithParam<std::tuple<Face, GivenUpCase>> {
 protected:
  void SetUp() override {
    // Within one file system the move would be a rename, which copies no blocks, and the case's
    // action would never run.
    if (!scratch_.MakeSecondDevice()) GTEST_SKIP() << "this host has no second file system";
  }
  // This runs after a skipped or failed body too. A signal left pending would make the next test's
  // copy end with kStoppedWhileCopied.
  void TearDown() override { ClearStopSignal(); }

  ScratchHost scratch_{std::get<0>(GetParam())};
};

TEST_P(CopyGivenUpTest, LeavesTheSourceAndNoCopy) {
  const GivenUpCase& c = std::get<1>(GetParam());
  if (const char* why = c.unheld ? c.unheld(scratch_) : nullptr) GTEST_SKIP() << why;
  // Three blocks and a bit, written long ago.
  std::string source = scratch_.Write("BIG.ZIP", std::string(3 * 1024 * 1024 + 5, 'o'));
  scratch_.SetModified("BIG.ZIP", kLongAgo);
  // Taken after SetModified, since the modification time is part of what is compared.
  FileIdentity shown = IdentityOf(scratch_.FactsOf("BIG.ZIP"));
  // One byte off is enough: the file has 3145733 bytes and the identity then says 3145734.
  if (c.notAsShown) ++shown.size;
  int blocks = 0;
  MoveChecks checks{&shown, [&] {
                      // Acting after the first block leaves more than two blocks to copy, so the
                      // change falls in the middle. The lambda refers to locals, which outlive the
                      // call of MoveWhole.
                      if (++blocks == 1 && c.during) c.during(scratch_);
                    }};
  std::string aside = std::string(ScratchHost::kSecondDevice) + "/aside";
  std::string target = scratch_.MakeFolder(aside) + "/BIG.ZIP";
  std::string placed;
  EXPECT_EQ(MoveWhole(scratch_.host(), source, target, WhenTaken::kNumberedSibling, placed, checks),
            c.error);
  EXPECT_EQ(scratch_.Read("BIG.ZIP").substr(0, 6), c.kept);
  EXPECT_EQ(scratch_.Names(aside), std::vector<std::string>{}) << "no copy or partial copy is left";
}

// The cases differ in what gives the change away. The "W" replaces the sixth byte and leaves the
// size as it was, so the times must tell; a change of mode shows in the change time alone. For the
// replaced file, the one held open is no longer the one the path names.
const GivenUpCase kGivenUp[] = {
    {"not the file shown", nullptr, true, kChangedWhileCopied, "oooooo"},
    {"a write into it", [](ScratchHost& scratch) { scratch.WriteInto("BIG.ZIP", 5, "W"); }, false,
     kChangedWhileCopied, "oooooW"},
    {"a new modification time",
     [](ScratchHost& scratch) { scratch.SetModified("BIG.ZIP", 770'000'000LL * 1'000'000'000); },
     false, kChangedWhileCopied, "oooooo"},
    // Read-only: the one change of mode that every host keeps.
    {"a change of mode", [](ScratchHost& scratch) { scratch.SetMode("BIG.ZIP", 0444); }, false,
     kChangedWhileCopied, "oooooo"},
    {"another file put in its place",
     [](ScratchHost& scratch) {
       std::string other = scratch.Write("OTHER.ZIP", "other");
       // A failed ASSERT here leaves this lambda only; the copy then goes on and the checks after
       // it fail as well.
       ASSERT_EQ(scratch.host().Replace(other, scratch.HostPath("BIG.ZIP")), 0);
     },
     false, kChangedWhileCopied, "other", NoReplaceWhileOpen},
    {"a stop signal", [](ScratchHost&) { NoteStopSignal(SIGTERM); }, false, kStoppedWhileCopied,
     "oooooo"},
};
// No name function is given, so gtest numbers the cases, and PrintTo supplies the words shown with
// a failure.
INSTANTIATE_TEST_SUITE_P(Happenings, CopyGivenUpTest,
                         ::testing::Combine(::testing::ValuesIn(kBothFaces),
                                            ::testing::ValuesIn(kGivenUp)));

// The memory face: the library on the tree's own device, the aside folder
// on a device of its own, so that MoveWhole copies.
class MoveAcrossOnMemoryTest : public testing::Test {
 protected:
  static constexpr char kSource[] = "/srv/files/BIG.ZIP";
  static constexpr char kTarget[] = "/mnt/other/aside/BIG.ZIP";

  // Static and free of the fixture's state, so that a test can build a second library that begins
  // exactly like host_.
  static std::unique_ptr<MemoryHost> NewLibrary() {
    auto host = std::make_unique<MemoryHost>();
    host->MakeDevice("/mnt/other");
    host->AddFolder("/mnt/other/aside");
    // Two full blocks and five bytes, so that the copy reads and writes more than once and ends on
    // a short block.
    host->AddFile(kSource, std::string(2 * 1024 * 1024 + 5, 'o'), kLongAgo);
    return host;
  }
  // The path of the partial copy that this process makes of kSource.
  std::string PartPath() const {
    // Known before the move starts, which lets a test set a fault on the partial copy while it
    // does not exist yet.
    return "/mnt/other/aside/.BIG.ZIP.zemp-" + std::to_string(host_.ProcessId()) + ".part";
  }

  std::unique_ptr<MemoryHost> library_ = NewLibrary();
  // Bound to what library_ owns, so library_ must be declared first.
  MemoryHost& host_ = *library_;
};

struct OwnerCase {
  const char* what;
  bool root;
  // What the copy must end with. Root can give the file to 12345 and so keeps 04755; another user
  // cannot, the copy belongs to kOwner, and 04755 becomes 0755, as a set-user-id program would
  // otherwise run as the wrong user.
  uint32_t owner, mode;  // of the copy
};
void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.what; }

class MoveAcrossOwnerTest : public MoveAcrossOnMemoryTest,
                            public testing::WithParamInterface<OwnerCase> {};

TEST_P(MoveAcrossOwnerTest, TheCopyKeepsTheFactsOrLosesTheSetIdBits) {
  const OwnerCase& c = GetParam();
  // Owner first, then mode: on POSIX systems a change of owner may clear the set-id bits.
  host_.SetOwner(kSource, 12345, 23456);
  host_.SetMode(kSource, 04755);
  host_.RunAsRoot(c.root);
  std::string placed;
  ASSERT_EQ(MoveWhole(host_, kSource, kTarget, WhenTaken::kRefuse, placed), 0) << c.what;
  EXPECT_EQ(placed, kTarget);
  EXPECT_FALSE(host_.Exists(kSource));
  std::optional<HostFacts> facts = host_.FactsOf(kTarget);
  ASSERT_TRUE(facts) << c.what;
  EXPECT_EQ(facts->owner, c.owner) << c.what;
  EXPECT_EQ(facts->mode, c.mode) << c.what;
  EXPECT_EQ(facts->modified, kLongAgo) << c.what;
  EXPECT_EQ(host_.Bytes(kTarget), std::string(2 * 1024 * 1024 + 5, 'o'));
  EXPECT_EQ(host_.Names("/mnt/other/aside"), std::vector<std::string>{"BIG.ZIP"});
}

INSTANTIATE_TEST_SUITE_P(
    Memory, MoveAcrossOwnerTest,
    testing::Values(OwnerCase{"as root", true, 12345, 04755},
                    OwnerCase{"as another user", false, MemoryHost::kOwner, 0755}),
    [](const auto& info) { return info.param.root ? "Root" : "User"; });

// A call of the copy that fails: the source stays whole where it was, and
// nothing is left beside the target.
struct CopyFaultCase {
  const char* what;
  MemoryHost::Call call;
  // Chooses the path the fault is set on: kSource when true, else PartPath().
  bool onSource;  // the source's call, not the partial copy's
  // Both the error the call fails with and the one MoveWhole must hand back unchanged.
  int error;
};
void PrintTo(const CopyFaultCase& c, std::ostream* out) { *out << c.what; }

class MoveAcrossFaultTest : public MoveAcrossOnMemoryTest,
                            public testing::WithParamInterface<CopyFaultCase> {};

TEST_P(MoveAcrossFaultTest, AFailedCallLeavesTheSourceAndNoCopy) {
  const CopyFaultCase& c = GetParam();
  host_.Fail(c.call, c.onSource ? kSource : PartPath(), c.error);
  std::string placed;
  EXPECT_EQ(MoveWhole(host_, kSource, kTarget, WhenTaken::kNumberedSibling, placed), c.error)
      << c.what;
  EXPECT_EQ(host_.Bytes(kSource), std::string(2 * 1024 * 1024 + 5, 'o')) << c.what;
  EXPECT_EQ(host_.Names("/mnt/other/aside"), std::vector<std::string>{}) << c.what;
}

using Call = MemoryHost::Call;
// A mode or time that cannot be set ends the move, whereas an owner that cannot be kept just costs
// the set-id bits. When removing the source fails, the copy already has its final name, so
// MoveWhole must take it away again to leave the folder empty.
INSTANTIATE_TEST_SUITE_P(
    Memory, MoveAcrossFaultTest,
    testing::Values(CopyFaultCase{"reading the source", Call::kRead, true, EIO},
                    CopyFaultCase{"making the copy", Call::kOpen, false, EACCES},
                    CopyFaultCase{"writing the copy", Call::kWrite, false, ENOSPC},
                    CopyFaultCase{"giving the copy its mode", Call::kSetMode, false, EPERM},
                    CopyFaultCase{"giving the copy its time", Call::kSetModified, false, EPERM},
                    CopyFaultCase{"flushing the copy", Call::kSync, false, EIO},
                    CopyFaultCase{"naming the copy", Call::kRename, false, EIO},
                    CopyFaultCase{"removing the source", Call::kRemove, true, EACCES}),
    [](const testing::TestParamInfo<CopyFaultCase>& info) {
      std::string name;
      // gtest takes letters, digits and underscores in a name, so the blanks are dropped: "reading
      // the source" becomes "readingthesource". The cast is needed because isalnum is undefined
      // for negative values.
      for (char c : std::string(info.param.what)) {
        if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
      }
      return name;
    });

// A stop signal that interrupts a call of the copy, before the copy takes
// its name: the copy is given up as for a stop between blocks.
struct CopyStopCase {
  const char* what;
  MemoryHost::Call call;
  bool onSource;
};
void PrintTo(const CopyStopCase& c, std::ostream* out) { *out << c.what; }

class MoveAcrossStopTest : public MoveAcrossOnMemoryTest,
                           public testing::WithParamInterface<CopyStopCase> {
 protected:
  void TearDown() override { ClearStopSignal(); }
};

TEST_P(MoveAcrossStopTest, AStopDuringACallOfTheCopyGivesItUp) {
  const CopyStopCase& c = GetParam();
  const std::string path = c.onSource ? kSource : PartPath();
  // The call's number, from a move on a host of its own.
  std::unique_ptr<MemoryHost> trial = NewLibrary();
  std::string placed;
  // The rehearsal must use the same paths and the same WhenTaken as the real move below, or its
  // calls would come in another order. It has a host of its own because the move takes the source
  // away.
  ASSERT_EQ(MoveWhole(*trial, kSource, kTarget, WhenTaken::kRefuse, placed), 0);
  std::vector<MemoryHost::CountedCall> calls = trial->countedCalls();
  // Finds the first such call, so for reading it is the first block that gets interrupted.
  // PartPath() comes from host_, which works here because both hosts give the same process number.
  auto call = std::find_if(calls.begin(), calls.end(), [&](const MemoryHost::CountedCall& made) {
    return made.call == c.call && made.path == path;
  });
  // Without this check a call that was not found would become a number past the last one, and
  // nothing would be interrupted.
  ASSERT_NE(call, calls.end()) << c.what;
  // BreakCall counts from 1 and the list from 0, so a call found at index 4 is number 5.
  host_.BreakCall(static_cast<uint64_t>(call - calls.begin()) + 1,
                  MemoryHost::Breakage::kInterrupted);
  EXPECT_EQ(MoveWhole(host_, kSource, kTarget, WhenTaken::kRefuse, placed), kStoppedWhileCopied)
      << c.what;
  EXPECT_EQ(host_.Bytes(kSource), std::string(2 * 1024 * 1024 + 5, 'o')) << c.what;
  EXPECT_EQ(host_.Names("/mnt/other/aside"), std::vector<std::string>{}) << c.what;
}

// The calls listed all come before the rename; once the copy has its name, a stop no longer gives
// it up.
INSTANTIATE_TEST_SUITE_P(
    Memory, MoveAcrossStopTest,
    testing::Values(CopyStopCase{"opening the source", MemoryHost::Call::kOpen, true},
                    CopyStopCase{"making the copy", MemoryHost::Call::kOpen, false},
                    CopyStopCase{"reading the source", MemoryHost::Call::kRead, true},
                    CopyStopCase{"writing the copy", MemoryHost::Call::kWrite, false},
                    CopyStopCase{"flushing the copy", MemoryHost::Call::kSync, false}),
    [](const testing::TestParamInfo<CopyStopCase>& info) {
      std::string name;
      for (char c : std::string(info.param.what)) {
        if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
      }
      return name;
    });

// Listed without the entries' types, as some file systems list them: the
// partial copies are still told from the folders and the other files.
TEST(AsideFolderOnMemory, RemovesOnlyThePartialCopiesOfRunsThatAreGone) {
  MemoryHost host;
  host.ListUnknownTypes(true);
  // 55 and 66 are not said to run, so they count as gone. 1000 is this host's own process number,
  // and its partial copy has to stay.
  host.SetProcessRuns(77, true);
  host.AddFile("/trash/D/GAMES/.X.ZIP.zemp-55.part", "partial");
  host.AddFile("/trash/.Y.ZIP.zemp-66.part", "partial");
  host.AddFile("/trash/D/.Z.ZIP.zemp-77.part", "being copied by a run that still runs");
  host.AddFile("/trash/D/.Z.ZIP.zemp-1000.part", "being copied by this run");
  // The folder and the link bear the name of a gone run's partial copy but are no plain files, so
  // they stay. The link leads to GAMES: a walk that followed it would come upon .X.ZIP's partial
  // copy by a second path.
  host.AddFolder("/trash/D/.W.ZIP.zemp-55.part");
  host.AddLink("/trash/D/.V.ZIP.zemp-55.part", "/trash/D/GAMES");
  std::vector<std::string> removed;
  AsideFolder(host, "/trash").RemoveStaleParts(removed);
  // The order of the walk is not part of the promise, so the paths are sorted before they are
  // compared.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"/trash/.Y.ZIP.zemp-66.part",
                                               "/trash/D/GAMES/.X.ZIP.zemp-55.part"}));
  EXPECT_EQ(host.Names("/trash/D"),
            (std::vector<std::string>{".V.ZIP.zemp-55.part", ".W.ZIP.zemp-55.part",
                                      ".Z.ZIP.zemp-1000.part", ".Z.ZIP.zemp-77.part", "GAMES"}));
}

}  // namespace
}  // namespace zemp
