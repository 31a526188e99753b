#include "deletion/kill_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "dos/dos_file_system.h"
#include "platform/posix/posix_host.h"
#include "platform/posix/temp_folder.h"
#include "platform/stop_signal.h"

namespace zemp {
namespace {

namespace fs = std::filesystem;

// The run dying at some point of a deletion.
struct Crash {};

// A kill log that passes everything to the real one until the run dies:
// after the note is made (before the deletion), after the deletion (before
// the line), or after the line is written (before the note is dropped).
class DyingLog : public AppendFile {
 public:
  enum When { kAfterNote, kBeforeLine, kAfterLine };
  DyingLog(AppendFile& real, When when) : real_(real), when_(when) {}
  void WriteLine(std::string_view text) override {
    if (when_ == kBeforeLine) throw Crash{};
    real_.WriteLine(text);
    if (when_ == kAfterLine) throw Crash{};
  }
  void NotePending(const PendingKill& kill) override {
    real_.NotePending(kill);
    if (when_ == kAfterNote) throw Crash{};
  }
  void ClearPending() override { real_.ClearPending(); }

 private:
  AppendFile& real_;
  When when_;
};

// Drive D: is a fresh folder holding the kill log D:\KILLED.FIL.
class KillLogTest : public testing::Test {
 protected:
  KillLogTest() { drives_.Map('D', tmp_.path()); }

  // A new run's file system and its kill log.
  std::unique_ptr<AppendFile> Open(std::string& reason) {
    files_ = NewDosFileSystem(NewPosixHost(), drives_, tmp_.path());
    return files_->OpenAppendFile("D:\\KILLED.FIL", reason);
  }
  std::unique_ptr<AppendFile> Open() {
    std::string reason;
    std::unique_ptr<AppendFile> log = Open(reason);
    EXPECT_NE(log, nullptr) << reason;
    return log;
  }

  // Deletes a file as it stands now, as if it had just been shown.
  uint16_t Kill(std::string_view name, AppendFile& log) {
    FindBuffer buffer;
    FileIdentity shown = files_->FindFirst(buffer, name, 0) == 0 ? buffer.identity : FileIdentity();
    return files_->KillFile(name, shown, log);
  }

  // A run that deletes `name` and dies before its line.
  void DieBeforeTheLine(std::string_view name) {
    std::unique_ptr<AppendFile> log = Open();
    DyingLog dying(*log, DyingLog::kBeforeLine);
    EXPECT_THROW(Kill(name, dying), Crash);
  }

  std::string Log() const { return tmp_.Read("KILLED.FIL"); }
  // Whether a note is pending: the note stays beside the log, empty once
  // its deletion is settled.
  bool NoteLeft() const {
    return tmp_.Exists("KILLED.FIL.PND") && !tmp_.Read("KILLED.FIL.PND").empty();
  }
  // The notes of two runs that die deleting: `first`'s as it stands once its
  // line is in, then `second`'s written over it, before its file goes.
  std::pair<std::string, std::string> NotesOfTwoCrashes(std::string_view first,
                                                        std::string_view second) {
    std::string notes[2];
    int at = 0;
    for (auto [name, when] : {std::pair{first, DyingLog::kAfterLine},
                              std::pair{second, DyingLog::kAfterNote}}) {
      std::unique_ptr<AppendFile> log = Open();
      DyingLog dying(*log, when);
      EXPECT_THROW(Kill(name, dying), Crash) << name;
      notes[at++] = tmp_.Read("KILLED.FIL.PND");
    }
    return {notes[0], notes[1]};
  }

  TempFolder tmp_;
  DriveMap drives_;
  std::unique_ptr<FileSystem> files_;
};

// The same fixture, with one case of a table as its parameter.
template <typename Case>
class KillLogCaseTest : public KillLogTest, public testing::WithParamInterface<Case> {};

struct CutOffCase {
  const char* what;
  DyingLog::When when;
  bool fileComesBack;  // the deletion did not last (the disk lost it)
  const char* logAfter;
};
void PrintTo(const CutOffCase& c, std::ostream* out) { *out << c.what; }

using KillLogCutOffTest = KillLogCaseTest<CutOffCase>;

TEST_P(KillLogCutOffTest, ADeletionCutOffByTheRunsDeathIsSettledByTheNextRun) {
  const CutOffCase& c = GetParam();
  tmp_.Write("KILLED.FIL", "OLD\r\n");
  tmp_.Write("A.ZIP", "aaaa");
  fs::create_hard_link(tmp_.HostPath("A.ZIP"), tmp_.HostPath("A.KEEP"));
  {
    std::unique_ptr<AppendFile> log = Open();
    DyingLog dying(*log, c.when);
    EXPECT_THROW(Kill("D:\\A.ZIP", dying), Crash) << c.what;
  }
  EXPECT_TRUE(NoteLeft()) << c.what;
  if (c.fileComesBack && !tmp_.Exists("A.ZIP")) {
    fs::create_hard_link(tmp_.HostPath("A.KEEP"), tmp_.HostPath("A.ZIP"));
  }
  Open();
  EXPECT_EQ(Log(), c.logAfter) << c.what;
  EXPECT_FALSE(NoteLeft()) << c.what;
  EXPECT_EQ(tmp_.Exists("A.ZIP"), std::string(c.logAfter).find("A.ZIP") == std::string::npos)
      << c.what << ": the log names exactly the files that are gone";
}

INSTANTIATE_TEST_SUITE_P(
    KillLog, KillLogCutOffTest,
    testing::Values(CutOffCase{"died before deleting", DyingLog::kAfterNote, false, "OLD\r\n"},
                    CutOffCase{"died before the line", DyingLog::kBeforeLine, false,
                               "OLD\r\nD:\\A.ZIP\r\n"},
                    CutOffCase{"died after the line", DyingLog::kAfterLine, false,
                               "OLD\r\nD:\\A.ZIP\r\n"},
                    CutOffCase{"the deletion was lost", DyingLog::kAfterLine, true, "OLD\r\n"}));

TEST_F(KillLogTest, ANoteCutShortByACrashIsDropped) {
  tmp_.Write("KILLED.FIL", "OLD\r\n");
  tmp_.Write("KILLED.FIL.PND", "ZEMP PENDING 5 1 2 8 2");
  Open();
  EXPECT_EQ(Log(), "OLD\r\n");
  EXPECT_FALSE(NoteLeft());
}

TEST_F(KillLogTest, SettlingCompletesALineThatACrashTore) {
  tmp_.Write("KILLED.FIL", "OLD\r\n");
  tmp_.Write("A.ZIP", "aaaa");
  DieBeforeTheLine("D:\\A.ZIP");
  tmp_.Write("KILLED.FIL", "OLD\r\nD:\\A");  // the line's write was cut short
  Open();
  EXPECT_EQ(Log(), "OLD\r\nD:\\A.ZIP\r\n");
}

TEST_F(KillLogTest, ALastLineWithoutItsEndIsEndedBeforeTheNoteSaysWhereTheLineGoes) {
  tmp_.Write("KILLED.FIL", "D:\\OLD.ZIP");  // edited by hand
  tmp_.Write("A.ZIP", "aaaa");
  tmp_.Write("B.ZIP", "bbbb");
  DieBeforeTheLine("D:\\A.ZIP");
  Open();
  EXPECT_EQ(Log(), "D:\\OLD.ZIP\r\nD:\\A.ZIP\r\n");
  std::unique_ptr<AppendFile> log = Open();
  ASSERT_EQ(Kill("D:\\B.ZIP", *log), 0);
  EXPECT_EQ(Log(), "D:\\OLD.ZIP\r\nD:\\A.ZIP\r\nD:\\B.ZIP\r\n");
}

// The note is rewritten in place. A crash while the next one is written
// may leave the sectors of the one before (whose deletion is settled) and
// of the next (whose deletion has not begun) mixed: here the settled note's
// numbers with the next one's line and path. It names no deletion, and is
// dropped.
TEST_F(KillLogTest, ANoteTornBetweenTwoDeletionsIsDropped) {
  tmp_.Write("KILLED.FIL", "OLDER.ZIP\r\n");
  tmp_.Write("A.ZIP", "aaaa");
  tmp_.Write("B.ZIP", "bbbb");
  const auto [settled, next] = NotesOfTwoCrashes("D:\\A.ZIP", "D:\\B.ZIP");
  ASSERT_NE(settled.find('\n'), std::string::npos);
  ASSERT_NE(next.find('\n'), std::string::npos);
  tmp_.Write("KILLED.FIL.PND",
             settled.substr(0, settled.find('\n')) + next.substr(next.find('\n')));
  Open();
  EXPECT_EQ(Log(), "OLDER.ZIP\r\nD:\\A.ZIP\r\n") << "no line for a file still there";
  EXPECT_TRUE(tmp_.Exists("B.ZIP"));
  EXPECT_FALSE(NoteLeft());
}

// A crash while a shorter note is written over a longer one leaves the
// longer one's end after it.
TEST_F(KillLogTest, ANoteWrittenOverALongerOneIsReadAsItselfOrDropped) {
  tmp_.Write("KILLED.FIL", "OLD\r\n");
  tmp_.Write("SUB/LONGNAME.ZIP", "aaaa");
  tmp_.Write("B.ZIP", "bbbb");
  const auto [longer, shorter] = NotesOfTwoCrashes("D:\\SUB\\LONGNAME.ZIP", "D:\\B.ZIP");
  ASSERT_LT(shorter.size(), longer.size());
  tmp_.Write("KILLED.FIL.PND", shorter + longer.substr(shorter.size()));
  Open();
  EXPECT_EQ(Log(), "OLD\r\nD:\\SUB\\LONGNAME.ZIP\r\n") << "the torn note names nothing";
  EXPECT_TRUE(tmp_.Exists("B.ZIP"));
  EXPECT_FALSE(NoteLeft());
}

struct NotedFileCase {
  const char* what;
  int64_t sizeDelta, timeDelta;
  const char* logAfter;
};
void PrintTo(const NotedFileCase& c, std::ostream* out) { *out << c.what; }

using KillLogNotedFileTest = KillLogCaseTest<NotedFileCase>;

// The note names SUB\A.ZIP by device, inode, size and modification time;
// another file may since have taken its name, and its inode. It is written
// as older builds wrote it (created for one deletion and removed after),
// which every build settles.
TEST_P(KillLogNotedFileTest, ANoteIsSettledByWhetherItsFileIsStillTheSame) {
  const NotedFileCase& c = GetParam();
  tmp_.Write("KILLED.FIL", "OLD\r\n");
  std::string path = tmp_.Write("SUB/A.ZIP", "aaaa");
  struct stat status;
  ASSERT_EQ(lstat(path.c_str(), &status), 0);
  int64_t modified = int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
  std::string line = "D:\\SUB\\A.ZIP";
  tmp_.Write("KILLED.FIL.PND",
             "ZEMP PENDING 5 " + std::to_string(status.st_dev) + " " +
                 std::to_string(status.st_ino) + " " + std::to_string(4 + c.sizeDelta) + " " +
                 std::to_string(modified + c.timeDelta) + " " + std::to_string(line.size()) +
                 " " + std::to_string(path.size()) + "\n" + line + path);
  Open();
  EXPECT_EQ(Log(), c.logAfter) << c.what;
  EXPECT_FALSE(NoteLeft()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    KillLog, KillLogNotedFileTest,
    testing::Values(NotedFileCase{"the file noted is still there", 0, 0, "OLD\r\n"},
                    NotedFileCase{"another file of another size", 1, 0,
                                  "OLD\r\nD:\\SUB\\A.ZIP\r\n"},
                    NotedFileCase{"another file of another time", 0, 1,
                                  "OLD\r\nD:\\SUB\\A.ZIP\r\n"}));

TEST_F(KillLogTest, ANoteWhosePathCanNoLongerBeReachedCountsTheFileGone) {
  tmp_.Write("SUB/A.ZIP", "aaaa");
  DieBeforeTheLine("D:\\SUB\\A.ZIP");
  fs::remove(tmp_.HostPath("SUB"));
  tmp_.Write("SUB", "a file now");
  Open();
  EXPECT_EQ(Log(), "D:\\SUB\\A.ZIP\r\n");
  EXPECT_FALSE(NoteLeft());
}

TEST_F(KillLogTest, ANoteInDoubtStaysAndIsNamed) {
  tmp_.Write("SUB/A.ZIP", "aaaa");
  DieBeforeTheLine("D:\\SUB\\A.ZIP");
  fs::remove(tmp_.HostPath("SUB"));
  fs::create_directory_symlink("SUB", tmp_.HostPath("SUB"));  // a loop: neither there nor gone
  files_ = NewDosFileSystem(NewPosixHost(), drives_, tmp_.path());
  std::string reason;
  try {
    files_->OpenAppendFile("D:\\KILLED.FIL", reason);
    FAIL() << "opened";
  } catch (const FileFailure& failure) {
    EXPECT_STREQ(failure.what(),
                 "Cannot settle pending note D:\\KILLED.FIL.PND: Too many levels of symbolic links");
  }
  EXPECT_TRUE(NoteLeft());
}

TEST_F(KillLogTest, ARunSettlesTheNoteAnotherRunSharingTheLogLeft) {
  tmp_.Write("A.ZIP", "aaaa");
  tmp_.Write("B.ZIP", "bbbb");
  std::unique_ptr<AppendFile> first = Open();
  std::unique_ptr<FileSystem> firstFiles = std::move(files_);
  std::unique_ptr<AppendFile> second = Open();  // opened while the first runs
  {
    std::swap(files_, firstFiles);
    DyingLog dying(*first, DyingLog::kBeforeLine);
    EXPECT_THROW(Kill("D:\\A.ZIP", dying), Crash);
    first.reset();  // the first run dies
    std::swap(files_, firstFiles);
  }
  EXPECT_EQ(Kill("D:\\B.ZIP", *second), 0);
  EXPECT_EQ(Log(), "D:\\A.ZIP\r\nD:\\B.ZIP\r\n");
  EXPECT_FALSE(NoteLeft());
}

TEST_F(KillLogTest, AStopThatComesWhileTheNoteIsMadeStopsTheDeletion) {
  tmp_.Write("A.ZIP", "aaaa");
  std::unique_ptr<AppendFile> log = Open();
  NoteStopSignal(SIGTERM);
  EXPECT_THROW(Kill("D:\\A.ZIP", *log), StopSignalled);
  ClearStopSignal();
  EXPECT_TRUE(tmp_.Exists("A.ZIP"));
  EXPECT_FALSE(NoteLeft());
  EXPECT_EQ(Log(), "");
}

// Writes to regular files stop `room` bytes past `from`, as on a full disk.
class DiskRoom {
 public:
  explicit DiskRoom(off_t limit) {
    old_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = static_cast<rlim_t>(limit);
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~DiskRoom() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_);
  }

 private:
  rlimit saved_;
  sighandler_t old_;
};

TEST_F(KillLogTest, ALineTheDiskCannotTakeIsCutOffNamedAndLoggedByTheNextRun) {
  const std::string old(500, 'x');
  tmp_.Write("KILLED.FIL", old + "\r\n");
  tmp_.Write("LONGNAME.ZIP", "a");
  std::unique_ptr<AppendFile> log = Open();
  {
    DiskRoom room(512);  // the line "D:\LONGNAME.ZIP" CR LF goes in only in part
    try {
      Kill("D:\\LONGNAME.ZIP", *log);
      FAIL() << "no failure";
    } catch (const UnloggedDeletion& failure) {
      EXPECT_STREQ(failure.what(),
                   "Cannot write kill log D:\\KILLED.FIL: File too large; D:\\LONGNAME.ZIP was "
                   "deleted but is not logged");
    }
  }
  EXPECT_FALSE(tmp_.Exists("LONGNAME.ZIP"));
  EXPECT_EQ(Log(), old + "\r\n") << "no fragment is left";
  log.reset();
  Open();
  EXPECT_EQ(Log(), old + "\r\nD:\\LONGNAME.ZIP\r\n") << "the next run, with room, logs it";
  EXPECT_FALSE(NoteLeft());
}

// The gate of a run whose write of a line fails: it tells that the write
// failed, then waits to be let go on, before it cuts its part back.
int gWriteFailed = -1;
int gGoOn = -1;
void AtFailedWrite(int) {
  char byte = 'f';
  if (write(gWriteFailed, &byte, 1) == 1) {
    gWriteFailed = -1;
    while (read(gGoOn, &byte, 1) < 0 && errno == EINTR) {
    }
  }
}

TEST_F(KillLogTest, ALineCutBackAfterAFailedWriteNeverTakesAnotherRunsLine) {
  tmp_.Write("KILLED.FIL", "OLD\r\n");
  int failed[2];
  int goOn[2];
  ASSERT_EQ(pipe(failed), 0);
  ASSERT_EQ(pipe(goOn), 0);
  pid_t failing = fork();
  ASSERT_GE(failing, 0);
  if (failing == 0) {
    // The run whose line goes in only in part, as on a full disk.
    close(failed[0]);
    close(goOn[1]);
    gWriteFailed = failed[1];
    gGoOn = goOn[0];
    std::unique_ptr<AppendFile> log = Open();
    DiskRoom room(8);
    signal(SIGXFSZ, AtFailedWrite);
    int status = 1;
    try {
      log->WriteLine("D:\\MINE.ZIP");
    } catch (const UnloggedDeletion&) {
      status = 0;
    }
    _exit(status);
  }
  close(failed[1]);
  close(goOn[0]);
  char byte;
  bool writeFailed = read(failed[0], &byte, 1) == 1;  // nothing when it ends first
  // Another run appends its line as every run does: under the log's lock,
  // at once when the lock is free, else once it is.
  const std::string line = "D:\\OTHER.ZIP\r\n";
  int other = open(tmp_.HostPath("KILLED.FIL").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(other, 0);
  bool appended = false;
  if (flock(other, LOCK_EX | LOCK_NB) == 0) {
    appended = write(other, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    flock(other, LOCK_UN);
  }
  EXPECT_EQ(write(goOn[1], "g", 1), 1);
  close(goOn[1]);
  int status = 0;
  EXPECT_EQ(waitpid(failing, &status, 0), failing);
  if (!appended) {
    flock(other, LOCK_EX);
    EXPECT_EQ(write(other, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    flock(other, LOCK_UN);
  }
  close(other);
  close(failed[0]);
  EXPECT_TRUE(writeFailed);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure is reported";
  EXPECT_EQ(Log(), "OLD\r\n" + line) << "the other run's line is whole, and no fragment";
}

TEST_F(KillLogTest, RunsSharingALogKeepEachOthersLines) {
  tmp_.Write("KILLED.FIL", "OLD\r\n\x1A");
  std::unique_ptr<AppendFile> first = Open();
  std::unique_ptr<FileSystem> firstFiles = std::move(files_);
  std::unique_ptr<AppendFile> second = Open();
  first->WriteLine("ONE");
  second->WriteLine("TWO");
  first->WriteLine("THREE");
  EXPECT_EQ(Log(), "OLD\r\nONE\r\nTWO\r\nTHREE\r\n");
}

struct LogFileCase {
  const char* name;
  const char* reason;  // empty when it is taken
};
void PrintTo(const LogFileCase& c, std::ostream* out) { *out << c.name; }

using KillLogFileKindTest = KillLogCaseTest<LogFileCase>;

TEST_P(KillLogFileKindTest, OnlyARegularFileOrALinkToOneIsTaken) {
  const LogFileCase& c = GetParam();
  ASSERT_EQ(mkfifo(tmp_.HostPath("PIPE").c_str(), 0600), 0);
  tmp_.MakeFolder("FOLDER");
  tmp_.Write("REAL.FIL", "");
  fs::create_symlink("REAL.FIL", tmp_.HostPath("LINK.FIL"));
  drives_.Map('X', "/dev");
  files_ = NewDosFileSystem(NewPosixHost(), drives_, tmp_.path());
  std::string reason;
  std::unique_ptr<AppendFile> log = files_->OpenAppendFile(c.name, reason);
  EXPECT_EQ(log == nullptr, *c.reason != '\0') << c.name;
  EXPECT_EQ(reason, c.reason) << c.name;
  if (log) {
    log->WriteLine("D:\\A.ZIP");
    log.reset();
    EXPECT_EQ(tmp_.Read("REAL.FIL"), "D:\\A.ZIP\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(KillLog, KillLogFileKindTest,
                         testing::Values(LogFileCase{"D:\\PIPE", "Not a regular file"},
                                         LogFileCase{"X:FULL", "Not a regular file"},
                                         LogFileCase{"D:\\FOLDER", "Is a directory"},
                                         LogFileCase{"D:\\LINK.FIL", ""}));

struct ChangeCase {
  const char* what;
  std::function<void(TempFolder&)> change;  // made after the file was shown
  uint16_t code;
};
void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.what; }

using KillLogChangeTest = KillLogCaseTest<ChangeCase>;

TEST_P(KillLogChangeTest, OnlyTheFileShownIsDeleted) {
  const ChangeCase& c = GetParam();
  tmp_.Write("B.ZIP", "bbbb");
  std::unique_ptr<AppendFile> log = Open();
  FindBuffer buffer;
  ASSERT_EQ(files_->FindFirst(buffer, "D:\\B.ZIP", 0), 0);
  c.change(tmp_);
  EXPECT_EQ(files_->KillFile("D:\\B.ZIP", buffer.identity, *log), c.code) << c.what;
  EXPECT_EQ(tmp_.Exists("B.ZIP"), c.code == dos_error::kNotAsShown) << c.what;
  EXPECT_EQ(Log(), c.code == 0 ? "D:\\B.ZIP\r\n" : "") << c.what;
  EXPECT_FALSE(NoteLeft()) << c.what;
}

const ChangeCase kChanges[] = {
      {"unchanged", [](TempFolder&) {}, 0},
      {"written to", [](TempFolder& t) { t.Write("B.ZIP", "bbbbbbbb"); }, dos_error::kNotAsShown},
      {"replaced by another of its size",
       [](TempFolder& t) {
         t.Write("NEW.ZIP", "bbbb");
         fs::rename(t.HostPath("NEW.ZIP"), t.HostPath("B.ZIP"));
       },
       dos_error::kNotAsShown},
      {"touched",
       [](TempFolder& t) {
         fs::last_write_time(t.HostPath("B.ZIP"), fs::file_time_type::clock::now() + std::chrono::hours(1));
       },
       dos_error::kNotAsShown},
      {"its mode changed", [](TempFolder& t) { t.ChangeMode("B.ZIP", 0600); },
       dos_error::kNotAsShown},
      {"rewritten, its time put back",
       [](TempFolder& t) {
         fs::file_time_type time = fs::last_write_time(t.HostPath("B.ZIP"));
         t.Write("B.ZIP", "cccc");
         fs::last_write_time(t.HostPath("B.ZIP"), time);
         t.ChangeMode("B.ZIP", 0644);
       },
       dos_error::kNotAsShown},
      {"gone", [](TempFolder& t) { fs::remove(t.HostPath("B.ZIP")); }, dos_error::kFileNotFound},
};
INSTANTIATE_TEST_SUITE_P(KillLog, KillLogChangeTest, testing::ValuesIn(kChanges));

TEST_F(KillLogTest, AFileNotFoundWhenShownIsNeverDeleted) {
  tmp_.Write("LATE.ZIP", "x");  // came after the scan passed it as missing
  std::unique_ptr<AppendFile> log = Open();
  EXPECT_EQ(files_->KillFile("D:\\LATE.ZIP", FileIdentity(), *log), dos_error::kNotAsShown);
  EXPECT_TRUE(tmp_.Exists("LATE.ZIP"));
}

}  // namespace
}  // namespace zemp
