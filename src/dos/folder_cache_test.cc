#include "dos/folder_cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

TEST_F(FolderCacheTest, KeepsNoMoreFolderDescriptorsThanAllowed) {
  constexpr int kFolders = 100;
  auto folderName = [](int n) {
    char name[8];
    std::snprintf(name, sizeof name, "f%03d", n);
    return std::string(name);
  };
  for (int n = 0; n < kFolders; ++n) tmp_.Write("lib/many/" + folderName(n) + "/a.txt", "");
  FolderCache cache(drives_, 10);
  int kept = 0;
  // Twice over: the second time every folder text is known.
  for (int pass = 0; pass < 2; ++pass) {
    for (int n = 0; n < kFolders; ++n) {
      std::string name = folderName(n);
      EXPECT_EQ(Lookup(cache, "D:\\MANY\\" + name + "\\A.TXT"), "lib/many/" + name + "/a.txt");
      Folder* folder = nullptr;
      int error = 0;
      ASSERT_EQ(cache.Resolve("D:\\MANY\\" + name + "\\", folder, error), 0);
      if (pass == 0 && folder->descriptor() >= 0) ++kept;
    }
  }
  EXPECT_LE(kept, 10);
  EXPECT_GT(kept, 0);
}

TEST(Folder, FindsEveryNameOfALargeFolderWhateverItsCaseAndNoOther) {
  auto name = [](const char* format, int n) {
    char text[16];
    std::snprintf(text, sizeof text, format, n);
    return std::string(text);
  };
  std::vector<std::string> names;
  for (int n = 0; n < 3000; ++n) names.push_back(name("f%04d.zip", n));
  Folder folder("/nowhere", names);
  for (int n = 0; n < 3000; ++n) {
    const std::string* entry = folder.Find(name("F%04d.ZIP", n));
    ASSERT_NE(entry, nullptr) << n;
    EXPECT_EQ(*entry, name("f%04d.zip", n));
    EXPECT_EQ(folder.Find(name("G%04d.ZIP", n)), nullptr) << n;
  }
  for (int n = 0; n < 100; ++n) folder.Add(name("NEW%04d", n));
  folder.Remove("f0007.zip");
  for (int n = 0; n < 100; ++n) EXPECT_NE(folder.Find(name("new%04d", n)), nullptr) << n;
  EXPECT_EQ(folder.Find("F0007.ZIP"), nullptr);
  EXPECT_NE(folder.Find("F0008.ZIP"), nullptr);
}

TEST(Folder, NamesStartingWithAPrefixAreTheRunOfThemInOrder) {
  Folder folder("/nowhere", {"game13.zip", "GAME12.ZIP", "Gamma", "GAM", "_game", "GAMF.ZIP",
                             "doom.zip", "GAME"});
  struct Case {
    const char* prefix;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"GAME", {"GAME", "GAME12.ZIP", "game13.zip"}},
      {"GAM", {"GAM", "GAME", "GAME12.ZIP", "game13.zip", "GAMF.ZIP", "Gamma"}},
      {"GAMES", {}},
      {"", {"doom.zip", "GAM", "GAME", "GAME12.ZIP", "game13.zip", "GAMF.ZIP", "Gamma", "_game"}},
  };
  for (const Case& c : cases) {
    std::span<const std::string> names = folder.NamesStartingWith(c.prefix);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), c.names) << c.prefix;
  }
}

TEST_F(FolderCacheTest, EndlessFolderTextsStillResolveOnceTheyAreNoLongerKept) {
  // An index can name a new folder text on every line; past the number that
  // is kept, each is walked again and still gives the right outcome.
  FolderCache cache(drives_);
  for (int i = 0; i < 70000; ++i) {
    ASSERT_EQ(Lookup(cache, "D:\\NO" + std::to_string(i) + "\\X"), "code 3") << i;
  }
  EXPECT_EQ(Lookup(cache, "D:\\FILES\\AREA1\\GAME.ZIP"), "lib/files/Area1/Game.zip");
  EXPECT_EQ(Lookup(cache, "D:\\FILES\\NOTHERE\\A"), "code 3");
}

}  // namespace
}  // namespace zemp
