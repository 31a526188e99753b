// The kill log as the DOS services open it and delete beside it, on each
// face of the seam: the kinds of file a log may be, only the file shown
// deleted; and on POSIX alone, as they need the kernel, a disk that cannot
// take a line (RLIMIT_FSIZE), another process holding the log's lock while
// a line is cut back, FIFOs and devices. (The log's own protocol is tested
// on both faces beside it, in the deletion floor.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include "dos/dos_file_system.h"
#include "platform/testing/scratch_host.h"

namespace zemp {
namespace {

// The kill log as the DOS file system on a face opens it and deletes beside
// it: drive D: is a fresh folder holding the kill log D:\KILLED.FIL.
class KillLogFixture : public testing::Test {
 protected:
  explicit KillLogFixture(Face face) : tmp_(face) { drives_.Map('D', tmp_.path()); }

  // A new run's file system and its kill log.
  std::unique_ptr<AppendFile> Open(std::string& reason) {
    files_ = NewDosFileSystem(tmp_.host(), drives_, tmp_.path());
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

  std::string Log() const { return tmp_.Read("KILLED.FIL"); }
  Face face() const { return tmp_.face(); }
  // Whether a note is pending: the note stays beside the log, empty once
  // its deletion is settled.
  bool NoteLeft() const {
    return tmp_.Exists("KILLED.FIL.PND") && !tmp_.Read("KILLED.FIL.PND").empty();
  }
  ScratchHost tmp_;
  DriveMap drives_;
  std::unique_ptr<FileSystem> files_;
};

// On each face.
class KillLogTest : public KillLogFixture, public testing::WithParamInterface<Face> {
 protected:
  KillLogTest() : KillLogFixture(GetParam()) {}
};
INSTANTIATE_TEST_SUITE_P(Faces, KillLogTest, testing::ValuesIn(kBothFaces), FaceName);

// On POSIX alone: what needs the kernel.
class PosixKillLogTest : public KillLogFixture {
 protected:
  PosixKillLogTest() : KillLogFixture(Face::kHost) {}
};

// On a face, with one case of a table as its parameter.
template <typename Case>
class KillLogCaseTest : public KillLogFixture,
                        public testing::WithParamInterface<std::tuple<Face, Case>> {
 protected:
  KillLogCaseTest() : KillLogFixture(std::get<0>(this->GetParam())) {}
  const Case& TheCase() const { return std::get<1>(this->GetParam()); }
};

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

// A full disk, as the kernel's file size limit and its signal make one.
TEST_F(PosixKillLogTest, ALineTheDiskCannotTakeIsCutOffNamedAndLoggedByTheNextRun) {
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

// Another process, forked, holding the log's lock while a line is cut back.
TEST_F(PosixKillLogTest, ALineCutBackAfterAFailedWriteNeverTakesAnotherRunsLine) {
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

struct LogFileCase {
  const char* name;
  const char* reason;  // empty when it is taken
};
void PrintTo(const LogFileCase& c, std::ostream* out) { *out << c.name; }

using KillLogFileKindTest = KillLogCaseTest<LogFileCase>;

TEST_P(KillLogFileKindTest, OnlyARegularFileOrALinkToOneIsTaken) {
  const LogFileCase& c = TheCase();
  if (face() == Face::kHost) {
    ASSERT_EQ(mkfifo(tmp_.HostPath("PIPE").c_str(), 0600), 0);
    drives_.Map('X', "/dev");
  }
  tmp_.MakeFolder("FOLDER");
  tmp_.Write("REAL.FIL", "");
  tmp_.Link("LINK.FIL", "REAL.FIL");
  files_ = NewDosFileSystem(tmp_.host(), drives_, tmp_.path());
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

const LogFileCase kLogFiles[] = {
    {"D:\\FOLDER", "Is a directory"},
    {"D:\\LINK.FIL", ""},
};
INSTANTIATE_TEST_SUITE_P(KillLog, KillLogFileKindTest,
                         testing::Combine(testing::ValuesIn(kBothFaces),
                                          testing::ValuesIn(kLogFiles)));
// A FIFO and a device: POSIX only (the memory face has neither).
const LogFileCase kSpecialLogFiles[] = {
    {"D:\\PIPE", "Not a regular file"},
    {"X:FULL", "Not a regular file"},
};
INSTANTIATE_TEST_SUITE_P(Posix, KillLogFileKindTest,
                         testing::Combine(testing::Values(Face::kHost),
                                          testing::ValuesIn(kSpecialLogFiles)));

struct ChangeCase {
  const char* what;
  std::function<void(ScratchHost&)> change;  // made after the file was shown
  uint16_t code;
};
void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.what; }

using KillLogChangeTest = KillLogCaseTest<ChangeCase>;

TEST_P(KillLogChangeTest, OnlyTheFileShownIsDeleted) {
  const ChangeCase& c = TheCase();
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

constexpr int64_t kHour = 3'600LL * 1'000'000'000;

const ChangeCase kChanges[] = {
    {"unchanged", [](ScratchHost&) {}, 0},
    {"written to", [](ScratchHost& t) { t.Write("B.ZIP", "bbbbbbbb"); }, dos_error::kNotAsShown},
    {"replaced by another of its size",
     [](ScratchHost& t) {
       std::string other = t.Write("NEW.ZIP", "bbbb");
       ASSERT_EQ(t.host().Replace(other, t.HostPath("B.ZIP")), 0);
     },
     dos_error::kNotAsShown},
    {"touched",
     [](ScratchHost& t) { t.SetModified("B.ZIP", t.FactsOf("B.ZIP").modified + kHour); },
     dos_error::kNotAsShown},
    {"its mode changed", [](ScratchHost& t) { t.SetMode("B.ZIP", 0600); }, dos_error::kNotAsShown},
    {"rewritten, its time put back",
     [](ScratchHost& t) {
       int64_t time = t.FactsOf("B.ZIP").modified;
       t.Write("B.ZIP", "cccc");
       t.SetModified("B.ZIP", time);
       t.SetMode("B.ZIP", 0644);
     },
     dos_error::kNotAsShown},
    {"gone", [](ScratchHost& t) { t.Remove("B.ZIP"); }, dos_error::kFileNotFound},
};
INSTANTIATE_TEST_SUITE_P(KillLog, KillLogChangeTest,
                         testing::Combine(testing::ValuesIn(kBothFaces), testing::ValuesIn(kChanges)));

TEST_P(KillLogTest, AFileNotFoundWhenShownIsNeverDeleted) {
  tmp_.Write("LATE.ZIP", "x");  // came after the scan passed it as missing
  std::unique_ptr<AppendFile> log = Open();
  EXPECT_EQ(files_->KillFile("D:\\LATE.ZIP", FileIdentity(), *log), dos_error::kNotAsShown);
  EXPECT_TRUE(tmp_.Exists("LATE.ZIP"));
}

}  // namespace
}  // namespace zemp
