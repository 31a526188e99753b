// One folder with two host paths (D:\\MASTER and E:): the cases of its
// protection, whichever path shows it, for every host that can show a
// folder so (a bind mount on POSIX, Z: under Wine, a mount in memory).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "detect/match_rules.h"
#include "detect/protected_folders.h"
#include "dos/dos_file_system.h"

namespace zemp {

struct BindCase {
  const char* noDeleteDrives;
  const char* protectedFolder;  // empty for none
  const char* fullPath;
  bool isProtected;
};
inline void PrintTo(const BindCase& c, std::ostream* out) {
  *out << '"' << c.noDeleteDrives << " " << c.protectedFolder << " " << c.fullPath << '"';
}

inline const BindCase kBindCases[] = {
    BindCase{"E", "", "D:\\MASTER\\X.ZIP", true},
    BindCase{"E", "", "D:\\MASTER\\SUB\\X.ZIP", true},
    BindCase{"E", "", "D:\\GAMES\\X.ZIP", false},
    BindCase{"D", "", "E:\\X.ZIP", true},
    BindCase{"D", "", "E:\\SUB\\X.ZIP", true},
    BindCase{"", "D:\\MASTER\\", "E:\\X.ZIP", true},
    BindCase{"", "D:\\MASTER\\SUB", "E:\\SUB\\X.ZIP", true},
    BindCase{"", "D:\\MASTER\\", "D:\\GAMES\\X.ZIP", false},
    BindCase{"", "E:\\", "D:\\MASTER\\X.ZIP", true},
    BindCase{"", "E:\\SUB\\", "D:\\MASTER\\X.ZIP", false},
};

// D: is the library, E: its folder MASTER by another host path.
inline void ExpectProtection(const BindCase& c, FileSystem& files) {
  ProtectedFolders folders = *c.protectedFolder != 0
                                 ? ProtectedFolders({c.protectedFolder}, files)
                                 : ProtectedFolders();
  EXPECT_THAT(folders.unresolved(), ::testing::IsEmpty());
  FileRecord file;
  file.fullPath = c.fullPath;
  file.drives = files.DrivesOf(file.fullPath);
  bool isProtected = !IsDeletable(file, c.noDeleteDrives) || folders.Protects(file.fullPath);
  EXPECT_EQ(isProtected, c.isProtected) << "drives of the file: " << file.drives;
}

}  // namespace zemp
