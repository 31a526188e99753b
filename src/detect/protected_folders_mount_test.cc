// Protection by where a folder really lies, shown by a bind mount: POSIX
// only, as it needs the kernel's mounts (and root, for a mount namespace of
// this test's own). The same cases by another path run on every host that
// has one (protected_folders_test.cc).
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>

#include "detect/testing/bind_cases.h"
#include "dos/dos_file_system.h"
#include "platform/memory/memory_host.h"
#include "platform/testing/scratch_host.h"

namespace zemp {
namespace {

// D: is the library, E: a bind mount of its folder MASTER: one folder with
// two host paths (the mount point's name holds a blank, which the system's
// list of mounts escapes). On the POSIX face it needs root, for a mount
// namespace of this test's own, and is skipped otherwise; the memory face
// models the mount (MemoryHost::BindMount) and runs it always.
class BindMountTest : public ::testing::Test {
 protected:
  void SetUpOn(Face face) {
    scratch_ = std::make_unique<ScratchHost>(face);
    scratch_->MakeFolder("library/Master/Sub");
    scratch_->MakeFolder("library/games");
    scratch_->MakeFolder(kPoint);
    const std::string master = scratch_->HostPath("library/Master");
    const std::string point = scratch_->HostPath(kPoint);
    if (face == Face::kMemory) {
      scratch_->memory()->BindMount(master, point);
    } else {
      if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
      }
      ASSERT_EQ(mount(master.c_str(), point.c_str(), nullptr, MS_BIND, nullptr), 0)
          << std::strerror(errno);
      mounted_ = true;
    }
    DriveMap drives;
    drives.Map('D', scratch_->HostPath("library"));
    drives.Map('E', point);
    files_ = NewDosFileSystem(scratch_->host(), drives, scratch_->HostPath("library"));
  }
  void TearDown() override {
    files_.reset();
    if (mounted_) umount2(scratch_->HostPath(kPoint).c_str(), MNT_DETACH);
  }

  static constexpr const char* kPoint = "elsewhere/bound e";

  std::unique_ptr<ScratchHost> scratch_;
  bool mounted_ = false;
  std::unique_ptr<FileSystem> files_;
};

class BindMountCaseTest : public BindMountTest,
                          public ::testing::WithParamInterface<std::tuple<Face, BindCase>> {
 protected:
  void SetUp() override { SetUpOn(std::get<0>(GetParam())); }
};

TEST_P(BindMountCaseTest, ProtectAFolderWhicheverMountShowsIt) {
  ExpectProtection(std::get<1>(GetParam()), *files_);
}

INSTANTIATE_TEST_SUITE_P(ProtectedFolders, BindMountCaseTest,
                         ::testing::Combine(::testing::ValuesIn(kBothFaces),
                                            ::testing::ValuesIn(kBindCases)));

}  // namespace
}  // namespace zemp
