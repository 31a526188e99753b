#include "index/file_index.h"

#include <gtest/gtest.h>

#include "dos/dos_file_system.h"
#include "dos/testing/memory_file_system.h"
#include "platform/memory/memory_console.h"
#include "platform/native_host.h"
#include "platform/testing/temp_folder.h"
#include "text/stop.h"

namespace zemp {
namespace {

// Row 1 as the reader leaves it: a name at column 25, a count at column 40.
std::string RowOne(const std::string& name, const std::string& count) {
  std::string row = std::string(24, ' ') + name;
  row.resize(39, ' ');
  return row + count;
}

// A library on drive D: with areas 1 (D:\ONE\) and 2 (D:\TWO\), its
// folders read ahead by the threads of the parameter.
class FileIndexTest : public ::testing::TestWithParam<unsigned> {
 protected:
  FileIndexTest() {
    library_.Write("ONE/GAME12.ZIP", "12345");
    library_.Write("ONE/DOOM.ZIP", "1");
    library_.Write("two/game13.zip", "123456");
    DriveMap drives;
    drives.Map('D', library_.path());
    fileSystem_ = NewDosFileSystem(NewHost(), drives, library_.path(), SIZE_MAX, GetParam());
    locations_.entries[1] = "D:\\ONE\\";
    locations_.entries[2] = "D:\\TWO\\";
  }

  // Reads `index` record by record as the scan does; returns the names.
  std::vector<std::string> Scan(const std::string& index) {
    index_ = std::make_unique<TextFile>(std::make_unique<StringSource>(index));
    reader_ = std::make_unique<FileIndexReader>(*index_, "FIDX.DEF", locations_, *fileSystem_,
                                                m_.console, tally_, &fileSystem_->lookAhead());
    std::vector<std::string> names;
    while (!reader_->AtEnd()) {
      reader_->ReadNextRecord(record_);
      names.push_back(record_.name);
    }
    return names;
  }

  TempFolder library_;
  std::unique_ptr<DosFileSystem> fileSystem_;
  LocationTable locations_;
  MemoryConsole m_;
  ScanTally tally_;
  std::unique_ptr<TextFile> index_;
  std::unique_ptr<FileIndexReader> reader_;
  FileRecord record_;
};

TEST_P(FileIndexTest, FillsTheRecordFromTheLineAndTheDisk) {
  EXPECT_EQ(Scan("GAME13.ZIP  2\r\n"), std::vector<std::string>{"GAME13.ZIP"});
  EXPECT_EQ(record_.fullPath, "D:\\TWO\\GAME13.ZIP");
  EXPECT_EQ(record_.area, 2);
  reader_->Confirm(record_);  // the size and date, as a file that may pair is told
  EXPECT_EQ(record_.size, 6);
  EXPECT_EQ(record_.date.size(), 10u);
  EXPECT_NE(record_.date, "00-00-0000");
  EXPECT_EQ(record_.extension, "ZIP");
  EXPECT_EQ(record_.baseName, "GAME");
  EXPECT_EQ(m_.Row(1), RowOne("GAME13.ZIP  ", " 1"));
}

TEST_P(FileIndexTest, PassesOverMissingFilesButTakesTheLastLine) {
  EXPECT_EQ(Scan("GAME12.ZIP  1\r\nGONE.ZIP    1\r\nGAME13.ZIP  2\r\nLAST.ZIP    2\r\n"),
            (std::vector<std::string>{"GAME12.ZIP", "GAME13.ZIP", "LAST.ZIP"}));
  EXPECT_EQ(record_.size, 0);
  EXPECT_EQ(record_.date, "00-00-0000");
  EXPECT_EQ(record_.fullPath, "D:\\TWO\\LAST.ZIP");
  EXPECT_EQ(reader_->lineCount(), 4);
}

TEST_P(FileIndexTest, AnIndexOfMissingFilesGivesTheLastLineInOneCall) {
  EXPECT_EQ(Scan("A.ZIP       1\r\nB.ZIP       1\r\nC.ZIP       2"), std::vector<std::string>{"C.ZIP"});
  EXPECT_EQ(reader_->lineCount(), 3);
  EXPECT_EQ(m_.Row(1), RowOne("C.ZIP       ", " 3"));
}

// The summary tells an area whose folder cannot be reached from one whose
// files are merely gone by the code of its lookups.
TEST_P(FileIndexTest, CountsEveryLookupAndEachAreasLastFailure) {
  locations_.entries[3] = "E:\\GAMES\\";     // an unmapped drive
  locations_.entries[4] = "D:\\NOWHERE\\";   // a folder that does not exist
  Scan("GAME12.ZIP  1\r\nGONE.ZIP    1\r\nA.ZIP       3\r\nB.ZIP       4\r\n"
       "C.ZIP       1000\r\nDOOM.ZIP    1\r\n");
  EXPECT_EQ(tally_.linesRead, 6);
  EXPECT_EQ(tally_.filesFound, 2);
  EXPECT_EQ(tally_.filesMissing, 4);
  EXPECT_EQ(tally_.linesJumped, 0);
  struct Expected {
    int area;
    int64_t found, missing;
    uint16_t lastFailure;
  } expected[] = {
      {1, 2, 1, dos_error::kFileNotFound},
      {3, 0, 1, dos_error::kInvalidDrive},
      {4, 0, 1, dos_error::kPathNotFound},
      {2, 0, 0, 0},
  };
  for (const Expected& e : expected) {
    const ScanTally::AreaLookups& area = tally_.areas[static_cast<size_t>(e.area)];
    EXPECT_EQ(area.found, e.found) << e.area;
    EXPECT_EQ(area.missing, e.missing) << e.area;
    EXPECT_EQ(area.lastFailure, e.lastFailure) << e.area;
  }
}

TEST_P(FileIndexTest, RowOneCountsEveryLineThroughEachNewDigit) {
  for (int lines : {1, 9, 10, 99, 100, 1000, 1001}) {
    std::string index;
    for (int i = 0; i < lines; ++i) index += "GONE.ZIP    1\r\n";
    tally_ = ScanTally();
    Scan(index);
    EXPECT_EQ(m_.Row(1), RowOne("GONE.ZIP    ", " " + std::to_string(lines))) << lines;
  }
}

TEST_P(FileIndexTest, ShortLinesLeaveTheRestOfTheNameOnRowOne) {
  Scan("GAME12.ZIP  1\r\nAB\r\n");
  EXPECT_EQ(m_.Row(1), RowOne("ABME12.ZIP  ", " 2"));
  EXPECT_EQ(record_.area, 0);
  EXPECT_EQ(record_.fullPath, "AB") << "area 0 has the empty location";
}

TEST_P(FileIndexTest, AreasWithoutALocationAreNeverLookedUpInTheWorkingFolder) {
  for (const char* line : {"GAME12.ZIP  1000", "GAME12.ZIP  -1", "GAME12.ZIP  32767"}) {
    Scan(std::string(line) + "\r\n");
    EXPECT_EQ(record_.fullPath, "") << line;
    EXPECT_EQ(record_.size, 0) << line;
  }
}

TEST_P(FileIndexTest, AnAreaOutsideTheSixteenBitRangeEndsTheRun) {
  try {
    Scan("GAME12.ZIP  1\r\nGAME12.ZIP  32768\r\n");
    FAIL() << "no failure";
  } catch (const IndexLineError& failure) {
    EXPECT_STREQ(failure.what(), "Area number out of range in FIDX.DEF line 2: GAME12.ZIP  32768");
  }
}

struct JumpCase {
  const char* what;
  std::string jumpText;
  std::vector<std::string> names;  // the records after the first
  int lineCount;
};

TEST_P(FileIndexTest, JumpSearchPassesOverLinesWithoutTheText) {
  const std::string index =
      "GAME12.ZIP  1\r\n"
      "DOOM.ZIP    1\r\n"
      "GONE12.ZIP  1\r\n"   // holds "12" but is missing: the search ends, the read goes on
      "DOOM.ZIP    1\r\n"
      "GAME13.ZIP  2\r\n";
  const JumpCase cases[] = {
      {"stops at a line holding the text", "GAME13", {"GAME13.ZIP"}, 5},
      {"the area number counts", "  2", {"GAME13.ZIP"}, 5},
      {"a found line whose file is missing", "GONE", {"DOOM.ZIP", "GAME13.ZIP"}, 5},
      {"text nowhere: the last line is taken", "NOWHERE", {"GAME13.ZIP"}, 5},
      {"case matters", "game13", {"GAME13.ZIP"}, 5},
      {"no jump", "", {"DOOM.ZIP", "DOOM.ZIP", "GAME13.ZIP"}, 5},
  };
  for (const JumpCase& c : cases) {
    index_ = std::make_unique<TextFile>(std::make_unique<StringSource>(index));
    ScanTally tally;
    FileIndexReader reader(*index_, "FIDX.DEF", locations_, *fileSystem_, m_.console, tally,
                           &fileSystem_->lookAhead());
    reader.ReadNextRecord(record_);
    reader.JumpTo(c.jumpText);
    std::vector<std::string> names;
    while (!reader.AtEnd()) {
      reader.ReadNextRecord(record_);
      names.push_back(record_.name);
    }
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(reader.lineCount(), c.lineCount) << c.what;
    EXPECT_EQ(tally.linesRead, c.lineCount) << c.what;
    EXPECT_EQ(tally.filesFound + tally.filesMissing + tally.linesJumped, c.lineCount) << c.what;
    EXPECT_EQ(reader.jumpText(), "") << c.what;
  }
}

TEST_P(FileIndexTest, ANameIsFoundWhereverTheLocationAndTheNameTogetherLead) {
  locations_.entries[3] = "D:\\ONE\\GA";  // the name completes the last component
  locations_.entries[4] = "D:ONE\\";       // no separator after the drive
  locations_.entries[5] = "D:\\";
  struct Case {
    const char* line;
    const char* fullPath;
    int64_t size;  // -1: missing
  };
  const Case cases[] = {
      {"ME12.ZIP    3", "D:\\ONE\\GAME12.ZIP", 5},
      {"GAME12.ZIP  4", "D:ONE\\GAME12.ZIP", 5},
      {"ONE\\DOOM.ZIP5", "D:\\ONE\\DOOM.ZIP", 1},
      {"TWO/GAME13.Z5", "D:\\TWO/GAME13.Z", -1},
      {"two\\game1?.*5", "D:\\two\\game1?.*", 6},
      {"GAME1?.ZIP  2", "D:\\TWO\\GAME1?.ZIP", 6},
      {"NONE.ZIP    2", "D:\\TWO\\NONE.ZIP", -1},
  };
  for (const Case& c : cases) {
    Scan(std::string(c.line) + "\r\n");
    EXPECT_EQ(record_.fullPath, c.fullPath) << c.line;
    reader_->Confirm(record_);
    EXPECT_EQ(record_.size, c.size < 0 ? 0 : c.size) << c.line;
    EXPECT_EQ(record_.date == "00-00-0000", c.size < 0) << c.line;
  }
}

TEST_P(FileIndexTest, EveryAreaOfALargeIndexIsFoundWithItsSizeAndDate) {
  // Enough folders and lines that the read-ahead runs ahead of the scan.
  std::string index;
  for (int area = 1; area <= 300; ++area) {
    std::string folder = "A" + std::to_string(area);
    locations_.entries[area] = "D:\\" + folder + "\\";
    library_.Write(folder + "/F" + std::to_string(area) + ".ZIP", std::string(area, 'x'));
  }
  for (int line = 0; line < 3000; ++line) {
    int area = 1 + (line * 7) % 300;
    std::string name = (line % 3 == 0 ? "F" : "G") + std::to_string(area) + ".ZIP";
    name.resize(12, ' ');
    index += name + std::to_string(area) + "\r\n";
  }
  index += "END.ZIP     1\r\n";
  std::vector<std::string> names;
  index_ = std::make_unique<TextFile>(std::make_unique<StringSource>(index, 1000));
  reader_ = std::make_unique<FileIndexReader>(*index_, "FIDX.DEF", locations_, *fileSystem_,
                                              m_.console, tally_, &fileSystem_->lookAhead());
  while (!reader_->AtEnd()) {
    reader_->ReadNextRecord(record_);
    if (reader_->AtEnd()) break;
    ASSERT_EQ(record_.name, "F" + std::to_string(record_.area) + ".ZIP");
    reader_->Confirm(record_);
    ASSERT_EQ(record_.size, record_.area);
    ASSERT_NE(record_.date, "00-00-0000");
    names.push_back(record_.name);
  }
  EXPECT_EQ(names.size(), 1000u);
}

// A look-ahead over the memory face that keeps the folder texts of each
// Foresee call, and takes `room` folders in all.
class RecordingLookAhead : public LookAhead {
 public:
  explicit RecordingLookAhead(FileSystem& files) : files_(files) {}
  uint32_t FolderNumber(std::string_view folderText) override {
    if (folderText == longWay) return 0;
    texts_.emplace_back(folderText);
    return static_cast<uint32_t>(texts_.size());
  }
  uint16_t FindFirstIn(FindBuffer& buffer, uint32_t folder, std::string_view last,
                       uint16_t attribute, FindDetail) override {
    return files_.FindFirst(buffer, texts_.at(folder - 1) + std::string(last), attribute);
  }
  size_t Foresee(const uint32_t* folders, size_t count) override {
    std::vector<std::string>& call = calls.emplace_back();
    for (size_t i = 0; i < count; ++i) call.push_back(texts_.at(folders[i] - 1));
    size_t taken = std::min(count, room);
    room -= taken;
    return taken;
  }
  bool readsAhead() const override { return true; }
  uint64_t invalidations() const override { return invalidated; }

  std::vector<std::vector<std::string>> calls;
  size_t room = SIZE_MAX;
  std::string longWay;  // the folder text given no number
  uint64_t invalidated = 0;

 private:
  FileSystem& files_;
  std::vector<std::string> texts_;
};

// Areas 1 to 4 at D:\A1\ to D:\A4\, each holding F.ZIP, on the memory face.
class FileIndexForesight : public testing::Test {
 protected:
  FileIndexForesight() {
    for (int area = 1; area <= 4; ++area) {
      std::string folder = "D:\\A" + std::to_string(area) + "\\";
      locations.entries[area] = folder;
      files.AddFile(folder + "F.ZIP", "x");
    }
  }

  MemoryFileSystem files;
  LocationTable locations;
};

// The folders that the lines buffered ahead name go in one call, each once
// and in the order of the lines; those not taken are asked for again, from
// the first, with the next line read, one at a time while the read-ahead
// takes them (a full read-ahead has room for a folder only as the scan
// takes one), so that a full read-ahead never costs a look at the whole
// buffer for each line.
TEST_F(FileIndexForesight, TheFoldersOfTheLinesAheadAreAskedForInOneCall) {
  RecordingLookAhead ahead(files);
  ahead.room = 2;
  TextFile index(std::make_unique<StringSource>(
      "F.ZIP       1\r\nF.ZIP       2\r\nF.ZIP       1\r\nF.ZIP       3\r\n"
      "F.ZIP       4\r\nF.ZIP       1\r\n"));
  MemoryConsole m;
  ScanTally tally;
  FileIndexReader reader(index, "FIDX.DEF", locations, files, m.console, tally, &ahead);
  FileRecord record;
  std::vector<std::string> paths;
  while (!reader.AtEnd()) {
    reader.ReadNextRecord(record);
    paths.push_back(record.fullPath);
    ahead.room = paths.size() == 2 ? SIZE_MAX : ahead.room;
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"D:\\A1\\F.ZIP", "D:\\A2\\F.ZIP", "D:\\A1\\F.ZIP",
                                             "D:\\A3\\F.ZIP", "D:\\A4\\F.ZIP", "D:\\A1\\F.ZIP"}));
  EXPECT_EQ(tally.filesFound, 6);
  using Call = std::vector<std::string>;
  EXPECT_EQ(ahead.calls, (std::vector<Call>{Call{"D:\\A2\\", "D:\\A1\\", "D:\\A3\\", "D:\\A4\\"},
                                            Call{"D:\\A3\\"}, Call{"D:\\A3\\"},
                                            Call{"D:\\A4\\"}}));
}

// A folder foreseen is not asked for again until a folder is dropped, and
// then it is, however long every area's folder had been foreseen; an area
// whose paths go the long way is never asked for. Each read of the index
// brings two lines, so that the foresight sees the second as the first is
// read.
TEST_F(FileIndexForesight, FoldersAreAskedForAgainOnceAFolderWasDropped) {
  RecordingLookAhead ahead(files);
  ahead.longWay = "D:\\A2\\";
  std::string index;
  for (int area : {1, 3, 2, 4, 1, 1, 3, 4, 3, 4, 1, 3}) {
    index += "F.ZIP       " + std::to_string(area) + "\r\n";
  }
  TextFile file(std::make_unique<StringSource>(index, 30));
  MemoryConsole m;
  ScanTally tally;
  FileIndexReader reader(file, "FIDX.DEF", locations, files, m.console, tally, &ahead);
  FileRecord record;
  while (!reader.AtEnd()) {
    reader.ReadNextRecord(record);
    if (tally.linesRead == 8) ahead.invalidated = 1;
  }
  EXPECT_EQ(tally.filesFound, 12);
  using Call = std::vector<std::string>;
  EXPECT_EQ(ahead.calls, (std::vector<Call>{Call{"D:\\A3\\"}, Call{"D:\\A4\\"}, Call{"D:\\A1\\"},
                                            Call{"D:\\A4\\"}, Call{"D:\\A3\\"}}));
}

INSTANTIATE_TEST_SUITE_P(Threads, FileIndexTest, testing::Values(0u, 4u));

}  // namespace
}  // namespace zemp
