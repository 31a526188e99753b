#include "detect/record_window.h"

#include <gtest/gtest.h>

namespace zemp {
namespace {

FileRecord Record(const std::string& name) {
  FileRecord record;
  record.name = name;
  record.size = 100;
  return record;
}

// Reads `record` as the driver does, then shifts.
void ReadAndShift(RecordWindow& window, const std::string& name) {
  window.current = Record(name);
  ShiftWindow(window);
}

TEST(RecordWindow, KeepsDeletedFilesOutOfTheWindow) {
  // R1/R2 and R3/R4 form pairs: A of the first pair is deleted, both of the
  // second; R5 is then compared with the empty record that saved still holds.
  RecordWindow window;
  ReadAndShift(window, "R1");
  EXPECT_EQ(window.previous.name, "R1");
  EXPECT_EQ(window.saved.name, "");

  window.current = Record("R2");
  window.aKilled = true;  // the operator deletes R1
  ShiftWindow(window);
  EXPECT_EQ(window.previous.name, "R2");
  EXPECT_EQ(window.saved.name, "");

  ReadAndShift(window, "R3");  // no pair; aKilled is still true
  EXPECT_EQ(window.previous.name, "R3");
  EXPECT_EQ(window.saved.name, "");

  window.current = Record("R4");
  window.aKilled = window.bKilled = true;  // both deleted
  ShiftWindow(window);
  EXPECT_FALSE(window.bKilled);
  EXPECT_TRUE(window.aKilled) << "aKilled lasts until the next review";
  EXPECT_EQ(window.previous.name, "");
  EXPECT_EQ(window.previous.size, 0);
}

TEST(RecordWindow, DeletedCurrentIsDroppedAndPreviousStays) {
  RecordWindow window;
  ReadAndShift(window, "R1");
  ReadAndShift(window, "R2");
  EXPECT_EQ(window.saved.name, "R1");
  window.current = Record("R3");
  window.bKilled = true;
  ShiftWindow(window);
  EXPECT_FALSE(window.bKilled);
  EXPECT_EQ(window.previous.name, "R2");
  EXPECT_EQ(window.saved.name, "R1");
  ReadAndShift(window, "R4");
  EXPECT_EQ(window.previous.name, "R4");
  EXPECT_EQ(window.saved.name, "R2");
}

}  // namespace
}  // namespace zemp
