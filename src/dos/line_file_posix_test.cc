// The line files a run writes, where a POSIX kernel is needed: a write that
// the file size limit (RLIMIT_FSIZE) cuts short, on the host and as the
// memory face models it; a FIFO or a device refused; a write that waits on
// a pipe ended by a stop signal (pthread_kill). The rest runs on every host
// (line_file_test.cc).
#include "dos/line_file.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

#include "platform/memory/memory_host.h"
#include "platform/posix/posix_host.h"
#include "platform/stop_signal.h"
#include "platform/testing/scratch_host.h"
#include "platform/testing/temp_folder.h"
#include "text/stop.h"

namespace zemp {
namespace {

class LineFileWriteTest : public ::testing::TestWithParam<Face> {};

// A file the kernel will not let grow past `bytes` (a full disk, as far as
// a write can tell), while it stands; SIGXFSZ is ignored meanwhile, so
// that the write fails with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_;
  void (*previous_)(int);
};

// A write cut short is cut back off: what the file holds is whole lines.
// On the host a file size limit cuts the second line short; in memory its
// first write is short and the next one fails, as the limit makes them.
TEST_P(LineFileWriteTest, AFailedWriteThrowsWithTheNameAndLeavesNoFragment) {
  ScratchHost scratch(GetParam());
  std::string path = scratch.HostPath("run.jsonl");
  std::string reason;
  std::unique_ptr<LineFile> file = CreateLineFile(scratch.host(), path, "report", reason);
  ASSERT_NE(file, nullptr) << reason;
  file->WriteLine("{\"a\":1}");
  try {
    std::optional<FileSizeLimit> limit;
    if (MemoryHost* memory = scratch.memory()) {
      // The line's calls: the file's facts, then its writes.
      uint64_t firstWrite = memory->countedCalls().size() + 2;
      memory->BreakCall(firstWrite, MemoryHost::Breakage::kShort);
      memory->Fail(MemoryHost::Call::kWrite, path, EFBIG);
    } else {
      limit.emplace(12);  // the second line is written in part, then fails
    }
    file->WriteLine("{\"b\":\"a line longer than what is left\"}");
    FAIL() << "no failure";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.what(), "Cannot write report " + path + ": File too large");
  }
  if (MemoryHost* memory = scratch.memory()) {
    std::vector<MemoryHost::CountedCall> calls = memory->countedCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].call, MemoryHost::Call::kTruncate) << "not cut back";
  }
  EXPECT_EQ(scratch.Read("run.jsonl"), "{\"a\":1}\n") << "a fragment stayed";
  EXPECT_EQ(CreateLineFile(scratch.host(), scratch.HostPath("nonexistent/run.jsonl"), "report",
                           reason),
            nullptr);
  EXPECT_EQ(reason, "No such file or directory");
}

INSTANTIATE_TEST_SUITE_P(Faces, LineFileWriteTest, ::testing::ValuesIn(kBothFaces), FaceName);

// A FIFO nobody reads would hold a write for ever; a device takes the
// report nowhere, or somewhere it should not go.
TEST(LineFile, RefusesWhatIsNotARegularFile) {
  auto host = NewPosixHost();
  TempFolder scratch;
  std::string fifo = scratch.HostPath("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/null"), std::string("/dev/full")}) {
    std::string reason;
    EXPECT_EQ(CreateLineFile(*host, path, "report", reason), nullptr) << path;
    EXPECT_EQ(reason, "Not a regular file") << path;
  }
}

void NoteTheStop(int signal) { NoteStopSignal(signal); }

// A write that waits (here on a pipe that nobody reads, as a stalled
// network file system would) ends with the stop signal that interrupts it.
TEST(LineFile, AStopSignalEndsAWriteThatWaits) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ClearStopSignal();
  struct sigaction action = {}, previous;
  action.sa_handler = NoteTheStop;  // no SA_RESTART: the write comes back
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, &previous);
  void (*previousPipe)(int) = signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<LineFile> file = LineFileOn(AdoptPosixDescriptor(ends[1]), "report pipe");
  std::promise<pthread_t> writerThread;
  std::future<pthread_t> writerKnown = writerThread.get_future();
  std::future<int> stoppedBy = std::async(std::launch::async, [&] {
    writerThread.set_value(pthread_self());
    try {
      file->WriteLine(std::string(1 << 20, 'x'));  // more than the pipe holds
    } catch (const StopSignalled& stop) {
      return stop.signal;
    }
    return 0;
  });
  // The signal may come before the write waits: it is sent again until the
  // writer is done, so that one of them interrupts the wait.
  pthread_t writer = writerKnown.get();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    pthread_kill(writer, SIGUSR1);
  } while (stoppedBy.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline);
  if (stoppedBy.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    close(ends[0]);  // lets the writer go, so that the test ends
    ends[0] = -1;
  }
  EXPECT_EQ(stoppedBy.get(), SIGUSR1);
  file.reset();
  if (ends[0] >= 0) close(ends[0]);
  signal(SIGPIPE, previousPipe);
  sigaction(SIGUSR1, &previous, nullptr);
  ClearStopSignal();
}

}  // namespace
}  // namespace zemp
