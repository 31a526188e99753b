// Replacing an index file where a POSIX kernel is needed: a write that the
// file size limit (RLIMIT_FSIZE) cuts short, on the host and as the memory
// face models it. The rest runs on every host (file_replacement_test.cc).
#include "index/file_replacement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "platform/memory/memory_host.h"
#include "platform/testing/scratch_host.h"

namespace zemp {
namespace {

using ::testing::ElementsAre;

class FileReplacementWriteTest : public testing::TestWithParam<Face> {
 protected:
  ScratchHost scratch_{GetParam()};
  Host& host_ = scratch_.host();
};

// The write itself fails part-way, as on a full disk: on the host a file
// size limit makes it so; in memory the first write is short and the next
// fails.
TEST_P(FileReplacementWriteTest, LeavesTheOldFileWhenWritingFails) {
  std::string path = scratch_.Write("FIDX.DEF", "old");
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  if (MemoryHost* memory = scratch_.memory()) {
    // The temporary file's open, then its writes.
    memory->BreakCall(memory->countedCalls().size() + 2, MemoryHost::Breakage::kShort);
    memory->Fail(MemoryHost::Call::kWrite,
                 scratch_.HostPath(".FIDX.DEF." + std::to_string(memory->ProcessId()) + ".0.tmp"),
                 EFBIG);
  } else {
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  }

  std::string reason;
  FileReplacement replacement(host_, path);
  bool written = replacement.Write(std::string(1 << 20, 'x'), reason);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);

  EXPECT_FALSE(written);
  EXPECT_EQ(reason, "File too large");
  EXPECT_FALSE(replacement.Commit(reason));
  EXPECT_EQ(scratch_.Read("FIDX.DEF"), "old");
  EXPECT_THAT(scratch_.Names(), ElementsAre("FIDX.DEF"));
}

INSTANTIATE_TEST_SUITE_P(Faces, FileReplacementWriteTest, testing::ValuesIn(kBothFaces), FaceName);

}  // namespace
}  // namespace zemp
