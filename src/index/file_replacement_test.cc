#include "index/file_replacement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/posix/posix_host.h"
#include "platform/posix/temp_folder.h"

namespace zemp {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

namespace fs = std::filesystem;
using ::testing::ElementsAre;

std::vector<std::string> Names(const TempFolder& scratch) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scratch.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileReplacement, PutsTheNewContentInPlaceWhole) {
  auto host = NewPosixHost();
  TempFolder scratch;
  std::string path = scratch.Write("LIDX.DEF", "old\r\n");
  std::string reason;
  {
    FileReplacement replacement(*host, path);
    ASSERT_TRUE(replacement.Write("new\r\n", reason)) << reason;
    EXPECT_EQ(ReadFile(path), "old\r\n") << "replaced before Commit";
    ASSERT_TRUE(replacement.Commit(reason)) << reason;
  }
  EXPECT_EQ(ReadFile(path), "new\r\n");
  EXPECT_THAT(Names(scratch), ElementsAre("LIDX.DEF"));

  FileReplacement created(*host, scratch.HostPath("FIDX.DEF"));
  ASSERT_TRUE(created.Write("", reason) && created.Commit(reason)) << reason;
  EXPECT_THAT(Names(scratch), ElementsAre("FIDX.DEF", "LIDX.DEF"));
}

TEST(FileReplacement, LeavesTheOldFileWhenNotCommitted) {
  auto host = NewPosixHost();
  TempFolder scratch;
  std::string path = scratch.Write("FIDX.DEF", "old");
  std::string reason;
  {
    FileReplacement replacement(*host, path);
    ASSERT_TRUE(replacement.Write("new", reason)) << reason;
  }
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_THAT(Names(scratch), ElementsAre("FIDX.DEF"));
}

// A file size limit makes the write itself fail part-way, as a full disk
// would.
TEST(FileReplacement, LeavesTheOldFileWhenWritingFails) {
  auto host = NewPosixHost();
  TempFolder scratch;
  std::string path = scratch.Write("FIDX.DEF", "old");
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  std::string reason;
  FileReplacement replacement(*host, path);
  bool written = replacement.Write(std::string(1 << 20, 'x'), reason);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);

  EXPECT_FALSE(written);
  EXPECT_EQ(reason, "File too large");
  EXPECT_FALSE(replacement.Commit(reason));
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_THAT(Names(scratch), ElementsAre("FIDX.DEF"));
}

struct TogetherCase {
  const char* what;
  const char* oldLocations;  // nullptr: no LIDX.DEF before
  bool fileIndexBlocked;     // FIDX.DEF is a folder, so that its rename fails
};
void PrintTo(const TogetherCase& c, std::ostream* out) { *out << c.what; }

class CommitTogetherTest : public testing::TestWithParam<TogetherCase> {};

TEST_P(CommitTogetherTest, TheFilesChangeTogether) {
  auto host = NewPosixHost();
  const TogetherCase& c = GetParam();
  TempFolder scratch;
  if (c.oldLocations) scratch.Write("LIDX.DEF", c.oldLocations);
  if (c.fileIndexBlocked) scratch.Write("FIDX.DEF/inside", "");
  std::string reason, failedPath;
  bool committed;
  {
    FileReplacement locations(*host, scratch.HostPath("LIDX.DEF"));
    FileReplacement files(*host, scratch.HostPath("FIDX.DEF"));
    ASSERT_TRUE(locations.Write("new\r\n", reason) && files.Write("new\r\n", reason)) << reason;
    committed = CommitTogether(*host, {&locations, &files}, failedPath, reason);
  }
  EXPECT_EQ(committed, !c.fileIndexBlocked);
  if (committed) {
    EXPECT_EQ(ReadFile(scratch.HostPath("LIDX.DEF")), "new\r\n");
    EXPECT_EQ(ReadFile(scratch.HostPath("FIDX.DEF")), "new\r\n");
    EXPECT_THAT(Names(scratch), ElementsAre("FIDX.DEF", "LIDX.DEF"));
    return;
  }
  EXPECT_EQ(failedPath, scratch.HostPath("FIDX.DEF"));
  EXPECT_EQ(reason, "Is a directory");
  if (c.oldLocations) {
    EXPECT_EQ(ReadFile(scratch.HostPath("LIDX.DEF")), c.oldLocations);
    EXPECT_THAT(Names(scratch), ElementsAre("FIDX.DEF", "LIDX.DEF"));
  } else {
    EXPECT_THAT(Names(scratch), ElementsAre("FIDX.DEF"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    FileReplacement, CommitTogetherTest,
    testing::Values(
        TogetherCase{"both replaced", "old\r\n", false},
        TogetherCase{"both created", nullptr, false},
        TogetherCase{"the second rename fails: the first file is put back", "old\r\n", true},
        TogetherCase{"the second rename fails: the first file is removed again", nullptr, true}));

TEST(FileReplacement, FailsWithTheReasonWhenTheFolderIsMissing) {
  auto host = NewPosixHost();
  TempFolder scratch;
  FileReplacement replacement(*host, scratch.HostPath("missing/LIDX.DEF"));
  std::string reason;
  EXPECT_FALSE(replacement.Write("x", reason));
  EXPECT_EQ(reason, "No such file or directory");
}

}  // namespace
}  // namespace zemp
