// The line files a run writes (the report), on each face. A write that
// fails midway, a FIFO or a device, and a write that waits for a stop
// signal need a POSIX kernel: line_file_posix_test.cc.
#include "dos/line_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/testing/scratch_host.h"

namespace zemp {
namespace {

class LineFileTest : public ::testing::TestWithParam<Face> {};

TEST_P(LineFileTest, WritesWholeLinesAndReplacesOnlyAnEarlierReport) {
  ScratchHost scratch(GetParam());
  struct Case {
    const char* what;
    const char* before;  // nullptr: no file yet
    bool created;
  };
  const Case cases[] = {
      {"a new file", nullptr, true},
      {"an empty file", "", true},
      {"an earlier report", "{\"pair\":1}\n", true},
      {"an index", "GAME12.ZIP  1\r\n", false},
  };
  for (const Case& c : cases) {
    std::string path = scratch.HostPath(c.what);
    if (c.before != nullptr) scratch.Write(c.what, c.before);
    std::string reason;
    std::unique_ptr<LineFile> file = CreateLineFile(scratch.host(), path, "report", reason);
    ASSERT_EQ(file != nullptr, c.created) << c.what << ": " << reason;
    if (!file) {
      EXPECT_EQ(reason, "it exists and is not a report");
      EXPECT_EQ(scratch.Read(c.what), c.before) << c.what << " was touched";
      continue;
    }
    file->WriteLine("{\"a\":1}");
    file->WriteLine("{\"b\":2}");
    EXPECT_EQ(scratch.Read(c.what), "{\"a\":1}\n{\"b\":2}\n") << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Faces, LineFileTest, ::testing::ValuesIn(kBothFaces),
                         FaceName);

}  // namespace
}  // namespace zemp
