// What only the POSIX face shows: a call that a signal interrupts, made
// again or ended by a stop; the host's list of mounts; the open limit; the
// process numbers no process can have.
#include "platform/posix/posix_host.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/host_io.h"
#include "platform/testing/temp_folder.h"
#include "platform/stop_signal.h"
#include "text/stop.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZEMP_UNDER_TSAN 1
#endif
#endif

namespace zemp {
namespace {

std::atomic<int> gInterruptions{0};
void CountInterruption(int) { gInterruptions.fetch_add(1); }

// A call of the face that waits for ever unless it is released, in a
// scratch of its own.
struct Scratch {
  TempFolder temp;
  std::unique_ptr<Host> host = NewPosixHost();
  int readEnd = -1;
  int writeEnd = -1;
  int fifoWriter = -1;
  std::unique_ptr<HostFile> held;     // what the call waits on
  std::unique_ptr<HostFile> waiting;  // what the call is made on
  std::atomic<bool> ready{false};     // the call is about to be made
  Scratch() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    readEnd = ends[0];
    writeEnd = ends[1];
  }
  ~Scratch() {
    close(readEnd);
    close(writeEnd);
    if (fifoWriter >= 0) close(fifoWriter);
  }
};

struct BlockingCall {
  const char* name;
  // Sets the call up, says it is ready and makes it: its error number.
  int (*make)(Scratch& scratch);
  // Lets the call end.
  void (*release)(Scratch& scratch);
};

const BlockingCall kBlockingCalls[] = {
    {"ReadOfASilentPipe",
     [](Scratch& s) {
       auto file = AdoptPosixDescriptor(dup(s.readEnd));
       s.ready = true;
       char byte;
       size_t got = 0;
       return file->Read(&byte, 1, got);
     },
     [](Scratch& s) { ASSERT_EQ(write(s.writeEnd, "x", 1), 1); }},
    {"WriteToAFullPipe",
     [](Scratch& s) {
       fcntl(s.writeEnd, F_SETFL, O_NONBLOCK);
       std::string block(4096, 'f');
       while (write(s.writeEnd, block.data(), block.size()) > 0) {
       }
       fcntl(s.writeEnd, F_SETFL, 0);
       auto file = AdoptPosixDescriptor(dup(s.writeEnd));
       s.ready = true;
       size_t written = 0;
       return file->Write("more", written);
     },
     [](Scratch& s) {
       std::string block(64 * 1024, '\0');
       ASSERT_GT(read(s.readEnd, block.data(), block.size()), 0);
     }},
    {"WaitOnASilentPipe",
     [](Scratch& s) {
       auto file = AdoptPosixDescriptor(dup(s.readEnd));
       s.ready = true;
       return file->Wait(/*forWrite=*/false, -1);
     },
     [](Scratch& s) { ASSERT_EQ(write(s.writeEnd, "x", 1), 1); }},
    {"OpenOfAFifoWithoutAWriter",
     [](Scratch& s) {
       std::string fifo = s.temp.HostPath("FIFO");
       if (mkfifo(fifo.c_str(), 0600) != 0) return errno;
       s.ready = true;
       return s.host->Open(fifo, {}, s.waiting);
     },
     [](Scratch& s) {
       // A writer that stays, whenever the reader comes (an open for both
       // never waits).
       s.fifoWriter = open(s.temp.HostPath("FIFO").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
       ASSERT_GE(s.fifoWriter, 0);
     }},
    {"LockThatAnotherOpenHolds",
     [](Scratch& s) {
       std::string path = s.temp.Write("LOCK");
       OpenMode write;
       write.write = true;
       if (int error = s.host->Open(path, write, s.held); error != 0) return error;
       if (int error = s.host->Open(path, write, s.waiting); error != 0) return error;
       if (int error = s.held->Lock(); error != 0) return error;
       s.ready = true;
       return s.waiting->Lock();
     },
     [](Scratch& s) { s.held->Unlock(); }},
};

void PrintTo(const BlockingCall& call, std::ostream* out) { *out << call.name; }

// Runs `call` on a thread of its own, a handler of SIGUSR1 installed that
// interrupts calls (no restart), and sends that thread SIGUSR1: at least
// `before` times once the call is ready, then releases it when asked, and
// then interrupts it again until it returns.
class InterruptedCallTest : public ::testing::TestWithParam<BlockingCall> {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__) || defined(ZEMP_UNDER_TSAN)
    // Its handler of signals holds one back until the call it came in
    // returns, so that a call it does not know to wait is never interrupted.
    GTEST_SKIP() << "ThreadSanitizer defers signals to the end of a call";
#endif
    struct sigaction action = {};
    action.sa_handler = CountInterruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous_), 0);
  }
  void TearDown() override {
    sigaction(SIGUSR1, &previous_, nullptr);
    ClearStopSignal();
  }

  int Run(int before, bool release) {
    std::atomic<bool> done{false};
    int error = -1;
    std::thread caller([&] {
      error = GetParam().make(scratch_);
      done = true;
    });
    while (!scratch_.ready && !done) std::this_thread::yield();
    auto interrupt = [&] {
      int seen = gInterruptions.load();
      pthread_kill(caller.native_handle(), SIGUSR1);
      // A thread that has just ended takes no signal.
      while (gInterruptions.load() == seen && !done) std::this_thread::yield();
    };
    for (int sent = 0; sent < before && !done; ++sent) interrupt();
    if (release) GetParam().release(scratch_);
    while (!done) interrupt();
    caller.join();
    return error;
  }

  Scratch scratch_;
  struct sigaction previous_ = {};
};

TEST_P(InterruptedCallTest, IsMadeAgainWhileNoStopIsPending) {
  EXPECT_EQ(Run(/*before=*/20, /*release=*/true), 0);
}

TEST_P(InterruptedCallTest, GivesEintrWhenAStopIsPending) {
  NoteStopSignal(SIGTERM);
  EXPECT_EQ(Run(/*before=*/0, /*release=*/false), EINTR);
}

INSTANTIATE_TEST_SUITE_P(Calls, InterruptedCallTest, ::testing::ValuesIn(kBlockingCalls),
                         [](const ::testing::TestParamInfo<BlockingCall>& call) {
                           return std::string(call.param.name);
                         });

TEST(PosixHostTest, ProcessRunsIsFalseForANumberNoProcessCanHave) {
  auto host = NewPosixHost();
  // Cut to a pid_t, these would name process 1, every process, and this
  // process's group: all of which run.
  for (uint64_t number : {(uint64_t{1} << 32) + 1, uint64_t{0xFFFFFFFF}, uint64_t{0},
                          uint64_t{1} << 63}) {
    EXPECT_FALSE(host->ProcessRuns(number)) << number;
  }
  EXPECT_TRUE(host->ProcessRuns(1)) << "the first process";
}

TEST(PosixHostTest, RaiseOpenLimitRaisesTheSoftLimitToTheHardOne) {
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  if (before.rlim_max > 1) {
    struct rlimit lowered = {1, before.rlim_max};
    lowered.rlim_cur = std::min<rlim_t>(before.rlim_max, 256);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  size_t limit = NewPosixHost()->RaiseOpenLimit();
  struct rlimit after;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_max);
  EXPECT_EQ(limit, after.rlim_cur == RLIM_INFINITY ? SIZE_MAX : after.rlim_cur);
}

// The mount the list is read from is among them, as every mount the
// process can reach is (in a chroot the root itself may be none).
TEST(PosixHostTest, MountsNameEachDeviceByItsNumbersAndTheProcMountIsAmongThem) {
  auto mounts = NewPosixHost()->Mounts();
  ASSERT_FALSE(mounts.empty());
  struct stat proc;
  ASSERT_EQ(stat("/proc/self", &proc), 0);
  std::string procDevice =
      std::to_string(major(proc.st_dev)) + ":" + std::to_string(minor(proc.st_dev));
  bool found = false;
  for (const HostMount& mount : mounts) {
    EXPECT_TRUE(std::regex_match(mount.device, std::regex("[0-9]+:[0-9]+"))) << mount.device;
    found = found || mount.device == procDevice;
  }
  EXPECT_TRUE(found) << procDevice;
}

// A bind mount whose names hold a blank, which the host's list escapes.
// Needs root, for a mount namespace of this test's own.
TEST(PosixHostTest, MountsGiveABindMountsRootAndPointWithTheirBlanks) {
  if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
  }
  TempFolder library;
  TempFolder elsewhere;
  std::string source = library.MakeFolder("Mas ter");
  std::string point = elsewhere.MakeFolder("bound\te");
  ASSERT_EQ(mount(source.c_str(), point.c_str(), nullptr, MS_BIND, nullptr), 0)
      << std::strerror(errno);
  auto mounts = NewPosixHost()->Mounts();
  umount2(point.c_str(), MNT_DETACH);
  ASSERT_FALSE(mounts.empty());
  const HostMount& last = mounts.back();
  EXPECT_EQ(last.point, point);
  EXPECT_TRUE(last.root.ends_with("/Mas ter")) << last.root;
  struct stat status;
  ASSERT_EQ(stat(source.c_str(), &status), 0);
  EXPECT_EQ(last.device,
            std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev)));
}

}  // namespace
}  // namespace zemp
