// The kill log as the DOS services open it and delete beside it, on each
// face of the seam: the kinds of file a log may be, only the file shown
// deleted. What needs a POSIX kernel (a full disk, another process holding
// the lock, FIFOs and devices) is in dos_kill_log_posix_test.cc; the log's
// own protocol is tested on both faces beside it, in the deletion floor.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include "dos/dos_file_system.h"
#include "dos/testing/kill_log_fixture.h"
#include "platform/testing/scratch_host.h"

namespace zemp {
namespace {

INSTANTIATE_TEST_SUITE_P(Faces, KillLogTest, testing::ValuesIn(kBothFaces), FaceName);

struct LogFileCase {
  const char* name;
  const char* reason;  // empty when it is taken
  bool link = false;   // the case needs the link LINK.FIL
};
void PrintTo(const LogFileCase& c, std::ostream* out) { *out << c.name; }

using KillLogFileKindTest = KillLogCaseTest<LogFileCase>;

TEST_P(KillLogFileKindTest, OnlyARegularFileOrALinkToOneIsTaken) {
  const LogFileCase& c = TheCase();
  if (c.link && !tmp_.CanLink()) GTEST_SKIP() << ScratchHost::kNoLinks;
  tmp_.MakeFolder("FOLDER");
  tmp_.Write("REAL.FIL", "");
  if (c.link) tmp_.Link("LINK.FIL", "REAL.FIL");
  files_ = NewDosFileSystem(tmp_.host(), drives_, tmp_.path());
  std::string reason;
  std::unique_ptr<AppendFile> log = files_->OpenAppendFile(c.name, reason);
  EXPECT_EQ(log == nullptr, *c.reason != '\0') << c.name;
  EXPECT_EQ(reason, c.reason) << c.name;
  if (log) {
    log->WriteLine("D:\\A.ZIP");
    log.reset();
    EXPECT_EQ(tmp_.Read("REAL.FIL"), "D:\\A.ZIP\r\n");
  }
}

const LogFileCase kLogFiles[] = {
    {"D:\\FOLDER", "Is a directory"},
    {"D:\\LINK.FIL", "", true},
};
INSTANTIATE_TEST_SUITE_P(KillLog, KillLogFileKindTest,
                         testing::Combine(testing::ValuesIn(kBothFaces),
                                          testing::ValuesIn(kLogFiles)));
struct ChangeCase {
  const char* what;
  std::function<void(ScratchHost&)> change;  // made after the file was shown
  uint16_t code;
  // Why the host cannot make the change; nullptr when it can.
  const char* (*unheld)(ScratchHost&) = nullptr;
};
void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.what; }

using KillLogChangeTest = KillLogCaseTest<ChangeCase>;

TEST_P(KillLogChangeTest, OnlyTheFileShownIsDeleted) {
  const ChangeCase& c = TheCase();
  if (const char* why = c.unheld ? c.unheld(tmp_) : nullptr) GTEST_SKIP() << why;
  tmp_.Write("B.ZIP", "bbbb");
  std::unique_ptr<AppendFile> log = Open();
  FindBuffer buffer;
  ASSERT_EQ(files_->FindFirst(buffer, "D:\\B.ZIP", 0), 0);
  c.change(tmp_);
  EXPECT_EQ(files_->KillFile("D:\\B.ZIP", buffer.identity, *log), c.code) << c.what;
  EXPECT_EQ(tmp_.Exists("B.ZIP"), c.code == dos_error::kNotAsShown) << c.what;
  EXPECT_EQ(Log(), c.code == 0 ? "D:\\B.ZIP\r\n" : "") << c.what;
  EXPECT_FALSE(NoteLeft()) << c.what;
}

constexpr int64_t kHour = 3'600LL * 1'000'000'000;

// Windows keeps one bit of a mode, the read-only attribute, and a
// read-only file is refused before it is compared with the file shown.
const char* NoModeBits(ScratchHost& t) {
  t.Write("MODE.PRB");
  t.SetMode("MODE.PRB", 0600);
  const bool kept = t.FactsOf("MODE.PRB").mode == 0600;
  t.Remove("MODE.PRB");
  return kept ? nullptr : "this host keeps no mode bits but the read-only one";
}

const ChangeCase kChanges[] = {
    {"unchanged", [](ScratchHost&) {}, 0},
    {"written to", [](ScratchHost& t) { t.Write("B.ZIP", "bbbbbbbb"); }, dos_error::kNotAsShown},
    {"replaced by another of its size",
     [](ScratchHost& t) {
       std::string other = t.Write("NEW.ZIP", "bbbb");
       ASSERT_EQ(t.host().Replace(other, t.HostPath("B.ZIP")), 0);
     },
     dos_error::kNotAsShown},
    {"touched",
     [](ScratchHost& t) { t.SetModified("B.ZIP", t.FactsOf("B.ZIP").modified + kHour); },
     dos_error::kNotAsShown},
    {"its mode changed", [](ScratchHost& t) { t.SetMode("B.ZIP", 0600); }, dos_error::kNotAsShown,
     NoModeBits},
    {"rewritten, its time put back",
     [](ScratchHost& t) {
       int64_t time = t.FactsOf("B.ZIP").modified;
       t.Write("B.ZIP", "cccc");
       t.SetModified("B.ZIP", time);
       t.SetMode("B.ZIP", 0644);
     },
     dos_error::kNotAsShown},
    {"gone", [](ScratchHost& t) { t.Remove("B.ZIP"); }, dos_error::kFileNotFound},
};
INSTANTIATE_TEST_SUITE_P(KillLog, KillLogChangeTest,
                         testing::Combine(testing::ValuesIn(kBothFaces), testing::ValuesIn(kChanges)));

TEST_P(KillLogTest, AFileNotFoundWhenShownIsNeverDeleted) {
  tmp_.Write("LATE.ZIP", "x");  // came after the scan passed it as missing
  std::unique_ptr<AppendFile> log = Open();
  EXPECT_EQ(files_->KillFile("D:\\LATE.ZIP", FileIdentity(), *log), dos_error::kNotAsShown);
  EXPECT_TRUE(tmp_.Exists("LATE.ZIP"));
}

}  // namespace
}  // namespace zemp
