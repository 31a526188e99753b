// Moving aside where only a POSIX kernel can show it: a file given to
// another user (chown, as root) keeps its owner and set-id bits, and the
// partial copies of a run that is gone (a forked child that ended) are
// removed. The rest of moving aside runs on every host (move_aside_test.cc).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "deletion/move_aside.h"
#include "deletion/testing/move_whole_test.h"
#include "platform/memory/memory_host.h"
#include "platform/testing/scratch_host.h"

namespace zemp {
namespace {

// Giving a file to another user needs root on a real host: POSIX only (the
// memory face's owners are MoveAcrossOwnerTest's).
class MoveWholeOwnerTest : public MoveWholeTest {};

TEST_P(MoveWholeOwnerTest, KeepsTheOwnerAndTheSetIdBitsOfAnotherUsersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  std::string source = scratch_.Write("UPLOAD.EXE", "program");
  ASSERT_EQ(chown(source.c_str(), 12345, 23456), 0);
  ASSERT_EQ(chmod(source.c_str(), 04755), 0);
  std::string target = scratch_.MakeFolder(To("aside")) + "/UPLOAD.EXE";
  std::string placed;
  ASSERT_EQ(MoveWhole(host_, source, target, WhenTaken::kRefuse, placed), 0);
  struct stat status;
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 12345u);
  EXPECT_EQ(status.st_gid, 23456u);
  EXPECT_EQ(status.st_mode & 07777, 04755u);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, MoveWholeOwnerTest,
                         ::testing::Combine(::testing::Values(Face::kHost),
                                            ::testing::Values(false, true)),
                         WholeName);

// The aside folder on each face, with a run that is gone: on POSIX a child
// that ended, in memory a number that runs not.
class AsideFolderRunsTest : public ::testing::TestWithParam<Face> {
 protected:
  ScratchHost scratch_{GetParam()};
  Host& host_ = scratch_.host();
};

INSTANTIATE_TEST_SUITE_P(Faces, AsideFolderRunsTest, ::testing::ValuesIn(kBothFaces), FaceName);

TEST_P(AsideFolderRunsTest, RemovesOnlyThePartialCopiesOfRunsThatAreGone) {
  // A run that is gone: on POSIX a child that ended, in memory a number
  // that runs not; one that still runs: init, or a number said to run.
  std::string gone = "4242";
  if (scratch_.memory() != nullptr) {
    scratch_.memory()->SetProcessRuns(1, true);
  } else {
    pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    gone = std::to_string(child);
  }
  const std::string mine = std::to_string(host_.ProcessId());
  scratch_.Write("trash/D/GAMES/.X.ZIP.zemp-" + gone + ".part", "partial");
  scratch_.Write("trash/.Y.ZIP.zemp-" + gone + ".part", "partial");
  scratch_.Write("trash/D/.Z.ZIP.zemp-" + mine + ".part", "being copied");
  scratch_.Write("trash/D/.Z.ZIP.zemp-1.part", "being copied by a run that still runs");
  scratch_.Write("trash/D/X.ZIP.zemp-" + gone + ".part", "no hidden name: a file moved aside");
  scratch_.Write("trash/D/.X.ZIP.zemp-" + gone + ".parts", "not a partial copy");
  std::vector<std::string> removed;
  AsideFolder(host_, scratch_.HostPath("trash")).RemoveStaleParts(removed);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{
                         scratch_.HostPath("trash/.Y.ZIP.zemp-" + gone + ".part"),
                         scratch_.HostPath("trash/D/GAMES/.X.ZIP.zemp-" + gone + ".part")}));
  EXPECT_FALSE(scratch_.Exists("trash/D/GAMES/.X.ZIP.zemp-" + gone + ".part"));
  EXPECT_TRUE(scratch_.Exists("trash/D/.Z.ZIP.zemp-" + mine + ".part"));
  EXPECT_TRUE(scratch_.Exists("trash/D/.Z.ZIP.zemp-1.part"));
  EXPECT_TRUE(scratch_.Exists("trash/D/X.ZIP.zemp-" + gone + ".part"));
  EXPECT_TRUE(scratch_.Exists("trash/D/.X.ZIP.zemp-" + gone + ".parts"));
}

}  // namespace
}  // namespace zemp
