#include "folders/drive_map.h"

#include <gtest/gtest.h>

#include <string>

namespace zemp {
namespace {

std::string FolderOf(const DriveMap& drives, char letter) {
  const std::string* folder = drives.Folder(letter);
  return folder == nullptr ? "(unmapped)" : *folder;
}

TEST(DriveMap, WithOneRootOnlyCIsTheRootAndWithLettersEachDriveIsTheHostsOwn) {
  DriveMap oneRoot;
  EXPECT_EQ(FolderOf(oneRoot, 'C'), "/");
  EXPECT_EQ(FolderOf(oneRoot, 'd'), "(unmapped)");

  DriveMap letters(HostRoots::kDriveLetters);
  EXPECT_EQ(FolderOf(letters, 'A'), "A:/");
  EXPECT_EQ(FolderOf(letters, 'c'), "C:/");
  EXPECT_EQ(FolderOf(letters, 'Z'), "Z:/");
  EXPECT_FALSE(letters.Given('D'));

  // --drive still maps a letter where asked, once; the same folder again,
  // with a final "/" more or less, is no conflict.
  std::string error;
  EXPECT_TRUE(letters.MapOnce('D', "C:/copy/", error));
  EXPECT_TRUE(letters.MapOnce('d', "C:/copy", error));
  EXPECT_TRUE(letters.MapOnce('E', "F:/", error));
  EXPECT_FALSE(letters.MapOnce('E', "F:", error));  // F: alone is F:'s working folder
  EXPECT_TRUE(letters.Given('D'));
  EXPECT_EQ(FolderOf(letters, 'D'), "C:/copy");
  EXPECT_EQ(FolderOf(letters, 'C'), "C:/");
  EXPECT_FALSE(letters.MapOnce('D', "C:/other", error));
}

}  // namespace
}  // namespace zemp
