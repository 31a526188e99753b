#include "dos/folder_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dos/temp_folder.h"

namespace zemp {
namespace {

// Drive D: is tmp/lib, drive C: is tmp/lib/files (by another path), and the working directory
// is tmp/lib/files/Area1; E: is unmapped.
class FolderCacheTest : public testing::Test {
 protected:
  FolderCacheTest() : home_(std::filesystem::current_path()) {
    tmp_.Write("outside.txt", "");
    tmp_.Write("lib/top.txt", "");
    tmp_.Write("lib/files/readme.txt", "");
    tmp_.Write("lib/files/Area1/Game.zip", "");
    tmp_.Write("lib/files/Area1/game.zip", "");
    std::filesystem::current_path(tmp_.HostPath("lib/files/Area1"));
    drives_.Map('d', tmp_.HostPath("lib/"));
    drives_.Map('C', tmp_.HostPath("lib/./files"));  // another path, the same folder
  }
  ~FolderCacheTest() override { std::filesystem::current_path(home_); }

  // The entry a DOS path names, as a path inside tmp; "missing" when the
  // folder holds no such entry; "code N" when the folder is not found.
  std::string Lookup(FolderCache& cache, std::string_view dosPath) {
    DosPath path = SplitDosPath(dosPath);
    Folder* folder = nullptr;
    int error = 0;
    if (uint16_t code = cache.Resolve(path.folder, folder, error))
      return "code " + std::to_string(code);
    const std::string* entry = folder->Find(path.last);
    if (entry == nullptr) return "missing";
    std::string host = folder->hostPath() + "/" + *entry;
    return host.substr(tmp_.path().size() + 1);
  }

  TempFolder tmp_;
  DriveMap drives_;
  std::filesystem::path home_;
};

struct LookupCase {
  const char* dosPath;
  const char* found;
};

TEST_F(FolderCacheTest, ResolvesDosPathsWhateverTheirCase) {
  const LookupCase cases[] = {
      {"D:\\FILES\\README.TXT", "lib/files/readme.txt"},
      {"d:/files/readme.txt", "lib/files/readme.txt"},
      {"D:FILES\\README.TXT", "lib/files/readme.txt"},
      {"\\README.TXT", "lib/files/readme.txt"},
      {"..\\README.TXT", "lib/files/readme.txt"},
      {"GAME.ZIP", "lib/files/Area1/Game.zip"},  // neither exact: first in byte order
      {"game.zip", "lib/files/Area1/game.zip"},  // the exact spelling wins
      {"D:\\FILES\\AREA1\\gAME.ZIP", "lib/files/Area1/Game.zip"},
      {"D:\\FILES\\.\\AREA1\\..\\README.TXT", "lib/files/readme.txt"},
      {"D:\\..\\..\\TOP.TXT", "lib/top.txt"},  // ".." stops at the drive's root
      {"D:..\\OUTSIDE.TXT", "missing"},
      {"\\..\\TOP.TXT", "missing"},
      {"..\\..\\..\\OUTSIDE.TXT", "outside.txt"},  // the working directory may climb
      {"D:\\FILES\\NONE.TXT", "missing"},
      {"E:\\README.TXT", "code 15"},
      {"1:README.TXT", "code 15"},
      {"D:\\NOFOLDER\\README.TXT", "code 3"},
      {"D:\\TOP.TXT\\README.TXT", "code 3"},  // a file is no folder
      {"D:\\FIL*\\README.TXT", "code 3"},     // wildcards never name a folder
      {"D:\\F?LES\\README.TXT", "code 3"},
  };
  FolderCache cache(drives_);
  for (const LookupCase& c : cases) {
    EXPECT_EQ(Lookup(cache, c.dosPath), c.found) << c.dosPath;
  }
}

TEST_F(FolderCacheTest, AnswersFromWhatItReadAndWhatTheProgramChanged) {
  FolderCache cache(drives_);
  ASSERT_EQ(Lookup(cache, "D:\\FILES\\README.TXT"), "lib/files/readme.txt");
  // Names are read once: a change behind the cache's back is not seen...
  std::filesystem::remove(tmp_.HostPath("lib/files/readme.txt"));
  tmp_.Write("lib/files/new.txt", "");
  EXPECT_EQ(Lookup(cache, "D:\\FILES\\README.TXT"), "lib/files/readme.txt");
  EXPECT_EQ(Lookup(cache, "D:\\FILES\\NEW.TXT"), "missing");

  // ...but the program's own changes are, through every path to the folder.
  Folder* folder = nullptr;
  int error = 0;
  ASSERT_EQ(cache.Resolve("D:\\FILES\\", folder, error), 0);
  folder->Remove("readme.txt");
  folder->Add("KILLED.FIL");
  EXPECT_EQ(Lookup(cache, "\\README.TXT"), "missing");
  EXPECT_EQ(Lookup(cache, "C:killed.fil"), "lib/files/KILLED.FIL");
}

}  // namespace
}  // namespace zemp
