// Replacing the index files whole, on each face. A write that the file size
// limit cuts short needs a POSIX kernel: file_replacement_posix_test.cc.
#include "index/file_replacement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>

#include "platform/memory/memory_host.h"
#include "platform/testing/scratch_host.h"

namespace zemp {
namespace {

using ::testing::ElementsAre;

class FileReplacementTest : public testing::TestWithParam<Face> {
 protected:
  ScratchHost scratch_{GetParam()};
  Host& host_ = scratch_.host();
};

TEST_P(FileReplacementTest, PutsTheNewContentInPlaceWhole) {
  std::string path = scratch_.Write("LIDX.DEF", "old\r\n");
  std::string reason;
  {
    FileReplacement replacement(host_, path);
    ASSERT_TRUE(replacement.Write("new\r\n", reason)) << reason;
    EXPECT_EQ(scratch_.Read("LIDX.DEF"), "old\r\n") << "replaced before Commit";
    ASSERT_TRUE(replacement.Commit(reason)) << reason;
  }
  EXPECT_EQ(scratch_.Read("LIDX.DEF"), "new\r\n");
  EXPECT_THAT(scratch_.Names(), ElementsAre("LIDX.DEF"));

  FileReplacement created(host_, scratch_.HostPath("FIDX.DEF"));
  ASSERT_TRUE(created.Write("", reason) && created.Commit(reason)) << reason;
  EXPECT_THAT(scratch_.Names(), ElementsAre("FIDX.DEF", "LIDX.DEF"));
}

TEST_P(FileReplacementTest, LeavesTheOldFileWhenNotCommitted) {
  std::string path = scratch_.Write("FIDX.DEF", "old");
  std::string reason;
  {
    FileReplacement replacement(host_, path);
    ASSERT_TRUE(replacement.Write("new", reason)) << reason;
  }
  EXPECT_EQ(scratch_.Read("FIDX.DEF"), "old");
  EXPECT_THAT(scratch_.Names(), ElementsAre("FIDX.DEF"));
}

TEST_P(FileReplacementTest, FailsWithTheReasonWhenTheFolderIsMissing) {
  FileReplacement replacement(host_, scratch_.HostPath("missing/LIDX.DEF"));
  std::string reason;
  EXPECT_FALSE(replacement.Write("x", reason));
  EXPECT_EQ(reason, "No such file or directory");
}

INSTANTIATE_TEST_SUITE_P(Faces, FileReplacementTest, testing::ValuesIn(kBothFaces), FaceName);

struct TogetherCase {
  const char* what;
  const char* oldLocations;  // nullptr: no LIDX.DEF before
  const char* oldFiles;      // nullptr: no FIDX.DEF before
  bool fileIndexBlocked;     // FIDX.DEF is a folder, so that its rename fails
  // In memory only: the rename from or to this name fails with EIO (a
  // hidden name is ".NAME.PROCESS.N.tmp" or ".old").
  const char* failedRename;
  const char* reason;  // nullptr: committed
};
void PrintTo(const TogetherCase& c, std::ostream* out) { *out << c.what; }

class CommitTogetherTest : public testing::TestWithParam<std::tuple<Face, TogetherCase>> {};

// The hidden name `.NAME.PROCESS.N.SUFFIX` beside a file.
std::string Hidden(Host& host, const char* name, int n, const char* suffix) {
  return std::string(".") + name + "." + std::to_string(host.ProcessId()) + "." +
         std::to_string(n) + "." + suffix;
}

TEST_P(CommitTogetherTest, TheFilesChangeTogether) {
  const auto& [face, c] = GetParam();
  ScratchHost scratch(face);
  Host& host = scratch.host();
  if (c.oldLocations) scratch.Write("LIDX.DEF", c.oldLocations);
  if (c.oldFiles) scratch.Write("FIDX.DEF", c.oldFiles);
  if (c.fileIndexBlocked) scratch.Write("FIDX.DEF/inside", "");
  if (c.failedRename) {
    std::string name = c.failedRename;
    // FIDX.DEF's new file is its first hidden one; so is the name its old
    // one is renamed aside to.
    if (name == "FIDX.DEF.tmp") name = Hidden(host, "FIDX.DEF", 0, "tmp");
    if (name == "FIDX.DEF.old") name = Hidden(host, "FIDX.DEF", 0, "old");
    scratch.memory()->Fail(MemoryHost::Call::kRename, scratch.HostPath(name));
  }
  std::string reason, failedPath;
  bool committed;
  {
    FileReplacement locations(host, scratch.HostPath("LIDX.DEF"));
    FileReplacement files(host, scratch.HostPath("FIDX.DEF"));
    ASSERT_TRUE(locations.Write("new\r\n", reason) && files.Write("new\r\n", reason)) << reason;
    committed = CommitTogether(host, {&locations, &files}, failedPath, reason);
  }
  EXPECT_EQ(committed, c.reason == nullptr);
  if (committed) {
    EXPECT_EQ(scratch.Read("LIDX.DEF"), "new\r\n");
    EXPECT_EQ(scratch.Read("FIDX.DEF"), "new\r\n");
    EXPECT_THAT(scratch.Names(), ElementsAre("FIDX.DEF", "LIDX.DEF"));
    return;
  }
  EXPECT_EQ(failedPath, scratch.HostPath("FIDX.DEF"));
  EXPECT_EQ(reason, c.reason);
  if (c.oldFiles) {
    EXPECT_EQ(scratch.Read("FIDX.DEF"), c.oldFiles);
  }
  if (c.oldLocations) {
    EXPECT_EQ(scratch.Read("LIDX.DEF"), c.oldLocations);
    EXPECT_THAT(scratch.Names(), ElementsAre("FIDX.DEF", "LIDX.DEF"));
  } else if (c.fileIndexBlocked || c.oldFiles) {
    EXPECT_THAT(scratch.Names(), ElementsAre("FIDX.DEF"));
  } else {
    EXPECT_THAT(scratch.Names(), ElementsAre());
  }
}

const TogetherCase kOnBothFaces[] = {
    {"both replaced", "old\r\n", "old\r\n", false, nullptr, nullptr},
    {"both created", nullptr, nullptr, false, nullptr, nullptr},
    {"the second rename fails: the first file is put back", "old\r\n", nullptr, true, nullptr,
     "Is a directory"},
    {"the second rename fails: the first file is removed again", nullptr, nullptr, true, nullptr,
     "Is a directory"},
};

const TogetherCase kInMemory[] = {
    {"the new second file cannot take the name: the old one gets it back", "old\r\n",
     "old files\r\n", false, "FIDX.DEF.tmp", "Input/output error"},
    {"the second file cannot be created: the first is removed again", nullptr, nullptr, false,
     "FIDX.DEF.tmp", "Input/output error"},
};

std::string TogetherName(const testing::TestParamInfo<std::tuple<Face, TogetherCase>>& info) {
  std::string name =
      std::string(NameOf(std::get<0>(info.param))) + "_" + std::get<1>(info.param).what;
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(FileReplacement, CommitTogetherTest,
                         testing::Combine(testing::ValuesIn(kBothFaces),
                                          testing::ValuesIn(kOnBothFaces)),
                         TogetherName);
INSTANTIATE_TEST_SUITE_P(Faults, CommitTogetherTest,
                         testing::Combine(testing::Values(Face::kMemory),
                                          testing::ValuesIn(kInMemory)),
                         TogetherName);

}  // namespace
}  // namespace zemp
