// The loops over the seam where only a pipe shows them: a write that waits
// while its pipe is full, and the stop that ends the wait.
#include "platform/host_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/posix/posix_host.h"
#include "platform/stop_signal.h"

namespace zemp {
namespace {

// A pipe whose writing end does not block.
struct Pipe {
  Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    reader = AdoptPosixDescriptor(ends[0]);
    writeFd = ends[1];
    writer = AdoptPosixDescriptor(ends[1]);
  }
  // Writes to the pipe until it takes no more.
  void Fill() {
    std::string block(4096, 'f');
    while (write(writeFd, block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, EAGAIN);
  }
  std::unique_ptr<HostFile> reader;
  std::unique_ptr<HostFile> writer;
  int writeFd;
};

TEST(HostIoTest, WriteAllWaitsWhileThePipeIsFullUntilEveryByteIsTaken) {
  Pipe pipe;
  std::string bytes(1 << 20, '\0');
  for (size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>(at * 7 % 251);
  std::string taken;
  std::thread drain([&] {
    std::string block(8192, '\0');
    for (;;) {
      size_t got = 0;
      ASSERT_EQ(ReadFull(*pipe.reader, block.data(), block.size(), got), 0);
      taken.append(block, 0, got);
      if (got < block.size()) return;
    }
  });
  EXPECT_EQ(WriteAll(*pipe.writer, bytes), 0);
  pipe.writer.reset();  // the end of the pipe: the drain ends
  drain.join();
  EXPECT_EQ(taken.size(), bytes.size());
  EXPECT_TRUE(taken == bytes);
}

TEST(HostIoTest, AStopPendingEndsTheWaitOnAFullPipeWithEintr) {
  Pipe pipe;
  pipe.Fill();
  NoteStopSignal(SIGTERM);
  int error = WriteAll(*pipe.writer, "more");
  ClearStopSignal();
  EXPECT_EQ(error, EINTR);
}

TEST(HostIoTest, ReadFullGathersShortReadsAndStopsShortAtTheEnd) {
  Pipe pipe;
  ASSERT_EQ(WriteAll(*pipe.writer, "ab"), 0);
  ASSERT_EQ(WriteAll(*pipe.writer, "cde"), 0);
  pipe.writer.reset();
  char buffer[16];
  size_t got = 0;
  ASSERT_EQ(ReadFull(*pipe.reader, buffer, 4, got), 0);
  EXPECT_EQ(std::string(buffer, got), "abcd");
  ASSERT_EQ(ReadFull(*pipe.reader, buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(buffer, got), "e");
}

}  // namespace
}  // namespace zemp
