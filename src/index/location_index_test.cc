/*
 * Feeds index texts held in memory through the loader and reads the table back with LocationOf,
 * checking which lines yield a location, where reading ends and what surplus lines do.
 */
#include "index/location_index.h"

#include <gtest/gtest.h>

namespace zemp {
namespace {

// Each call fills a fresh table, so an empty location in a result means the loader stored nothing
// there.
LocationTable Load(const std::string& bytes) {
  TextFile file(std::make_unique<StringSource>(bytes));
  LocationTable table;
  LoadLocationIndex(file, table);
  return table;
}

TEST(LocationIndex, KeepsLinesWithADriveColonCutTo63) {
  std::string seventy = "C:\\" + std::string(67, 'X');
  // 3 + 58 + 2 + 5 = 68 characters: the cut to 63 falls just after the two blanks, and trimming
  // then leaves 61. Trimming before the cut would leave those blanks in.
  std::string cutOnBlanks = "D:\\" + std::string(58, 'Y') + "  " + std::string(5, 'Z');
  LocationTable table = Load(
      "C:\\FILES\\UTIL\\   \r\n"  // 1: trailing blanks go
      "C:\\FILES\\UTIL\r\n"       // 2: no closing backslash, kept as is
      "E:\r\n"                    // 3: a drive alone
      " C:\\LEAD\\\r\n"           // 4: a leading blank fails the test
      "C\r\n"                     // 5: one character
      "\r\n"                      // 6: empty
      "NOTALOCATION\r\n"          // 7
      + seventy + "\r\n"          // 8
      + cutOnBlanks + "\r\n"      // 9: the cut leaves blanks, then they go
      "c:\\lower\\\t\r\n");       // 10: a tab is no blank
  EXPECT_EQ(table.LocationOf(0), "");
  EXPECT_EQ(table.LocationOf(1), "C:\\FILES\\UTIL\\");
  EXPECT_EQ(table.LocationOf(2), "C:\\FILES\\UTIL");
  EXPECT_EQ(table.LocationOf(3), "E:");
  for (int area : {4, 5, 6, 7}) EXPECT_EQ(table.LocationOf(area), "") << area;
  EXPECT_EQ(table.LocationOf(8), seventy.substr(0, 63));
  EXPECT_EQ(table.LocationOf(9), cutOnBlanks.substr(0, 61));
  EXPECT_EQ(table.LocationOf(10), "c:\\lower\\\t");
  EXPECT_EQ(table.LocationOf(11), "");
}

TEST(LocationIndex, StopsAtCtrlZAndNeverFillsAreaZero) {
  LocationTable table = Load("C:\\ONE\\\r\nC:\\TWO\r\nC:\\THREE\\\r\nC:\\FO\x1AUR\\\r\nC:\\FIVE\\\r\n");
  EXPECT_EQ(table.LocationOf(3), "C:\\THREE\\");
  EXPECT_EQ(table.LocationOf(4), "C:\\FO");
  EXPECT_EQ(table.LocationOf(5), "");
}

TEST(LocationIndex, LinesAfterThe999thLeaveTheTableAlone) {
  std::string bytes;
  for (int n = 1; n <= 1005; ++n) bytes += "C:\\A" + std::to_string(n) + "\\\r\n";
  LocationTable table = Load(bytes);
  EXPECT_EQ(table.LocationOf(0), "");
  EXPECT_EQ(table.LocationOf(999), "C:\\A999\\");
  EXPECT_EQ(table.LocationOf(1000), "");
  EXPECT_EQ(table.LocationOf(-1), "");
}

}  // namespace
}  // namespace zemp
