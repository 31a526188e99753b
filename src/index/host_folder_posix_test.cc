// Listing an area folder where only a POSIX host can show it: a FIFO and a
// device are passed over as what they are. The rest runs on every host
// (host_folder_test.cc).
#include "index/host_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/testing/scratch_host.h"

namespace zemp {
namespace {

using ::testing::UnorderedElementsAre;

// FIFOs and devices, which only the host has.
TEST(HostFolder, PassesOverAFifoAndADeviceAsWhatTheyAre) {
  ScratchHost scratch(Face::kHost);
  std::string area = scratch.MakeFolder("area");
  scratch.Write("area/FOO.ZIP", "data");
  scratch.Link("area/NULL.DEV", "/dev/null");
  ASSERT_EQ(mkfifo((area + "/PIPE").c_str(), 0600), 0);
  ListedFiles listing;
  std::string reason;
  ASSERT_TRUE(ListFolderFiles(scratch.host(), area, listing, reason)) << reason;
  EXPECT_THAT(listing.files, UnorderedElementsAre("FOO.ZIP"));
  ASSERT_EQ(listing.passedOver.size(), 2u);
  for (const PassedOverEntry& entry : listing.passedOver) {
    EXPECT_EQ(entry.kind, entry.name == "PIPE" ? PassedOverEntry::kFifo : PassedOverEntry::kDevice)
        << entry.name;
  }
}

}  // namespace
}  // namespace zemp
