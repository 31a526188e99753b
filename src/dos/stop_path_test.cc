// A stop signal that interrupts a system call between an open and its
// close. The calls below stand in for the system's own in this test
// program: each passes through to the system, but once armed, the call on
// the armed file (by device and inode) notes a stop signal and fails with
// EINTR, as a signal that comes while the call waits makes it. The flushes
// are counted too, by the file they make durable.

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dos/dos_file_system.h"
#include "platform/posix/posix_host.h"
#include "platform/testing/temp_folder.h"
#include "platform/stop_signal.h"
#include "text/stop.h"

namespace {

struct Armed {
  std::string call;  // empty while nothing is armed
  dev_t device = 0;
  ino_t inode = 0;
};
Armed gArmed;

// The device and inode of each fsync since the last clear, in order.
std::vector<std::pair<dev_t, ino_t>> gFlushed;

// While set, flock fails as on a file system without locks.
bool gNoLocks = false;

template <typename Function>
Function* System(const char* name) {
  static_assert(sizeof(Function*) == sizeof(void*));
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

int SystemFstat(int fd, struct stat* status) {
  static auto* real = System<int(int, struct stat*)>("fstat");
  return real(fd, status);
}

// True, once, when `call` on the descriptor `fd` is the armed one: the stop
// is noted then.
bool StopsHere(const char* call, int fd) {
  struct stat status;
  if (gArmed.call != call || SystemFstat(fd, &status) != 0 || status.st_dev != gArmed.device ||
      status.st_ino != gArmed.inode) {
    return false;
  }
  gArmed.call.clear();
  zemp::NoteStopSignal(SIGTERM);
  errno = EINTR;
  return true;
}

}  // namespace

extern "C" int fstat(int fd, struct stat* status) {
  return StopsHere("fstat", fd) ? -1 : SystemFstat(fd, status);
}

extern "C" int fsync(int fd) {
  static auto* real = System<int(int)>("fsync");
  if (StopsHere("fsync", fd)) return -1;
  struct stat status;
  if (SystemFstat(fd, &status) == 0) gFlushed.emplace_back(status.st_dev, status.st_ino);
  return real(fd);
}

extern "C" int flock(int fd, int operation) {
  static auto* real = System<int(int, int)>("flock");
  if (!gNoLocks) return real(fd, operation);
  errno = ENOLCK;
  return -1;
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  static auto* real = System<ssize_t(int, void*, size_t)>("read");
  return StopsHere("read", fd) ? -1 : real(fd, buffer, count);
}

extern "C" struct dirent* readdir(DIR* stream) {
  static auto* real = System<struct dirent*(DIR*)>("readdir");
  return StopsHere("readdir", dirfd(stream)) ? nullptr : real(stream);
}

namespace zemp {
namespace {

namespace fs = std::filesystem;

size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Drive D: holds the library folder LIB, with A.ZIP in it, and the kill log.
class StopPathTest : public testing::Test {
 protected:
  StopPathTest() {
    tmp_.Write("LIB/A.ZIP", "a");
    DriveMap drives;
    drives.Map('D', tmp_.path());
    files_ = NewDosFileSystem(NewPosixHost(), drives, tmp_.path(), /*keptFolders=*/0);  // so none stays open
  }
  ~StopPathTest() override {
    gArmed.call.clear();
    gNoLocks = false;
    ClearStopSignal();
  }

  void Arm(const char* call, const std::string& relative) {
    struct stat status;
    ASSERT_EQ(stat(tmp_.HostPath(relative).c_str(), &status), 0) << relative;
    gArmed = {call, status.st_dev, status.st_ino};
  }

  // The device and inode of a file or folder of D: ("" for D:\ itself).
  std::pair<dev_t, ino_t> IdentityOf(const std::string& relative) {
    struct stat status;
    EXPECT_EQ(stat(tmp_.HostPath(relative).c_str(), &status), 0) << relative;
    return {status.st_dev, status.st_ino};
  }

  TempFolder tmp_;
  std::unique_ptr<FileSystem> files_;
};

struct StopCase {
  const char* what;
  const char* call;    // the call the stop interrupts
  const char* target;  // on this file or folder of D:
  std::function<void(FileSystem&)> service;
};
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.what; }

class StopPathCaseTest : public StopPathTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopPathCaseTest, AStopBetweenAnOpenAndItsCloseLeavesNothingOpen) {
  const StopCase& c = GetParam();
  tmp_.Write("KILLED.FIL.PND", "ZEMP PENDING");  // a note another run left
  size_t before = OpenDescriptors();
  Arm(c.call, c.target);
  EXPECT_THROW(c.service(*files_), StopSignalled);
  EXPECT_TRUE(gArmed.call.empty()) << "the call was never made";
  EXPECT_EQ(OpenDescriptors(), before);
}

INSTANTIATE_TEST_SUITE_P(
    StopPath, StopPathCaseTest,
    testing::Values(
        StopCase{"a file looked up", "fstat", "LIB/A.ZIP",
                 [](FileSystem& files) { files.FileExists("D:\\LIB\\A.ZIP"); }},
        StopCase{"a text file opened", "fstat", "LIB/A.ZIP",
                 [](FileSystem& files) {
                   std::string reason;
                   files.OpenTextFile("D:\\LIB\\A.ZIP", ShareMode::kCompatibility, reason);
                 }},
        StopCase{"a folder opened", "fstat", "LIB",
                 [](FileSystem& files) {
                   FindBuffer buffer;
                   files.FindFirst(buffer, "D:\\LIB\\A.ZIP", 0);
                 }},
        StopCase{"a folder read", "readdir", "LIB",
                 [](FileSystem& files) {
                   FindBuffer buffer;
                   files.FindFirst(buffer, "D:\\LIB\\A.ZIP", 0);
                 }},
        StopCase{"a pending note read", "read", "KILLED.FIL.PND", [](FileSystem& files) {
                   std::string reason;
                   files.OpenAppendFile("D:\\KILLED.FIL", reason);
                 }}));

TEST_F(StopPathTest, AStopAfterTheLogLineKeepsTheDeletionTold) {
  std::string reason;
  std::unique_ptr<AppendFile> log = files_->OpenAppendFile("D:\\KILLED.FIL", reason);
  ASSERT_NE(log, nullptr) << reason;
  FindBuffer buffer;
  ASSERT_EQ(files_->FindFirst(buffer, "D:\\LIB\\A.ZIP", 0), 0);
  size_t before = OpenDescriptors();
  Arm("fsync", "LIB");  // the flush of the folder, once the file is gone and logged
  EXPECT_EQ(files_->KillFile("D:\\LIB\\A.ZIP", buffer.identity, *log), 0);
  EXPECT_TRUE(gArmed.call.empty()) << "the folder was never flushed";
  EXPECT_EQ(PendingStopSignal(), SIGTERM) << "the stop still ends the run";
  EXPECT_FALSE(tmp_.Exists("LIB/A.ZIP"));
  EXPECT_EQ(tmp_.Read("KILLED.FIL"), "D:\\LIB\\A.ZIP\r\n");
  EXPECT_TRUE(tmp_.Exists("KILLED.FIL.PND")) << "the note stays beside the log";
  EXPECT_EQ(tmp_.Read("KILLED.FIL.PND"), "") << "the note is settled";
  EXPECT_NE(files_->FindFirst(buffer, "D:\\LIB\\A.ZIP", 0), 0) << "the names know it is gone";
  EXPECT_EQ(OpenDescriptors(), before);
}

// A deletion makes three things durable, each once: the note (its entry
// beside the log is durable from the start), the line, and the entry's
// removal. Only a note another run removed meanwhile costs its folder a
// flush again.
TEST_F(StopPathTest, ADeletionFlushesTheNoteTheLineAndTheFolderOnceEach) {
  tmp_.Write("LIB/B.ZIP", "b");
  tmp_.Write("LIB/C.ZIP", "c");
  std::string reason;
  std::unique_ptr<AppendFile> log = files_->OpenAppendFile("D:\\KILLED.FIL", reason);
  ASSERT_NE(log, nullptr) << reason;
  ASSERT_TRUE(tmp_.Exists("KILLED.FIL.PND")) << "the note stands beside the log";
  const auto note = IdentityOf("KILLED.FIL.PND");
  const auto line = IdentityOf("KILLED.FIL");
  const auto folder = IdentityOf("LIB");
  const std::vector<std::pair<dev_t, ino_t>> once = {note, line, folder};
  for (const char* name : {"D:\\LIB\\A.ZIP", "D:\\LIB\\B.ZIP"}) {
    FindBuffer buffer;
    ASSERT_EQ(files_->FindFirst(buffer, name, 0), 0) << name;
    gFlushed.clear();
    EXPECT_EQ(files_->KillFile(name, buffer.identity, *log), 0) << name;
    EXPECT_EQ(gFlushed, once) << name;
    EXPECT_EQ(tmp_.Read("KILLED.FIL.PND"), "") << name << ": the note is settled in place";
  }

  // An older run sharing the log removes the note after each deletion.
  ASSERT_TRUE(std::filesystem::remove(tmp_.HostPath("KILLED.FIL.PND")));
  FindBuffer buffer;
  ASSERT_EQ(files_->FindFirst(buffer, "D:\\LIB\\C.ZIP", 0), 0);
  gFlushed.clear();
  EXPECT_EQ(files_->KillFile("D:\\LIB\\C.ZIP", buffer.identity, *log), 0);
  ASSERT_EQ(gFlushed.size(), 4u);
  EXPECT_EQ(gFlushed[1], IdentityOf("")) << "the new note's entry is made durable";
  EXPECT_EQ(tmp_.Read("KILLED.FIL"), "D:\\LIB\\A.ZIP\r\nD:\\LIB\\B.ZIP\r\nD:\\LIB\\C.ZIP\r\n");
}

// Without the lock nothing keeps another run off a note rewritten in place:
// each deletion makes its own note, where none may stand, and removes it.
TEST_F(StopPathTest, WithoutLocksEachDeletionMakesItsOwnNote) {
  gNoLocks = true;
  tmp_.Write("KILLED.FIL.PND", "");  // left by a run that had the lock
  std::string reason;
  std::unique_ptr<AppendFile> log = files_->OpenAppendFile("D:\\KILLED.FIL", reason);
  ASSERT_NE(log, nullptr) << reason;
  EXPECT_FALSE(tmp_.Exists("KILLED.FIL.PND"));
  FindBuffer buffer;
  ASSERT_EQ(files_->FindFirst(buffer, "D:\\LIB\\A.ZIP", 0), 0);
  gFlushed.clear();
  EXPECT_EQ(files_->KillFile("D:\\LIB\\A.ZIP", buffer.identity, *log), 0);
  ASSERT_EQ(gFlushed.size(), 4u) << "the note, its folder, the line, the file's folder";
  EXPECT_EQ(gFlushed[1], IdentityOf(""));
  EXPECT_EQ(gFlushed[2], IdentityOf("KILLED.FIL"));
  EXPECT_EQ(gFlushed[3], IdentityOf("LIB"));
  EXPECT_FALSE(tmp_.Exists("KILLED.FIL.PND"));
  EXPECT_EQ(tmp_.Read("KILLED.FIL"), "D:\\LIB\\A.ZIP\r\n");
}

}  // namespace
}  // namespace zemp
