/*
 * Runs FileReplacement against real files in a scratch folder and checks that the target changes
 * only at Commit. Where the folder exists, its listing is compared as well, so a temporary file
 * left behind fails the test. Failures are provoked with a file size limit and a missing folder.
 */
#include "dos/file_replacement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "dos/scratch_folder.h"

namespace zemp {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Hidden entries are listed too, so a leftover temporary file shows up beside the expected names.
std::vector<std::string> Names(const ScratchFolder& scratch) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scratch.path())) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, while ElementsAre compares position by position.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileReplacement, PutsTheNewContentInPlaceWhole) {
  ScratchFolder scratch;
  std::string path = scratch.File("LIDX.DEF", "old\r\n");
  std::string reason;
  {
    FileReplacement replacement(path);
    ASSERT_TRUE(replacement.Write("new\r\n", reason)) << reason;
    EXPECT_EQ(ScratchFolder::Read(path), "old\r\n") << "replaced before Commit";
    ASSERT_TRUE(replacement.Commit(reason)) << reason;
  }
  EXPECT_EQ(ScratchFolder::Read(path), "new\r\n");
  EXPECT_THAT(Names(scratch), ElementsAre("LIDX.DEF"));

  // Nothing stands at this path yet, and empty content still counts as written.
  FileReplacement created(scratch / "FIDX.DEF");
  ASSERT_TRUE(created.Write("", reason) && created.Commit(reason)) << reason;
  EXPECT_THAT(Names(scratch), ElementsAre("FIDX.DEF", "LIDX.DEF"));
}

TEST(FileReplacement, LeavesTheOldFileWhenNotCommitted) {
  ScratchFolder scratch;
  std::string path = scratch.File("FIDX.DEF", "old");
  std::string reason;
  {
    FileReplacement replacement(path);
    ASSERT_TRUE(replacement.Write("new", reason)) << reason;
  }
  EXPECT_EQ(ScratchFolder::Read(path), "old");
  EXPECT_THAT(Names(scratch), ElementsAre("FIDX.DEF"));
}

// A file size limit makes the write itself fail part-way, as a full disk
// would.
TEST(FileReplacement, LeavesTheOldFileWhenWritingFails) {
  ScratchFolder scratch;
  std::string path = scratch.File("FIDX.DEF", "old");
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // The 1 MiB written below is 256 times this limit.
  small.rlim_cur = 4096;
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG.
  auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  std::string reason;
  FileReplacement replacement(path);
  bool written = replacement.Write(std::string(1 << 20, 'x'), reason);
  // The limit binds the whole process, so it is lifted before the checks run.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);

  EXPECT_FALSE(written);
  EXPECT_EQ(reason, "File too large");
  EXPECT_FALSE(replacement.Commit(reason));
  EXPECT_EQ(ScratchFolder::Read(path), "old");
  EXPECT_THAT(Names(scratch), ElementsAre("FIDX.DEF"));
}

TEST(FileReplacement, FailsWithTheReasonWhenTheFolderIsMissing) {
  ScratchFolder scratch;
  FileReplacement replacement(scratch / "missing/LIDX.DEF");
  std::string reason;
  EXPECT_FALSE(replacement.Write("x", reason));
  EXPECT_EQ(reason, "No such file or directory");
}

}  // namespace
}  // namespace zemp
