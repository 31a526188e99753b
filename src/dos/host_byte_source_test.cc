/*
 * Checks how a byte source over a host file turns the file's results into bytes, waits and
 * exceptions. Each case scripts what successive reads give and may have a stop signal noted during
 * a chosen wait. The test makes a single Read and compares the bytes, the failure and the number
 * of waits, so no real FIFO, signal or delay is needed.
 */
#include "dos/host_byte_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <deque>
#include <memory>
#include <string>

#include "platform/stop_signal.h"
#include "text/stop.h"

namespace zemp {
namespace {

// A file whose reads give what the case says, one step a read: bytes, or
// an error number. A wait may note a stop signal, as one that comes
// meanwhile would.
class ScriptedFile : public HostFile {
 public:
  // A nonzero `error` wins: the bytes of such a step are never given.
  struct Step {
    int error = 0;
    std::string bytes;
  };
  ScriptedFile(std::deque<Step> steps, int stopAtWait)
      : steps_(std::move(steps)), stopAt_(stopAtWait) {}

  // An exhausted script reads as the end of the file, 0 with nothing got. A step is used up by one
  // read, so bytes beyond `capacity` are dropped.
  int Read(char* buffer, size_t capacity, size_t& got) override {
    got = 0;
    if (steps_.empty()) return 0;
    Step step = steps_.front();
    steps_.pop_front();
    if (step.error != 0) return step.error;
    got = std::min(capacity, step.bytes.size());
    step.bytes.copy(buffer, got);
    return 0;
  }
  int Wait(bool forWrite, int milliseconds) override {
    EXPECT_FALSE(forWrite);
    EXPECT_EQ(milliseconds, 100);
    // The count goes up before it is compared, so a `stopAt_` of 0 never matches and no stop
    // comes.
    if (++waits_ == stopAt_) NoteStopSignal(SIGTERM);
    return 0;
  }
  int ReadAt(int64_t, char*, size_t, size_t&) override { return ENOSYS; }
  int Write(std::string_view, size_t&) override { return ENOSYS; }
  int Sync() override { return 0; }
  int Truncate(int64_t) override { return ENOSYS; }
  int Rewind() override { return ENOSYS; }
  int Facts(HostFacts&) override { return ENOSYS; }
  int Lock() override { return ENOLCK; }
  void Unlock() override {}
  int SetOwner(uint32_t, uint32_t) override { return ENOSYS; }
  int SetMode(uint32_t) override { return ENOSYS; }
  int SetModified(int64_t) override { return ENOSYS; }

  int waits() const { return waits_; }

 private:
  std::deque<Step> steps_;
  int stopAt_;
  int waits_ = 0;
};

struct SourceCase {
  const char* what;
  std::deque<ScriptedFile::Step> steps;
  int stopAtWait;       // 0: no stop comes
  std::string read;     // what the first Read gives
  std::string failure;  // the FileFailure it throws instead; "stop": StopSignalled
  int waits;
};
// Lets the test framework print a failing case by its description.
void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.what; }

class HostByteSourceTest : public testing::TestWithParam<SourceCase> {
 protected:
  // The noted stop signal outlives a single test, so it is cleared on both sides: a stop left by
  // one case would otherwise end the next one's wait.
  HostByteSourceTest() { ClearStopSignal(); }
  ~HostByteSourceTest() override { ClearStopSignal(); }
};

TEST_P(HostByteSourceTest, WaitsForASilentFileUntilItGivesFailsOrAStopComes) {
  const SourceCase& c = GetParam();
  auto owned = std::make_unique<ScriptedFile>(c.steps, c.stopAtWait);
  // Taken before ownership moves into the source, to count the waits afterwards; it stays valid as
  // long as `source` lives.
  ScriptedFile& file = *owned;
  std::unique_ptr<ByteSource> source = NewHostByteSource(std::move(owned), "D:\\NEW\\FIDX.DEF");
  char buffer[16];
  std::string read, failure;
  try {
    read.assign(buffer, source->Read(buffer, sizeof buffer));
  } catch (const FileFailure& thrown) {
    failure = thrown.what();
  } catch (const StopSignalled& stop) {
    EXPECT_EQ(stop.signal, SIGTERM);
    failure = "stop";
  }
  EXPECT_EQ(read, c.read);
  EXPECT_EQ(failure, c.failure);
  EXPECT_EQ(file.waits(), c.waits);
}

// In "a stop while it waits", two silent reads lead to two waits, and the second notes SIGTERM.
// The check after that wait throws, so the third silence and the "A" are never read.
INSTANTIATE_TEST_SUITE_P(
    Reads, HostByteSourceTest,
    testing::Values(
        SourceCase{"bytes at once", {{0, "GAME12.ZIP"}}, 0, "GAME12.ZIP", "", 0},
        SourceCase{"the end", {}, 0, "", "", 0},
        SourceCase{"bytes after two silences",
                   {{EAGAIN, ""}, {EAGAIN, ""}, {0, "A"}}, 0, "A", "", 2},
        SourceCase{"a stop while it waits",
                   {{EAGAIN, ""}, {EAGAIN, ""}, {EAGAIN, ""}, {0, "A"}}, 2, "", "stop", 2},
        SourceCase{"a failed read", {{EIO, ""}}, 0, "",
                   "Cannot read file D:\\NEW\\FIDX.DEF: Input/output error", 0},
        SourceCase{"a failed read after a silence", {{EAGAIN, ""}, {EISDIR, ""}}, 0, "",
                   "Cannot read file D:\\NEW\\FIDX.DEF: Is a directory", 1}));

}  // namespace
}  // namespace zemp
