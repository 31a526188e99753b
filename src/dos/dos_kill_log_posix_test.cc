// The kill log where only a POSIX kernel can show it: a disk that cannot
// take a line (RLIMIT_FSIZE and SIGXFSZ), another process (forked) holding
// the log's lock while a line is cut back, FIFOs and devices as the log.
// Everything else about the kill log beside the DOS services runs on every
// host (dos_kill_log_test.cc).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "dos/dos_file_system.h"
#include "dos/testing/kill_log_fixture.h"
#include "platform/testing/scratch_host.h"

namespace zemp {
namespace {

// On POSIX alone: what needs the kernel.
class PosixKillLogTest : public KillLogFixture {
 protected:
  PosixKillLogTest() : KillLogFixture(Face::kHost) {}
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

// A FIFO and a device: POSIX only (the memory face and Windows have
// neither).
class SpecialKillLogFileTest : public KillLogFixture,
                               public testing::WithParamInterface<const char*> {
 protected:
  SpecialKillLogFileTest() : KillLogFixture(Face::kHost) {}
};

TEST_P(SpecialKillLogFileTest, IsRefusedAsNoRegularFile) {
  ASSERT_EQ(mkfifo(tmp_.HostPath("PIPE").c_str(), 0600), 0);
  drives_.Map('X', "/dev");
  files_ = NewDosFileSystem(tmp_.host(), drives_, tmp_.path());
  std::string reason;
  EXPECT_EQ(files_->OpenAppendFile(GetParam(), reason), nullptr) << GetParam();
  EXPECT_EQ(reason, "Not a regular file") << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Posix, SpecialKillLogFileTest, testing::Values("D:\\PIPE", "X:FULL"));

}  // namespace
}  // namespace zemp
