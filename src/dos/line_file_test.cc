#include "dos/line_file.h"

#include <gtest/gtest.h>

#include "dos/stop.h"
#include "dos/temp_folder.h"

namespace zemp {
namespace {

TEST(LineFile, WritesWholeLinesAndReplacesOnlyAnEarlierReport) {
  TempFolder scratch;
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
    std::unique_ptr<LineFile> file = CreateLineFile(path, "report", reason);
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

TEST(LineFile, AFailedWriteThrowsWithTheName) {
  std::string reason;
  std::unique_ptr<LineFile> file = CreateLineFile("/dev/full", "report", reason);
  ASSERT_NE(file, nullptr) << reason;
  try {
    file->WriteLine("{}");
    FAIL() << "no failure";
  } catch (const FileFailure& failure) {
    EXPECT_STREQ(failure.what(), "Cannot write report /dev/full: No space left on device");
  }
  EXPECT_EQ(CreateLineFile("/nonexistent/run.jsonl", "report", reason), nullptr);
  EXPECT_EQ(reason, "No such file or directory");
}

}  // namespace
}  // namespace zemp
