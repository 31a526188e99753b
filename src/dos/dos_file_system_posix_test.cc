// The DOS services where only a POSIX kernel can show them: a FIFO is no
// file, the folders beyond the descriptors the POSIX face keeps are looked
// up by path, and a read that the kernel fails (of /proc/self/mem) throws.
// The rest runs on every host (dos_file_system_test.cc).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dos/dos_file_system.h"
#include "dos/testing/dos_file_system_fixture.h"
#include "platform/posix/posix_host.h"
#include "platform/testing/scratch_host.h"

namespace zemp {
namespace {

// The tests that need the kernel, on POSIX alone.
class PosixDosFileSystemTest : public DosFileSystemTest {};
INSTANTIATE_TEST_SUITE_P(Threads, PosixDosFileSystemTest,
                         testing::Combine(testing::Values(Face::kHost), testing::Values(0u, 3u)));

using FifoEntryTest = DosFileSystemTest;
INSTANTIATE_TEST_SUITE_P(Threads, FifoEntryTest,
                         testing::Combine(testing::Values(Face::kHost), testing::Values(0u, 3u)));

TEST_P(FifoEntryTest, AttributeZeroFindsNoFifo) {
  ASSERT_NO_FATAL_FAILURE(MakeEntriesOfEveryKind());
  ASSERT_EQ(mkfifo(tmp_.HostPath("pipe").c_str(), 0600), 0);
  EXPECT_EQ(FoundSizeOf("D:\\PIPE"), -2);
}

// The descriptors the POSIX face keeps open.
TEST_P(PosixDosFileSystemTest, FoldersBeyondTheDescriptorsKeptAreLookedUpByPath) {
  tmp_.Write("a/one.txt", "1");
  tmp_.Write("b/two.txt", "22");
  tmp_.Write("c/three.txt", "333");
  std::unique_ptr<FileSystem> files = NewDosFileSystem(NewPosixHost(), drives_, tmp_.path(), 1);
  for (int pass = 0; pass < 2; ++pass) {
    const FindCase cases[] = {
        {"D:\\A\\ONE.TXT", 1},
        {"D:\\B\\TWO.TXT", 2},
        {"D:\\C\\THREE.TXT", 3},
        {"D:\\C\\ONE.TXT", -2},
    };
    for (const FindCase& c : cases) {
      FindBuffer buffer;
      uint16_t code = files->FindFirst(buffer, c.name, 0);
      EXPECT_EQ(code == 0 ? FoundSize(buffer) : -int64_t{code}, c.sizeOrCode) << c.name;
    }
  }
}

// A read the kernel fails: POSIX only (the memory face's failed reads are
// file_system_faces_test.cc's and memory_file_system_test.cc's).
TEST_P(PosixDosFileSystemTest, AFailedReadThrowsWithThePathAndTheReason) {
  // Reading a process's own memory at offset 0 fails with EIO.
  drives_.Map('P', "/proc/self");
  std::string reason;
  std::unique_ptr<TextFile> file = files().OpenTextFile("P:MEM", ShareMode::kCompatibility, reason);
  if (file == nullptr) GTEST_SKIP() << "no /proc/self/mem: " << reason;
  try {
    file->AtEnd();
    FAIL() << "no failure";
  } catch (const FileFailure& failure) {
    EXPECT_STREQ(failure.what(), "Cannot read file P:MEM: Input/output error");
  }
}

}  // namespace
}  // namespace zemp
