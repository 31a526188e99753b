// The DOS services on the Windows face with the host's own drive letters:
// with no drive mapped, D:\GAMES\ is the host's D:\GAMES\, and a drive
// mapped to a folder still leads there. (Windows only: POSIX has no letters.)
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "dos/dos_file_system.h"
#include "folders/drive_map.h"
#include "platform/native_host.h"
#include "platform/testing/temp_folder.h"

namespace zemp {
namespace {

// The DOS path of a host path on a drive: "C:/users/x" is "C:\users\x".
std::string DosPathOf(std::string host) {
  std::replace(host.begin(), host.end(), '/', '\\');
  return host;
}

class NativeDrivesTest : public testing::Test {
 protected:
  NativeDrivesTest() {
    tmp_.Write("GAMES/GAME12.ZIP", "12345");
    tmp_.Write("GAMES/DOOM.ZIP", "1234");
    drives_ = DriveMap(HostRoots::kDriveLetters);
  }
  std::unique_ptr<DosFileSystem> Files() {
    return NewDosFileSystem(NewHost(), drives_, tmp_.path());
  }

  TempFolder tmp_;
  DriveMap drives_;
};

TEST_F(NativeDrivesTest, EachDriveIsTheHostsOwnAndADriveMappedLeadsToItsFolder) {
  std::string error;
  ASSERT_TRUE(drives_.MapOnce('Q', tmp_.HostPath("GAMES"), error));
  auto files = Files();
  const std::string games = DosPathOf(tmp_.HostPath("GAMES"));
  const char drive = games[0];
  FindBuffer found;
  // By the host's own letter, whatever the case; from the working folder;
  // from the root of its drive; and through the drive mapped.
  for (const std::string& name : {games + "\\GAME12.ZIP", games + "\\game12.zip",
                                  std::string("GAMES\\GAME12.ZIP"), games.substr(2) + "\\GAME12.ZIP",
                                  std::string("Q:\\GAME12.ZIP")}) {
    ASSERT_EQ(files->FindFirst(found, name, 0), 0) << name;
    EXPECT_EQ(found.size, 5) << name;
    EXPECT_EQ(files->HostPathOf(name), tmp_.HostPath("GAMES/GAME12.ZIP")) << name;
  }
  EXPECT_EQ(files->DrivesOf("GAMES\\GAME12.ZIP").find(drive) != std::string::npos, true);
  EXPECT_NE(files->DrivesOf(games + "\\GAME12.ZIP").find('Q'), std::string::npos);
  // ".." stops at the drive's root.
  std::string climbs = games;
  for (int i = 0; i < 30; ++i) climbs += "\\..";
  EXPECT_EQ(files->HostPathOf(climbs + games.substr(2) + "\\DOOM.ZIP"),
            tmp_.HostPath("GAMES/DOOM.ZIP"));
}

TEST_F(NativeDrivesTest, AFileDeletedByItsNativePathIsLoggedAsShown) {
  auto files = Files();
  const std::string name = DosPathOf(tmp_.HostPath("GAMES")) + "\\DOOM.ZIP";
  std::string reason;
  std::unique_ptr<AppendFile> log = files->OpenAppendFile("KILLED.FIL", reason);
  ASSERT_NE(log, nullptr) << reason;
  FindBuffer shown;
  ASSERT_EQ(files->FindFirst(shown, name, 0), 0);
  ASSERT_EQ(files->KillFile(name, shown.identity, *log), 0);
  log.reset();
  EXPECT_FALSE(tmp_.Exists("GAMES/DOOM.ZIP"));
  EXPECT_TRUE(tmp_.Exists("GAMES/GAME12.ZIP"));
  EXPECT_EQ(tmp_.Read("KILLED.FIL"), name + "\r\n");
}

}  // namespace
}  // namespace zemp
