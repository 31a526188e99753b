/*
 * Checks the in-memory host against the answers and error numbers a POSIX system would give. A
 * shared fixture builds one small tree with the uncounted builder calls; each test then opens,
 * renames, locks or lists through the seam and looks at the result with the inspection calls. Path
 * walking, opening, renaming and breakage run as tables of cases over that fixture, a fresh one
 * for each case. The fault tests rely on call order, since a call is chosen by its place in the
 * count. The noted stop signal is not part of the host, so the tests that raise one clear it
 * again.
 */
#include "platform/memory/memory_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/stop_signal.h"

namespace zemp {
namespace {

using Breakage = MemoryHost::Breakage;
using Call = MemoryHost::Call;

OpenMode Reading() { return OpenMode{}; }
OpenMode Writing() { return OpenMode{.write = true}; }
// Creating without `exclusive` also opens a file that is already there and leaves its bytes alone,
// which is why WriteFile empties the file itself.
OpenMode Creating() { return OpenMode{.write = true, .create = true}; }

// The whole of an open file from its position on, or "error N".
std::string ReadRest(HostFile& file) {
  std::string bytes;
  // Smaller than the fixture's five-byte texts on purpose of the loop: "files" comes as 4 bytes,
  // then 1, then 0, so the file's position has to carry over between reads.
  char buffer[4];
  for (;;) {
    size_t got = 0;
    if (int error = file.Read(buffer, sizeof buffer, got)) return "error " + std::to_string(error);
    // A read that succeeds with no bytes is the end of the file; a short read is not, and the loop
    // goes on after one.
    if (got == 0) return bytes;
    bytes.append(buffer, got);
  }
}

// Writes `bytes` to a new or emptied file at `path`; the error, or 0.
int WriteFile(Host& host, const std::string& path, std::string_view bytes) {
  std::unique_ptr<HostFile> file;
  if (int error = host.Open(path, Creating(), file)) return error;
  // Without this a shorter text written over a longer one would leave the old tail behind.
  if (int error = file->Truncate(0)) return error;
  size_t written = 0;
  return file->Write(bytes, written);
}

// A library under /srv/files with links of each kind: relative and
// absolute, to folders and files, in a loop and to nowhere.
class MemoryHostTest : public testing::Test {
 protected:
  // Targets are stored as text, so order does not matter and a link may be added before what it
  // names, as /loop/A is. TO_DOOM passes two links: its own target starts from /other and climbs
  // to /srv/files, then ALSO leads on to GAMES.
  MemoryHostTest() {
    host_.AddFile("/srv/files/GAMES/GAME12.ZIP", "12345");
    host_.AddFile("/srv/files/GAMES/DOOM.ZIP", "1234");
    host_.AddFile("/srv/files/ONLY.TXT", "files");
    host_.AddFile("/other/ONLY.TXT", "other");
    host_.AddLink("/srv/files/ALSO", "GAMES");
    host_.AddLink("/other/TO_GAMES", "/srv/files/GAMES");
    host_.AddLink("/other/TO_DOOM", "../srv/files/ALSO/DOOM.ZIP");
    host_.AddLink("/srv/files/GONE", "NOWHERE.ZIP");
    host_.AddLink("/loop/A", "B");
    host_.AddLink("/loop/B", "A");
    // /chain/L1 leads through n links to /chain/END.
    host_.AddFile("/chain/END", "end");
    host_.AddLink("/chain/L8", "END");
    // Makes L7 lead to L8, down to L0 leading to L1. Counting the link itself, L8 is one link away
    // from END, L1 is eight and L0 nine, so L1 and L0 stand on either side of the limit.
    for (int n = 7; n >= 0; --n) {
      host_.AddLink("/chain/L" + std::to_string(n), "L" + std::to_string(n + 1));
    }
  }

  // Built anew for every test and every table case, so changes to the tree, faults and the call
  // count do not carry over.
  MemoryHost host_;
};

struct WalkCase {
  const char* path;
  int error;
  const char* real;  // RealPath's answer when `error` is 0
};

// A path is walked one component at a time, as POSIX walks it: ".." after
// a link climbs from where the link led, not from the link's own folder.
class MemoryHostWalkTest : public MemoryHostTest, public testing::WithParamInterface<WalkCase> {};

TEST_P(MemoryHostWalkTest, ResolvesAsPosixDoes) {
  const WalkCase& walk = GetParam();
  // Only the relative case, "GAMES/../ALSO/GAME12.ZIP", depends on this; the absolute paths start
  // from the root whatever the working folder is.
  host_.SetWorkingFolder("/srv/files");
  std::string real;
  ASSERT_EQ(host_.RealPath(walk.path, real), walk.error) << walk.path;
  if (walk.error == 0) {
    EXPECT_EQ(real, walk.real) << walk.path;
  }
}

// /other/TO_GAMES/../ONLY.TXT is the telling case: the link leads to /srv/files/GAMES, so ".."
// gives /srv/files. Cancelling the ".." as text would give /other/ONLY.TXT, which exists too, so a
// wrong walk shows as a wrong name rather than an error. ".." at the root stays there, and a
// trailing slash demands a folder, hence ENOTDIR for "/srv/files/ONLY.TXT/".
INSTANTIATE_TEST_SUITE_P(
    Paths, MemoryHostWalkTest,
    testing::Values(WalkCase{"/srv/files/GAMES/GAME12.ZIP", 0, "/srv/files/GAMES/GAME12.ZIP"},
                    WalkCase{"/../srv/./files//GAMES/", 0, "/srv/files/GAMES"},
                    WalkCase{"/srv/files/ALSO/DOOM.ZIP", 0, "/srv/files/GAMES/DOOM.ZIP"},
                    WalkCase{"/other/TO_GAMES/../ONLY.TXT", 0, "/srv/files/ONLY.TXT"},
                    WalkCase{"/other/TO_DOOM", 0, "/srv/files/GAMES/DOOM.ZIP"},
                    WalkCase{"GAMES/../ALSO/GAME12.ZIP", 0, "/srv/files/GAMES/GAME12.ZIP"},
                    WalkCase{"/", 0, "/"},
                    WalkCase{"/chain/L1", 0, "/chain/END"},   // eight links
                    WalkCase{"/chain/L0", ELOOP, ""},         // nine
                    WalkCase{"/loop/A", ELOOP, ""},
                    WalkCase{"/srv/files/GONE", ENOENT, ""},
                    WalkCase{"/nowhere/ONLY.TXT", ENOENT, ""},
                    WalkCase{"/srv/files/ONLY.TXT/x", ENOTDIR, ""},
                    WalkCase{"/srv/files/ONLY.TXT/", ENOTDIR, ""},
                    WalkCase{"", ENOENT, ""}));

struct OpenCase {
  const char* name;
  const char* path;
  OpenMode mode;
  int error;
};

class MemoryHostOpenTest : public MemoryHostTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(MemoryHostOpenTest, GivesThePosixError) {
  const OpenCase& open = GetParam();
  host_.AddFile("/srv/files/READONLY.TXT", "ro");
  // Takes away the owner's write bit, the one that decides here because the host does not run as
  // root unless told to.
  host_.SetMode("/srv/files/READONLY.TXT", 0444);
  std::unique_ptr<HostFile> file;
  EXPECT_EQ(host_.Open(open.path, open.mode, file), open.error);
  // The pointer must be filled exactly when the call gives 0, so that a caller may test either
  // one.
  EXPECT_EQ(file != nullptr, open.error == 0);
}

// The two GONE cases differ by `exclusive` alone: with it the link itself counts as an existing
// entry and gives EEXIST, without it the link is followed and its missing target is created.
// Creating makes the last component only, so a missing folder on the way is still ENOENT.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryHostOpenTest,
    testing::Values(
        OpenCase{"Missing", "/srv/files/NEW.TXT", Writing(), ENOENT},
        OpenCase{"LinkNotFollowed", "/srv/files/ALSO", OpenMode{.followLink = false}, ELOOP},
        OpenCase{"ExclusiveOnFile", "/srv/files/ONLY.TXT",
                 OpenMode{.write = true, .create = true, .exclusive = true}, EEXIST},
        OpenCase{"ExclusiveOnLinkToNowhere", "/srv/files/GONE",
                 OpenMode{.write = true, .create = true, .exclusive = true}, EEXIST},
        OpenCase{"FolderForWriting", "/srv/files/GAMES", Writing(), EISDIR},
        OpenCase{"ReadOnlyForWriting", "/srv/files/READONLY.TXT", Writing(), EACCES},
        OpenCase{"ReadOnlyForReading", "/srv/files/READONLY.TXT", Reading(), 0},
        OpenCase{"CreatedThroughLinkToNowhere", "/srv/files/GONE", Creating(), 0},
        OpenCase{"InMissingFolder", "/srv/files/NEW/A.TXT", Creating(), ENOENT}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the ReadOnlyForWriting case: the same mode and the same open, but root passes
// over the permission bits.
TEST_F(MemoryHostTest, OpensAReadOnlyFileForWritingAsRoot) {
  host_.SetMode("/srv/files/ONLY.TXT", 0444);
  host_.RunAsRoot(true);
  std::unique_ptr<HostFile> file;
  EXPECT_EQ(host_.Open("/srv/files/ONLY.TXT", Writing(), file), 0);
}

TEST_F(MemoryHostTest, CreatesTheFileALinkToNowhereNames) {
  ASSERT_EQ(WriteFile(host_, "/srv/files/GONE", "made"), 0);
  EXPECT_EQ(host_.Bytes("/srv/files/NOWHERE.ZIP"), "made");
  std::string target;
  // Reading the link afterwards shows that it still stands, and that the new file did not take its
  // place under the name GONE.
  EXPECT_EQ(host_.ReadLink("/srv/files/GONE", target), 0);
  EXPECT_EQ(target, "NOWHERE.ZIP");
}

// A file whose name goes stays readable through what was opened on it,
// and the name is free for a new file of another identity.
TEST_F(MemoryHostTest, KeepsAnOpenFileWhoseNameIsRemoved) {
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(host_.Open("/srv/files/ONLY.TXT", Reading(), file), 0);
  HostFacts before;
  // The identity is taken through the open file before the name goes; afterwards the path has
  // nothing to ask.
  ASSERT_EQ(file->Facts(before), 0);
  ASSERT_EQ(host_.Remove("/srv/files/ONLY.TXT"), 0);
  EXPECT_FALSE(host_.Exists("/srv/files/ONLY.TXT"));
  EXPECT_EQ(ReadRest(*file), "files");
  ASSERT_EQ(WriteFile(host_, "/srv/files/ONLY.TXT", "files"), 0);
  // Path and bytes are the same as before, so the inode is what tells the new file from the
  // removed one.
  EXPECT_NE(host_.FactsOf("/srv/files/ONLY.TXT")->inode, before.inode);
}

// Each change moves the times it moves on POSIX, from a clock that only
// grows: the content both, the mode, owner and modification time the
// change time only.
TEST_F(MemoryHostTest, MovesTheTimesEachChangeMoves) {
  const std::string path = "/srv/files/ONLY.TXT";
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(host_.Open(path, Writing(), file), 0);
  struct Change {
    const char* name;
    std::function<int()> make;
    bool movesModified;
  };
  size_t written = 0;
  // The order matters to the bytes checked at the end: the write turns "files" into "xiles" and
  // the truncation cuts that to "xil". SetOwner gives the owner the file already has, which needs
  // no root and must still move the changed time.
  Change changes[] = {
      {"Write", [&] { return file->Write("x", written); }, true},
      {"Truncate", [&] { return file->Truncate(3); }, true},
      {"SetMode", [&] { return file->SetMode(0600); }, false},
      {"SetOwner", [&] { return file->SetOwner(MemoryHost::kOwner, MemoryHost::kGroup); }, false},
  };
  for (const Change& change : changes) {
    HostFacts before = *host_.FactsOf(path);
    ASSERT_EQ(change.make(), 0) << change.name;
    HostFacts after = *host_.FactsOf(path);
    // Strictly greater, so the clock has to advance for each change, however quickly one follows
    // another.
    EXPECT_GT(after.changed, before.changed) << change.name;
    if (change.movesModified) {
      EXPECT_GT(after.modified, before.modified) << change.name;
    } else {
      EXPECT_EQ(after.modified, before.modified) << change.name;
    }
  }
  // Kept out of the loop because it sets the modification time to a given value, which fits
  // neither the \"moves\" nor the \"stays\" check.
  ASSERT_EQ(file->SetModified(MemoryHost::kDefaultModified + 7), 0);
  EXPECT_EQ(host_.FactsOf(path)->modified, MemoryHost::kDefaultModified + 7);
  EXPECT_EQ(host_.Bytes(path), "xil");
  EXPECT_EQ(host_.FactsOf(path)->mode, 0600u);
}

TEST_F(MemoryHostTest, WritesFromThePositionOrAtTheEnd) {
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(host_.Open("/srv/files/ONLY.TXT", Writing(), file), 0);
  size_t written = 0;
  ASSERT_EQ(file->Write("FI", written), 0);
  // Reads and writes share one position: after the two bytes of "FI" it stands at 2, so the rest
  // is "les".
  EXPECT_EQ(ReadRest(*file), "les");
  std::unique_ptr<HostFile> log;
  // A new open starts at position 0, so "!" lands after "FIles" only because of `append`;
  // otherwise it would replace the "F".
  ASSERT_EQ(host_.Open("/srv/files/ONLY.TXT", OpenMode{.write = true, .append = true}, log), 0);
  ASSERT_EQ(log->Write("!", written), 0);
  EXPECT_EQ(host_.Bytes("/srv/files/ONLY.TXT"), "FIles!");
  std::unique_ptr<HostFile> reader;
  ASSERT_EQ(host_.Open("/srv/files/ONLY.TXT", Reading(), reader), 0);
  EXPECT_EQ(reader->Write("x", written), EBADF);
}

TEST_F(MemoryHostTest, ListsInNameOrderWithExactOrUnknownTypes) {
  std::unique_ptr<HostFolder> folder;
  ASSERT_EQ(host_.OpenFolder("/srv/files", folder), 0);
  // Lists through the same open folder each time, so the second call also shows that List starts
  // again from the first name and that the unknown-types setting reaches a folder already open.
  auto listing = [&] {
    std::string seen;
    EXPECT_EQ(folder->List([&](std::string_view name, ListedType type) {
      seen += std::string(name) + ":" + std::to_string(static_cast<int>(type)) + " ";
    }), 0);
    return seen;
  };
  EXPECT_EQ(listing(), "ALSO:2 GAMES:1 GONE:2 ONLY.TXT:0 ");
  host_.ListUnknownTypes(true);
  EXPECT_EQ(listing(), "ALSO:4 GAMES:4 GONE:4 ONLY.TXT:4 ");
  HostFacts facts;
  // What a caller does when the type is unknown: following ALSO gives the folder it leads to, not
  // following gives the link itself. GONE can be listed, yet following it gives ENOENT.
  ASSERT_EQ(folder->FactsOf("ALSO", Links::kFollow, facts), 0);
  EXPECT_EQ(facts.kind, HostFacts::Kind::kFolder);
  ASSERT_EQ(folder->FactsOf("ALSO", Links::kDoNotFollow, facts), 0);
  EXPECT_EQ(facts.kind, HostFacts::Kind::kLink);
  EXPECT_EQ(folder->FactsOf("GONE", Links::kFollow, facts), ENOENT);
}

// Files and folders draw on one limit: a file and a folder fill the two places, the next open
// fails, and closing the folder frees a place for another file. The refused open must not count,
// so two are open at the end.
TEST_F(MemoryHostTest, RefusesOpeningPastTheOpenLimit) {
  host_.SetOpenLimit(2);
  EXPECT_EQ(host_.RaiseOpenLimit(), 2u);
  std::unique_ptr<HostFile> one, two, three;
  std::unique_ptr<HostFolder> folder;
  ASSERT_EQ(host_.Open("/srv/files/ONLY.TXT", Reading(), one), 0);
  ASSERT_EQ(host_.OpenFolder("/srv", folder), 0);
  EXPECT_EQ(host_.Open("/srv/files/ONLY.TXT", Reading(), two), EMFILE);
  folder.reset();
  EXPECT_EQ(host_.Open("/srv/files/ONLY.TXT", Reading(), three), 0);
  EXPECT_EQ(host_.OpenCount(), 2u);
}

struct RenameCase {
  const char* name;
  const char* from;
  const char* to;
  int error;
};

// /dev2 is another device, /bound a bind mount of /srv/files/GAMES.
class MemoryHostRenameTest : public MemoryHostTest,
                             public testing::WithParamInterface<RenameCase> {};

TEST_P(MemoryHostRenameTest, GivesThePosixError) {
  const RenameCase& rename = GetParam();
  host_.MakeDevice("/dev2");
  host_.BindMount("/srv/files/GAMES", "/bound");
  // Noted before the rename, since the checks below compare with what stood there: after an error
  // both names must be as they were, and after success the old one is gone and the new one
  // present.
  bool fromWas = host_.Exists(rename.from), toWas = host_.Exists(rename.to);
  EXPECT_EQ(host_.Rename(rename.from, rename.to), rename.error);
  EXPECT_EQ(host_.Exists(rename.from), fromWas && rename.error != 0);
  EXPECT_EQ(host_.Exists(rename.to), toWas || rename.error == 0);
}

// NeverReplaces departs from plain POSIX rename, which would replace the file. IntoABindMount
// gives EXDEV although both folders are on the root device, because the mounts differ.
// LinkMovedNotItsTarget can be checked by Exists, which does not follow a link in the last
// component.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryHostRenameTest,
    testing::Values(
        RenameCase{"Moved", "/srv/files/ONLY.TXT", "/srv/files/GAMES/ONLY.TXT", 0},
        RenameCase{"LinkMovedNotItsTarget", "/srv/files/ALSO", "/srv/ALSO", 0},
        RenameCase{"NeverReplaces", "/srv/files/ONLY.TXT", "/other/ONLY.TXT", EEXIST},
        RenameCase{"Missing", "/srv/files/NONE", "/srv/NONE", ENOENT},
        RenameCase{"ToAnotherDevice", "/srv/files/ONLY.TXT", "/dev2/ONLY.TXT", EXDEV},
        RenameCase{"IntoABindMount", "/srv/files/ONLY.TXT", "/bound/ONLY.TXT", EXDEV},
        RenameCase{"IntoItself", "/srv/files", "/srv/files/GAMES/files", EINVAL},
        RenameCase{"AMountPoint", "/bound", "/bound2", EBUSY}),
    [](const auto& info) { return std::string(info.param.name); });

// A bind mount shows its source's folder: one device and inode, one set of
// entries, while ".." of the point is the point's own parent.
TEST_F(MemoryHostTest, BindMountShowsItsSourceFolder) {
  // The first device made, so it gets the number after the root's, 2; the device check and the
  // "0:2" mount texts below rest on that.
  host_.MakeDevice("/mnt/disk");
  host_.AddFile("/mnt/disk/library/A.ZIP", "a");
  host_.BindMount("/mnt/disk/library", "/srv/files/GAMES/disk");
  // GAMES already holds the mount point "disk" by now, so the disk's files are reached through two
  // mounts, as /bound/games/disk/A.ZIP.
  host_.BindMount("/srv/files/GAMES", "/bound/games");
  HostFacts source, point;
  ASSERT_EQ(host_.Facts("/srv/files/GAMES", Links::kFollow, source), 0);
  ASSERT_EQ(host_.Facts("/bound/games", Links::kFollow, point), 0);
  EXPECT_EQ(point.device, source.device);
  EXPECT_EQ(point.inode, source.inode);
  ASSERT_EQ(WriteFile(host_, "/bound/games/NEW.ZIP", "new"), 0);
  EXPECT_EQ(host_.Bytes("/srv/files/GAMES/NEW.ZIP"), "new");
  EXPECT_EQ(host_.Bytes("/bound/games/disk/A.ZIP"), "a");
  std::string real;
  // Climbing from /bound/games gives /bound, not /srv/files; then games and disk go down again,
  // and the last ".." leaves disk for /bound/games. The answer names the points walked through,
  // never the sources.
  ASSERT_EQ(host_.RealPath("/bound/games/../games/disk/..", real), 0);
  EXPECT_EQ(real, "/bound/games");
  EXPECT_EQ(host_.FactsOf("/bound/games/disk/A.ZIP")->device, MemoryHost::kRootDevice + 1);

  std::vector<HostMount> mounts = host_.Mounts();
  ASSERT_EQ(mounts.size(), 4u);
  auto text = [](const HostMount& mount) {
    return mount.device + " " + mount.root + " " + mount.point;
  };
  EXPECT_EQ(text(mounts[0]), "0:1 / /");
  EXPECT_EQ(text(mounts[1]), "0:2 / /mnt/disk");
  // The middle part is the source's path within its own device, so /mnt/disk/library appears as
  // /library.
  EXPECT_EQ(text(mounts[2]), "0:2 /library /srv/files/GAMES/disk");
  EXPECT_EQ(text(mounts[3]), "0:1 /srv/files/GAMES /bound/games");
}

// A second holder's Lock waits for the first one's Unlock, or its close.
TEST_F(MemoryHostTest, LockWaitsForTheHolder) {
  // Both files go out of scope at the end of a round, which gives up the lock `second` won;
  // otherwise the next round's first Lock would wait for good.
  for (bool byClose : {false, true}) {
    std::unique_ptr<HostFile> first, second;
    ASSERT_EQ(host_.Open("/srv/files/ONLY.TXT", Writing(), first), 0);
    ASSERT_EQ(host_.Open("/srv/files/ONLY.TXT", Writing(), second), 0);
    ASSERT_EQ(first->Lock(), 0);
    ASSERT_EQ(first->Lock(), 0);  // a holder's own Lock does not wait
    // A value no call gives, so a thread that never set it cannot pass for success.
    int error = -1;
    std::thread waiter([&] { error = second->Lock(); });
    // Without this gate the release could come before the second Lock was even called, and the
    // test would pass with no waiting done.
    host_.WaitForLockWaiters(1);
    if (byClose) {
      first.reset();
    } else {
      first->Unlock();
    }
    waiter.join();
    EXPECT_EQ(error, 0) << byClose;
  }
}

TEST_F(MemoryHostTest, AStopEndsTheWaitForALock) {
  std::unique_ptr<HostFile> first, second;
  ASSERT_EQ(host_.Open("/srv/files/ONLY.TXT", Writing(), first), 0);
  ASSERT_EQ(host_.Open("/srv/files/ONLY.TXT", Writing(), second), 0);
  ASSERT_EQ(first->Lock(), 0);
  int error = -1;
  std::thread waiter([&] { error = second->Lock(); });
  host_.WaitForLockWaiters(1);
  // `first` still holds the lock, so the stop is the one thing that can end the wait.
  NoteStopSignal(SIGTERM);
  waiter.join();
  // The note would otherwise last beyond this test and interrupt later waits or show up in the
  // breakage cases' check.
  ClearStopSignal();
  EXPECT_EQ(error, EINTR);
}

TEST_F(MemoryHostTest, FailsACallOnAPathUntilTheFaultIsTakenAway) {
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(host_.Open("/srv/files/ONLY.TXT", Reading(), file), 0);
  host_.Fail(Call::kRead, "/srv/files/ONLY.TXT", EIO);
  host_.Fail(Call::kFacts, "/srv/files/GAMES/DOOM.ZIP", EACCES);
  // Names the target of the rename; a fault matches either of Rename's two paths.
  host_.Fail(Call::kRename, "/srv/NEW.TXT", ENOSPC);
  EXPECT_EQ(ReadRest(*file), "error 5");
  HostFacts facts;
  EXPECT_EQ(host_.Facts("/srv/files/GAMES/DOOM.ZIP", Links::kFollow, facts), EACCES);
  std::unique_ptr<HostFolder> folder;
  ASSERT_EQ(host_.OpenFolder("/srv/files/GAMES", folder), 0);
  // The folder was opened by its own path, and the entry's counted path is that path, "/" and the
  // name, so the fault set for the full path above applies here too.
  EXPECT_EQ(folder->FactsOf("DOOM.ZIP", Links::kFollow, facts), EACCES);
  EXPECT_EQ(host_.Rename("/srv/files/ONLY.TXT", "/srv/NEW.TXT"), ENOSPC);
  host_.Fail(Call::kRead, "/srv/files/ONLY.TXT", 0);
  // The failed read did not move the position, so the whole text still comes.
  EXPECT_EQ(ReadRest(*file), "files");
}

// A short run of calls: open, write, sync, facts, rename; what each gives.
std::vector<int> RunCalls(MemoryHost& host) {
  // Gives five results when the open succeeds and three when it fails. The file is closed on
  // return, which is not a counted call. The run ends by moving the file away, so a second run on
  // the same host would not find it.
  std::vector<int> errors;
  std::unique_ptr<HostFile> file;
  errors.push_back(host.Open("/srv/files/ONLY.TXT", Writing(), file));
  if (file != nullptr) {
    size_t written = 0;
    errors.push_back(file->Write("FILES", written));
    errors.push_back(file->Sync());
  }
  HostFacts facts;
  errors.push_back(host.Facts("/srv/files/ONLY.TXT", Links::kFollow, facts));
  errors.push_back(host.Rename("/srv/files/ONLY.TXT", "/srv/ONLY.TXT"));
  return errors;
}

// The n-th call, whatever it is, fails: a sweep over n meets every one.
TEST_F(MemoryHostTest, BreaksTheNthCall) {
  std::vector<int> clean = RunCalls(host_);
  ASSERT_EQ(clean, std::vector<int>(5, 0));
  std::vector<MemoryHost::CountedCall> calls = host_.countedCalls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[1].call, Call::kWrite);
  EXPECT_EQ(calls[1].path, "/srv/files/ONLY.TXT");
  for (uint64_t n = 1; n <= 5; ++n) {
    // A new host starts its count at 1 and has the file back in its place, which the run above
    // moved.
    MemoryHost host;
    host.AddFile("/srv/files/ONLY.TXT", "files");
    host.BreakCall(n);
    std::vector<int> expected(5, 0);
    // One call fails and the others go on as usual: for n = 3 the sync gives EIO and the result is
    // {0, 0, EIO, 0, 0}.
    expected[n - 1] = EIO;
    if (n == 1) expected = {EIO, 0, 0};  // no file to write
    EXPECT_EQ(RunCalls(host), expected) << n;
  }
}

struct BreakageCase {
  const char* name;
  Breakage how;
  std::vector<int> errors;  // of the run
  const char* bytes;        // of the file after it
  int signal;               // the stop noted
};

class MemoryHostBreakageTest : public MemoryHostTest,
                               public testing::WithParamInterface<BreakageCase> {};

// The run's write, its second call, goes wrong each way.
TEST_P(MemoryHostBreakageTest, GoesWrongAsTold) {
  const BreakageCase& breakage = GetParam();
  // The builder calls of the fixture are not counted, so the open is call 1 and the write call 2.
  host_.BreakCall(2, breakage.how);
  EXPECT_EQ(RunCalls(host_), breakage.errors);
  // The last result is the rename's: 0 means the file now stands under /srv, anything else that it
  // stayed where it was.
  EXPECT_EQ(host_.Bytes(breakage.errors[4] == 0 ? "/srv/ONLY.TXT" : "/srv/files/ONLY.TXT"),
            breakage.bytes);
  EXPECT_EQ(PendingStopSignal(), breakage.signal);
  ClearStopSignal();
}

// A short write of the five bytes "FILES" gives half, rounded down to 2, so "FI" over "files"
// leaves "FIles" and the error is still 0. With FailsOnward the rename fails too, so the bytes are
// looked up under the old name.
INSTANTIATE_TEST_SUITE_P(
    Ways, MemoryHostBreakageTest,
    testing::Values(BreakageCase{"Fails", Breakage::kFails, {0, EIO, 0, 0, 0}, "files", 0},
                    BreakageCase{"Short", Breakage::kShort, {0, 0, 0, 0, 0}, "FIles", 0},
                    BreakageCase{"Interrupted", Breakage::kInterrupted, {0, EINTR, 0, 0, 0},
                                 "files", SIGTERM},
                    BreakageCase{"FailsOnward", Breakage::kFailsOnward, {0, EIO, EIO, EIO, EIO},
                                 "files", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryHostTest, AShortReadGivesOneByte) {
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(host_.Open("/srv/files/ONLY.TXT", Reading(), file), 0);
  // The count runs from the host's first call, not from here: the open above was call 1, so 2 is
  // the next read.
  host_.BreakCall(2, Breakage::kShort);
  char buffer[8];
  size_t got = 0;
  ASSERT_EQ(file->Read(buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 1u);
  ASSERT_EQ(file->Read(buffer, sizeof buffer, got), 0);
  // The position moved by the one byte given, so the second read, no longer broken, starts at "i".
  EXPECT_EQ(std::string(buffer, got), "iles");
}

}  // namespace
}  // namespace zemp
