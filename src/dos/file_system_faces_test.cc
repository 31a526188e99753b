// The rules every face of the file system keeps alike, each test run on the
// host's own face over a scratch folder and on the in-memory face, both
// holding the same tree (less what the host cannot hold: see Unheld).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "dos/dos_file_system.h"
#include "dos/testing/memory_file_system.h"
#include "platform/native_host.h"
#include "platform/testing/scratch_host.h"
#include "platform/testing/temp_folder.h"

namespace zemp {
namespace {

// A tree built from exact DOS paths ("D:\GAMES\GAME12.ZIP", each component
// as written) on a face, and the services over it. Every drive lies where a
// drive map may put it; the working folder is C:\WORK.
class DosTree {
 public:
  virtual ~DosTree() = default;
  virtual const char* name() const = 0;
  virtual FileSystem& files() = 0;
  virtual void AddFile(std::string_view path, std::string_view bytes, uint16_t dateWord) = 0;
  virtual void AddFolder(std::string_view path) = 0;
  // What the face can hold (ScratchHost::CanLink, HoldsCaseTwins).
  virtual bool CanLink() { return true; }
  virtual bool HoldsCaseTwins() { return true; }
  // A symbolic link to the entry at the exact DOS path `target`.
  virtual void AddLink(std::string_view path, std::string_view target) = 0;
  virtual void SetReadOnly(std::string_view path) = 0;
  // Drive `letter`'s root is the folder at `folder`; before files().
  virtual void MapDrive(char letter, std::string_view folder) = 0;
  virtual bool Exists(std::string_view path) = 0;
  virtual std::string Bytes(std::string_view path) = 0;
  // The names in the folder at `path`, in byte order.
  virtual std::vector<std::string> NamesIn(std::string_view path) = 0;
  // The host path that HostPathOf gives for an entry found as `path`.
  virtual std::string HostOf(std::string_view path) = 0;
};

class MemoryTree : public DosTree {
 public:
  MemoryTree() : files_("C:\\WORK") {}
  const char* name() const override { return "memory"; }
  FileSystem& files() override { return files_; }
  void AddFile(std::string_view path, std::string_view bytes, uint16_t dateWord) override {
    files_.AddFile(path, bytes, dateWord);
  }
  void AddFolder(std::string_view path) override { files_.AddFolder(path); }
  void AddLink(std::string_view path, std::string_view target) override {
    files_.AddLink(path, target);
  }
  void SetReadOnly(std::string_view path) override { files_.SetReadOnly(path); }
  void MapDrive(char letter, std::string_view folder) override { files_.MapDrive(letter, folder); }
  bool Exists(std::string_view path) override { return files_.Exists(path); }
  std::string Bytes(std::string_view path) override { return files_.Bytes(path); }
  std::vector<std::string> NamesIn(std::string_view path) override { return files_.Names(path); }
  std::string HostOf(std::string_view path) override { return files_.HostOf(path); }

 private:
  MemoryFileSystem files_;
};

// Drive X: is the scratch folder's "x"; C: its "c", holding the working
// folder. The host's own face, through a scratch host.
class HostTree : public DosTree {
 public:
  HostTree() { Drive('C'); }
  const char* name() const override { return HostFaceName(); }
  FileSystem& files() override {
    if (!files_) files_ = NewDosFileSystem(NewHost(), drives_, HostOf("C:\\WORK"));
    return *files_;
  }
  bool CanLink() override { return scratch_.CanLink(); }
  bool HoldsCaseTwins() override { return scratch_.HoldsCaseTwins(); }
  void AddFile(std::string_view path, std::string_view bytes, uint16_t dateWord) override {
    // Written beside and renamed over, so that a replaced file is a new one.
    std::string host = HostOf(path);
    std::string fresh = Relative(host) + ".new~";
    scratch_.Write(fresh, bytes);
    struct tm noon = {};
    noon.tm_year = (dateWord >> 9) + 80;
    noon.tm_mon = ((dateWord >> 5) & 15) - 1;
    noon.tm_mday = dateWord & 31;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    scratch_.SetModified(fresh, int64_t{mktime(&noon)} * 1'000'000'000);
    ASSERT_EQ(scratch_.host().Replace(scratch_.HostPath(fresh), host), 0) << host;
  }
  void AddFolder(std::string_view path) override { scratch_.MakeFolder(Relative(HostOf(path))); }
  void AddLink(std::string_view path, std::string_view target) override {
    std::string relative = Relative(HostOf(path));
    scratch_.MakeFolder(relative.substr(0, relative.rfind('/')));
    scratch_.Link(relative, HostOf(target));
  }
  void SetReadOnly(std::string_view path) override {
    scratch_.SetMode(Relative(HostOf(path)), 0444);
  }
  void MapDrive(char letter, std::string_view folder) override {
    scratch_.MakeFolder(Relative(HostOf(folder)));
    drives_.Map(letter, HostOf(folder));
    mapped_.push_back(letter);
  }
  bool Exists(std::string_view path) override { return scratch_.Exists(Relative(HostOf(path))); }
  std::string Bytes(std::string_view path) override {
    return scratch_.Read(Relative(HostOf(path)));
  }
  std::vector<std::string> NamesIn(std::string_view path) override {
    return scratch_.Names(Relative(HostOf(path)));
  }
  std::string HostOf(std::string_view path) override {
    std::string host = Drive(path[0]);
    std::string_view rest = path.substr(2);
    while (!rest.empty() && rest[0] == '\\') rest.remove_prefix(1);
    if (!rest.empty()) host += "/" + std::string(rest);
    std::replace(host.begin(), host.end(), '\\', '/');
    return host;
  }

 private:
  // The host folder of a drive, mapped and made at its first use.
  std::string Drive(char letter) {
    std::string drive(1, static_cast<char>(letter - 'A' + 'a'));
    if (mapped_.find(letter) == std::string::npos) {
      drives_.Map(letter, scratch_.MakeFolder(drive));
      mapped_.push_back(letter);
    }
    return *drives_.Folder(letter);
  }
  std::string Relative(const std::string& host) const {
    return host.substr(scratch_.path().size() + 1);
  }

  ScratchHost scratch_{Face::kHost};
  DriveMap drives_;
  std::string mapped_;  // the drives mapped so far (C: is the host root until then)
  std::unique_ptr<FileSystem> files_;
};

std::unique_ptr<DosTree> NewDosTree(Face face) {
  if (face == Face::kHost) return std::make_unique<HostTree>();
  return std::make_unique<MemoryTree>();
}

// Drive D: holds GAMES with two files that differ only in letter case,
// others, a read-only file, a folder, links to a file, a folder and nowhere,
// a hidden file and a folder for wildcards; C:\WORK, the working folder,
// holds HERE.TXT, and C:\KILLED.FIL is the open kill log. A host that makes
// no links, or holds no two names that differ only in case, gets the tree
// without them.
class FacesFixture : public testing::Test {
 protected:
  void Build(DosTree& face) {
    const uint16_t day = DosDateWord(1994, 1, 9);
    face.AddFile("D:\\GAMES\\GAME12.ZIP", "12345", DosDateWord(1993, 6, 14));
    if (face.HoldsCaseTwins()) face.AddFile("D:\\GAMES\\game12.zip", "123", day);
    face.AddFile("D:\\GAMES\\Doom.zip", "1234", day);
    face.AddFile("D:\\GAMES\\ONLY.ZIP", "1", day);
    face.AddFile("D:\\GAMES\\LOCKED.ZIP", "1", day);
    face.SetReadOnly("D:\\GAMES\\LOCKED.ZIP");
    face.AddFolder("D:\\GAMES\\OLD.ZIP");
    if (face.CanLink()) {
      face.AddLink("D:\\GAMES\\LINK.ZIP", "D:\\GAMES\\Doom.zip");
      face.AddLink("D:\\ALSO", "D:\\GAMES");
      face.AddLink("D:\\GAMES\\GONE.ZIP", "D:\\NOWHERE");
    }
    face.AddFile("D:\\GAMES\\.HIDDEN", "1", day);
    // First in order, but with no short name.
    face.AddFile("D:\\W\\a-long-name.txt", "1", day);
    face.AddFolder("D:\\W\\A0.TXT");          // a folder is never found
    face.AddFile("D:\\W\\B.TXT", "22", day);  // before a.txt in byte order
    face.AddFile("D:\\W\\a.txt", "333", day);
    face.AddFile("D:\\W\\readme", "4444", day);
    face.AddFile("D:\\W\\c1.txt", "55555", day);
    if (face.CanLink()) face.AddLink("D:\\W\\c0.txt", "D:\\W\\NOWHERE");  // matches, but is no file
    face.AddFile("C:\\WORK\\HERE.TXT", "12", day);
  }

  void SetUpFace(Face face) {
    face_ = NewDosTree(face);
    Build(*face_);
  }

  FileSystem& files() { return face_->files(); }

  // Why a case that names `name` cannot run on this face: it goes through
  // a link (LINK.ZIP, ALSO, GONE.ZIP, a test's own LINK) that the face could
  // not make, or names game12.zip, GAME12.ZIP's twin in case; nullptr when
  // it can run.
  const char* Unheld(std::string_view name) const {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!face_->CanLink()) {
      for (const char* linked : {"LINK", "ALSO", "GONE"}) {
        if (upper.find(linked) != std::string::npos) return ScratchHost::kNoLinks;
      }
    }
    if (!face_->HoldsCaseTwins() && name.find("game12.zip") != std::string_view::npos) {
      return ScratchHost::kNoCaseTwins;
    }
    return nullptr;
  }

  // The open kill log, C:\KILLED.FIL.
  AppendFile& log() {
    if (!log_) {
      std::string reason;
      log_ = files().OpenAppendFile("C:\\KILLED.FIL", reason);
      EXPECT_TRUE(log_) << reason;
    }
    return *log_;
  }

  // Deletes the file as the answer does, once FindFirst has shown it.
  uint16_t Kill(std::string_view name) {
    AppendFile& killLog = log();
    FindBuffer shown;
    if (files().FindFirst(shown, name, 0) != 0) shown = FindBuffer();
    return files().KillFile(name, shown.identity, killLog);
  }

  // The size FindFirst reports, or minus its DOS code.
  int64_t FoundSizeOf(std::string_view name) {
    FindBuffer buffer;
    uint16_t code = files().FindFirst(buffer, name, 0);
    return code == 0 ? FoundSize(buffer) : -int64_t{code};
  }

  std::unique_ptr<DosTree> face_;
  std::unique_ptr<AppendFile> log_;
};

// The fixture for a test run on each face.
class FacesTest : public FacesFixture, public testing::WithParamInterface<Face> {
 protected:
  void SetUp() override { SetUpFace(GetParam()); }
};

// The fixture for a table of cases, each run on each face.
template <typename Case>
class FacesCaseTest : public FacesFixture,
                      public testing::WithParamInterface<std::tuple<Face, Case>> {
 protected:
  void SetUp() override { SetUpFace(std::get<0>(this->GetParam())); }
  const Case& TheCase() const { return std::get<1>(this->GetParam()); }
};

template <typename Case, size_t N>
auto OnEachFace(const Case (&table)[N]) {
  return testing::Combine(testing::ValuesIn(kBothFaces), testing::ValuesIn(table));
}

INSTANTIATE_TEST_SUITE_P(Faces, FacesTest, testing::ValuesIn(kBothFaces));

struct LookupCase {
  const char* name;
  int64_t sizeOrCode;  // the size found, or minus the DOS code
};
void PrintTo(const LookupCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

using FacesLookupTest = FacesCaseTest<LookupCase>;

TEST_P(FacesLookupTest, FindFirstFindsWhateverTheCaseAndTheFirstFileAWildcardMatches) {
  if (const char* why = Unheld(TheCase().name)) GTEST_SKIP() << why;
  EXPECT_EQ(FoundSizeOf(TheCase().name), TheCase().sizeOrCode) << face_->name();
}

const LookupCase kLookups[] = {
    {"D:\\GAMES\\GAME12.ZIP", 5},  // the exact case wins
    {"D:\\GAMES\\game12.zip", 3},
    {"d:/games/Game12.Zip", 5},  // else the first in byte order
    {"D:\\GAMES\\DOOM.ZIP", 4},
    {"D:\\GAMES\\LINK.ZIP", 4},
    {"D:\\ALSO\\DOOM.ZIP", 4},
    {"D:\\GAMES\\GONE.ZIP", -2},
    {"D:\\GAMES\\OLD.ZIP", -2},
    {"D:\\GAMES\\.HIDDEN", -2},
    {"D:\\GAMES\\", -2},
    {"D:\\GAMES\\OLD.ZIP\\..", -2},
    {"D:\\GAMES\\NONE.ZIP", -2},
    {"D:\\NONE\\GAME12.ZIP", -3},
    {"D:\\..\\..\\GAMES\\.\\DOOM.ZIP", 4},
    {"D:GAMES\\DOOM.ZIP", 4},
    {"E:\\GAME12.ZIP", -15},
    {"HERE.TXT", 2},
    {"..\\WORK\\HERE.TXT", 2},
    {"\\WORK\\HERE.TXT", 2},
    {"", -2},
    {"D:\\GAMES\\*.ZIP", 4},  // Doom.zip comes first
    {"D:\\GAMES\\G*.ZIP", 5},
    {"D:\\GAMES\\OLD.*", -18},
    {"D:\\GA?ES\\DOOM.ZIP", -3},  // a wildcard before the last component
    {"D:\\W\\*.TXT", 3},
    {"D:\\W\\a*.*", 3},
    {"D:\\W\\*", 4},
    {"D:\\W\\?.TXT", 3},
    {"D:\\W\\c?.TXT", 5},
    {"D:\\W\\B*.*", 2},
    {"D:\\W\\*.ZIP", -18},
    {"D:\\W\\A-LONG*.*", -18},
};
INSTANTIATE_TEST_SUITE_P(Faces, FacesLookupTest, OnEachFace(kLookups));

TEST_P(FacesTest, FindFirstTellsTheDateAndFileExistsTakesFilesOnly) {
  FindBuffer buffer;
  ASSERT_EQ(files().FindFirst(buffer, "D:\\GAMES\\GAME12.ZIP", 0), 0);
  EXPECT_EQ(FoundDate(buffer), "06-14-1993");
  EXPECT_NE(buffer.identity.inode, 0u);
  FindBuffer again;
  ASSERT_EQ(files().FindFirst(again, "d:\\games\\Game12.Zip", 0), 0);
  EXPECT_EQ(again.identity, buffer.identity) << "one file, one identity";
  EXPECT_EQ(FoundSizeOf(std::string_view("D:\\GAMES\\DOOM.ZIP\0XYZ", 21)), 4)
      << "a zero byte ends the name";

  EXPECT_TRUE(files().FileExists("d:\\games\\doom.zip"));
  if (face_->CanLink()) {
    EXPECT_TRUE(files().FileExists("D:\\GAMES\\LINK.ZIP"));
    EXPECT_FALSE(files().FileExists("D:\\GAMES\\GONE.ZIP"));
  }
  EXPECT_FALSE(files().FileExists("D:\\GAMES\\OLD.ZIP"));
  EXPECT_FALSE(files().FileExists("D:\\GAMES\\NONE.ZIP"));
  EXPECT_FALSE(files().FileExists("D:\\GAMES\\*.ZIP"));
  EXPECT_FALSE(files().FileExists(""));
}

struct KillCase {
  const char* name;
  uint16_t code;
  const char* goneAfter;  // the entry that no longer exists after a deletion
};
void PrintTo(const KillCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

using FacesKillTest = FacesCaseTest<KillCase>;

TEST_P(FacesKillTest, KillFileDeletesExactlyTheNamedFileOrRefuses) {
  const KillCase& c = TheCase();
  if (const char* why = Unheld(c.name)) GTEST_SKIP() << why;
  EXPECT_EQ(Kill(c.name), c.code) << face_->name();
  if (c.code == 0) {
    EXPECT_FALSE(face_->Exists(c.goneAfter)) << face_->name();
    EXPECT_EQ(FoundSizeOf(c.name), -2) << face_->name() << ": the deletion is seen";
  }
  EXPECT_EQ(face_->Bytes("D:\\GAMES\\Doom.zip"), "1234")
      << face_->name() << ": a link's target stays";
  log_.reset();
  EXPECT_EQ(face_->Bytes("C:\\KILLED.FIL"), c.code == 0 ? std::string(c.name) + "\r\n" : "")
      << face_->name();
  for (const char* kept : {"D:\\GAMES\\Doom.zip", "D:\\GAMES\\LOCKED.ZIP", "D:\\GAMES\\OLD.ZIP",
                           "D:\\GAMES", "D:\\GAMES\\.HIDDEN"}) {
    EXPECT_TRUE(face_->Exists(kept)) << face_->name() << ": " << kept;
  }
}

const KillCase kKills[] = {
    {"D:\\GAMES\\only.zip", 0, "D:\\GAMES\\ONLY.ZIP"},
    {"D:\\GAMES\\LINK.ZIP", 0, "D:\\GAMES\\LINK.ZIP"},  // the link goes, its target stays
    {"D:\\GAMES\\GONE.ZIP", 2, nullptr},
    {"D:\\GAMES\\LOCKED.ZIP", 5, nullptr},  // even when run as root
    {"D:\\GAMES\\OLD.ZIP", 5, nullptr},
    {"D:\\ALSO", 5, nullptr},  // a link that stands for a folder
    {"D:\\GAMES\\", 5, nullptr},
    {"D:\\GAMES\\..", 5, nullptr},
    {"D:\\GAMES\\*.ZIP", 2, nullptr},  // never a wildcard
    {"D:\\GAMES\\.HIDDEN", 2, nullptr},
    {"D:\\GAMES\\NONE.ZIP", 2, nullptr},
    {"D:\\NONE\\A.ZIP", 3, nullptr},
    {"E:\\A.ZIP", 15, nullptr},
    {"C:\\KILLED.FIL", 5, nullptr},  // the open kill log
    {"", 2, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Faces, FacesKillTest, OnEachFace(kKills));

// GAME12.ZIP comes first in byte order, so Game12.zip finds it; game12.zip,
// which differs only in letter case, must never be taken for it once it is
// gone, and is found only when spelt exactly.
TEST_P(FacesTest, AFileDeletedLeavesItsNameToNoOtherFile) {
  if (!face_->HoldsCaseTwins()) GTEST_SKIP() << ScratchHost::kNoCaseTwins;
  FindBuffer shown;
  ASSERT_EQ(files().FindFirst(shown, "D:\\GAMES\\Game12.zip", 0), 0);
  EXPECT_EQ(files().KillFile("D:\\GAMES\\Game12.zip", shown.identity, log()), 0);
  EXPECT_EQ(files().KillFile("D:\\GAMES\\GAME12.ZIP", shown.identity, log()), 2);
  EXPECT_EQ(Kill("D:\\GAMES\\Game12.Zip"), 2);
  EXPECT_EQ(FoundSizeOf("D:\\GAMES\\GAME12.ZIP"), -2);
  EXPECT_EQ(face_->Bytes("D:\\GAMES\\game12.zip"), "123");
  EXPECT_EQ(FoundSizeOf("D:\\GAMES\\game12.zip"), 3) << "spelt exactly, it is found";
  EXPECT_EQ(FoundSizeOf("D:\\GAMES\\G*.ZIP"), 3) << "and by a wildcard";
}

TEST_P(FacesTest, OnlyTheFileShownIsDeleted) {
  FindBuffer shown;
  ASSERT_EQ(files().FindFirst(shown, "D:\\GAMES\\DOOM.ZIP", 0), 0);
  face_->AddFile("D:\\GAMES\\Doom.zip", "12349", DosDateWord(1994, 1, 9));
  EXPECT_EQ(files().KillFile("D:\\GAMES\\DOOM.ZIP", shown.identity, log()), dos_error::kNotAsShown);
  ASSERT_EQ(files().FindFirst(shown, "D:\\GAMES\\ONLY.ZIP", 0), 0);
  face_->AddFile("D:\\GAMES\\ONLY.ZIP", "1", DosDateWord(1994, 1, 9));  // the same bytes
  EXPECT_EQ(files().KillFile("D:\\GAMES\\ONLY.ZIP", shown.identity, log()), dos_error::kNotAsShown);
  EXPECT_EQ(files().KillFile("D:\\GAMES\\ONLY.ZIP", FileIdentity(), log()), dos_error::kNotAsShown)
      << "a file never shown";
  EXPECT_TRUE(face_->Exists("D:\\GAMES\\Doom.zip"));
  EXPECT_TRUE(face_->Exists("D:\\GAMES\\ONLY.ZIP"));
  log_.reset();
  EXPECT_EQ(face_->Bytes("C:\\KILLED.FIL"), "");
}

TEST_P(FacesTest, TheKillLogIsCutAtALateCtrlZAndMadeUnderTheNameAsWritten) {
  const uint16_t day = DosDateWord(1994, 1, 9);
  face_->AddFile("D:\\OLD.FIL", "X\r\n\x1Astale", day);
  face_->AddFile("D:\\HAND.FIL", "X", day);
  std::string reason;
  {
    auto cut = files().OpenAppendFile("d:\\old.fil", reason);
    ASSERT_TRUE(cut) << reason;
    EXPECT_EQ(face_->Bytes("D:\\OLD.FIL"), "X\r\n") << "before the first line";
    cut->WriteLine("D:\\A.ZIP");
    auto ended = files().OpenAppendFile("D:\\HAND.FIL", reason);
    ASSERT_TRUE(ended) << reason;
    ended->WriteLine("D:\\A.ZIP");
  }
  EXPECT_EQ(face_->Bytes("D:\\OLD.FIL"), "X\r\nD:\\A.ZIP\r\n");
  EXPECT_EQ(face_->Bytes("D:\\HAND.FIL"), "X\r\nD:\\A.ZIP\r\n") << "a hand edit's line is ended";
  ASSERT_TRUE(files().OpenAppendFile("D:\\GAMES\\Killed.Fil", reason)) << reason;
  EXPECT_TRUE(face_->Exists("D:\\GAMES\\Killed.Fil"));
  EXPECT_TRUE(files().FileExists("D:\\GAMES\\KILLED.FIL")) << "the new file is seen";

  struct Refused {
    const char* name;
    const char* reason;
  };
  for (const Refused& refused :
       {Refused{"D:\\GAMES\\LOCKED.ZIP", "Permission denied"},
        Refused{"D:\\GAMES\\OLD.ZIP", "Is a directory"}, Refused{"D:\\GAMES\\", "Is a directory"},
        Refused{"D:\\GAMES\\*.FIL", "Invalid argument"},
        Refused{"D:\\NONE\\KILLED.FIL", "No such file or directory"},
        Refused{"E:\\KILLED.FIL", "Invalid drive"}}) {
    reason.clear();
    EXPECT_FALSE(files().OpenAppendFile(refused.name, reason)) << refused.name;
    EXPECT_EQ(reason, refused.reason) << refused.name;
  }
  EXPECT_EQ(face_->Bytes("D:\\GAMES\\LOCKED.ZIP"), "1");
}

struct AppendCase {
  const char* what;
  std::optional<std::string> before;  // nullopt: no file yet
  std::string after;
};
void PrintTo(const AppendCase& c, std::ostream* out) { *out << c.what; }

using FacesAppendTest = FacesCaseTest<AppendCase>;

TEST_P(FacesAppendTest, AppendingStartsAtTheEndOrAtTheFirstLateCtrlZ) {
  const AppendCase& c = TheCase();
  // An existing log is found in another letter case; a new one takes the
  // name as written.
  const char* onDisk = c.before ? "D:\\LOGS\\killed.fil" : "D:\\LOGS\\KILLED.FIL";
  face_->AddFolder("D:\\LOGS");
  if (c.before) face_->AddFile(onDisk, *c.before, DosDateWord(1994, 1, 9));
  std::string reason;
  std::unique_ptr<AppendFile> log = files().OpenAppendFile("D:\\LOGS\\KILLED.FIL", reason);
  ASSERT_NE(log, nullptr) << face_->name() << ": " << reason;
  log->WriteLine("ONE");
  log->WriteLine("TWO");
  log.reset();
  EXPECT_EQ(face_->Bytes(onDisk), c.after) << face_->name();
  // Beside the log at most its pending note, empty: nothing is pending.
  std::vector<std::string> names = face_->NamesIn("D:\\LOGS");
  std::erase_if(names, [&](const std::string& name) {
    return name == std::string(onDisk + 8) + ".PND" &&
           face_->Bytes(std::string(onDisk) + ".PND").empty();
  });
  EXPECT_EQ(names, std::vector<std::string>{onDisk + 8}) << face_->name() << ": one file only";
}

const std::string kReached = "A\x1A" + std::string(127, 'x');  // 128th byte from the end
const std::string kEarly = "A\x1A" + std::string(128, 'x');
const AppendCase kAppends[] = {
    {"missing file", std::nullopt, "ONE\r\nTWO\r\n"},
    {"empty file", "", "ONE\r\nTWO\r\n"},
    {"lines", "OLD\r\n", "OLD\r\nONE\r\nTWO\r\n"},
    // A last line without its end (a hand edit) is ended first.
    {"a last line without its end", "OLD", "OLD\r\nONE\r\nTWO\r\n"},
    {"a last line ended by a CR alone", "OLD\r", "OLD\rONE\r\nTWO\r\n"},
    {"Ctrl-Z and stale bytes",
     "OLD\r\n\x1A"
     "STALE\x1A",
     "OLD\r\nONE\r\nTWO\r\n"},
    {"Ctrl-Z first of all", "\x1A", "ONE\r\nTWO\r\n"},
    {"Ctrl-Z just within the last 128 bytes", kReached, "A\r\nONE\r\nTWO\r\n"},
    {"Ctrl-Z before the last 128 bytes", kEarly, kEarly + "\r\nONE\r\nTWO\r\n"},
    // Lines appended after a Ctrl-Z that another program wrote stay.
    {"a line after the Ctrl-Z",
     "OLD\r\n\x1A"
     "LATE\r\n",
     "OLD\r\n\x1A"
     "LATE\r\nONE\r\nTWO\r\n"},
    {"a line end after the Ctrl-Z", "OLD\r\n\x1A\r", "OLD\r\n\x1A\rONE\r\nTWO\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Faces, FacesAppendTest, OnEachFace(kAppends));

TEST_P(FacesTest, TheOpenKillLogIsNeverDeletedAndOnceClosedIsAFileLikeAnyOther) {
  log().WriteLine("D:\\A.ZIP");
  EXPECT_EQ(Kill("c:\\killed.fil"), 5);
  log().WriteLine("D:\\B.ZIP");
  log_.reset();
  EXPECT_EQ(face_->Bytes("C:\\KILLED.FIL"), "D:\\A.ZIP\r\nD:\\B.ZIP\r\n");
  FindBuffer shown;
  ASSERT_EQ(files().FindFirst(shown, "C:\\KILLED.FIL", 0), 0);
  std::string reason;
  std::unique_ptr<AppendFile> other = files().OpenAppendFile("D:\\OTHER.FIL", reason);
  ASSERT_TRUE(other) << reason;
  EXPECT_EQ(files().KillFile("C:\\KILLED.FIL", shown.identity, *other), 0);
  EXPECT_FALSE(face_->Exists("C:\\KILLED.FIL"));
}

TEST_P(FacesTest, AKillLogThroughALinkToNowhereIsMadeWhereTheLinkLeads) {
  if (!face_->CanLink()) GTEST_SKIP() << ScratchHost::kNoLinks;
  std::string reason;
  std::unique_ptr<AppendFile> made = files().OpenAppendFile("D:\\GAMES\\GONE.ZIP", reason);
  ASSERT_TRUE(made) << reason;
  made->WriteLine("D:\\A.ZIP");
  made.reset();
  EXPECT_EQ(face_->Bytes("D:\\NOWHERE"), "D:\\A.ZIP\r\n");
  face_->AddLink("D:\\LOST.FIL", "D:\\NONE\\LOST.FIL");
  EXPECT_FALSE(files().OpenAppendFile("D:\\LOST.FIL", reason));
  EXPECT_EQ(reason, "No such file or directory");
}

struct HostPathCase {
  const char* name;
  const char* found;  // the exact DOS path of what it finds; nullptr: none
};
void PrintTo(const HostPathCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

using FacesHostPathTest = FacesCaseTest<HostPathCase>;

TEST_P(FacesHostPathTest, HostPathOfFindsTheFolderAndTheEntryWhateverTheirCase) {
  const HostPathCase& c = TheCase();
  if (const char* why = Unheld(c.name)) GTEST_SKIP() << why;
  EXPECT_EQ(files().HostPathOf(c.name), c.found ? face_->HostOf(c.found) : "")
      << face_->name() << ": " << c.name;
}

const HostPathCase kHostPaths[] = {
    {"d:\\games\\doom.ZIP", "D:\\GAMES\\Doom.zip"},
    {"d:/games/New.Fil", "D:\\GAMES\\New.Fil"},  // the last component as written
    {"KILLED.FIL", "C:\\WORK\\KILLED.FIL"},
    {"D:\\GAMES\\*.ZIP", "D:\\GAMES\\*.ZIP"},
    {"D:\\GAMES\\", "D:\\GAMES\\"},
    {"D:\\also\\DOOM.ZIP", "D:\\ALSO\\Doom.zip"},  // through a link, as written
    {"D:\\GAMES\\..\\..\\games\\.\\doom.zip", "D:\\GAMES\\Doom.zip"},
    {"D:\\NONE\\KILLED.FIL", nullptr},
    {"E:\\KILLED.FIL", nullptr},
    {"", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Faces, FacesHostPathTest, OnEachFace(kHostPaths));

TEST_P(FacesTest, CanonicalFolderIsOneTextForEverySpellingAndFolderPlacesClimb) {
  face_->AddFolder("D:\\GAMES\\NEW");
  face_->MapDrive('F', "D:\\GAMES");
  std::string games = files().CanonicalFolder("D:\\GAMES\\");
  EXPECT_NE(games, "");
  for (const char* spelling : {"d:/games", "D:\\ALSO\\", "F:\\", "F:", "D:\\GAMES\\NEW\\..\\"}) {
    if (Unheld(spelling)) continue;
    EXPECT_EQ(files().CanonicalFolder(spelling), games) << face_->name() << ": " << spelling;
  }
  EXPECT_NE(files().CanonicalFolder("D:\\GAMES\\NEW"), games);
  EXPECT_EQ(files().CanonicalFolder("D:\\NONE\\"), "");
  EXPECT_EQ(files().CanonicalFolder("E:\\"), "");

  std::vector<FolderPlace> places = files().FolderPlaces("D:\\GAMES");
  std::vector<FolderPlace> fresh = files().FolderPlaces("d:\\games\\new\\");
  ASSERT_GE(places.size(), 2u) << "GAMES, then what holds it";
  ASSERT_EQ(fresh.size(), places.size() + 1);
  EXPECT_EQ(std::vector<FolderPlace>(fresh.begin() + 1, fresh.end()), places);
  EXPECT_NE(fresh[0], places[0]);
  if (face_->CanLink()) {
    EXPECT_EQ(files().FolderPlaces("D:\\ALSO\\"), places) << "a link is where it leads";
  }
  EXPECT_EQ(files().FolderPlaces("F:\\"), places) << "a drive is where it is mapped";
  EXPECT_TRUE(files().FolderPlaces("D:\\NONE\\").empty());
  EXPECT_TRUE(files().FolderPlaces("E:\\").empty());
}

TEST_P(FacesTest, RestoreFileNeverTakesAPlaceThatIsTaken) {
  face_->AddFile("D:\\ASIDE\\ONLY.ZIP", "aside", DosDateWord(1994, 1, 9));
  const std::string copy = face_->HostOf("D:\\ASIDE\\ONLY.ZIP");
  using Outcome = FileSystem::RestoreOutcome;
  std::string reason;
  EXPECT_EQ(files().RestoreFile("D:\\GAMES\\only.zip", copy, reason), Outcome::kPlaceTaken);
  EXPECT_EQ(files().RestoreFile("D:\\NONE\\ONLY.ZIP", copy, reason), Outcome::kFailed);
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_EQ(files().RestoreFile("E:\\ONLY.ZIP", copy, reason), Outcome::kFailed);
  EXPECT_EQ(reason, "Invalid drive");
  EXPECT_EQ(files().RestoreFile("D:\\GAMES\\", copy, reason), Outcome::kFailed);
  EXPECT_EQ(reason, "Invalid argument");
  EXPECT_EQ(files().RestoreFile("D:\\GAMES\\*.ZIP", copy, reason), Outcome::kFailed);
  EXPECT_EQ(reason, "Invalid argument");
  EXPECT_EQ(face_->Bytes("D:\\GAMES\\ONLY.ZIP"), "1");

  EXPECT_EQ(Kill("D:\\GAMES\\ONLY.ZIP"), 0);
  EXPECT_EQ(files().RestoreFile("D:\\GAMES\\Only.Zip", copy, reason), Outcome::kRestored) << reason;
  EXPECT_EQ(face_->Bytes("D:\\GAMES\\Only.Zip"), "aside") << "under the name as the log wrote it";
  EXPECT_FALSE(face_->Exists("D:\\ASIDE\\ONLY.ZIP"));
  EXPECT_EQ(FoundSizeOf("D:\\GAMES\\Only.Zip"), 5) << "the put back file is seen";
  EXPECT_EQ(files().RestoreFile("D:\\GAMES\\ONLY.ZIP", copy, reason), Outcome::kFailed)
      << "the copy is gone";
}

struct OpenCase {
  const char* name;
  const char* reason;  // nullptr: opened, and its first line is "12345"
};
void PrintTo(const OpenCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

using FacesOpenTest = FacesCaseTest<OpenCase>;

TEST_P(FacesOpenTest, OpenTextFileReadsOrGivesTheReason) {
  const OpenCase& c = TheCase();
  if (const char* why = Unheld(c.name)) GTEST_SKIP() << why;
  std::string reason;
  std::unique_ptr<TextFile> file = files().OpenTextFile(c.name, ShareMode::kDenyNone, reason);
  if (c.reason == nullptr) {
    ASSERT_TRUE(file) << face_->name() << ": " << reason;
    std::string line;
    file->ReadLine(line);
    EXPECT_EQ(line, "12345") << face_->name();
  } else {
    EXPECT_FALSE(file) << face_->name();
    EXPECT_EQ(reason, c.reason) << face_->name();
  }
}

const OpenCase kOpens[] = {
    {"d:\\games\\game12.ZIP", nullptr},
    {"D:\\GAMES\\NONE.ZIP", "No such file or directory"},
    {"D:\\GAMES\\*.ZIP", "No such file or directory"},
    {"D:\\GAMES\\GONE.ZIP", "No such file or directory"},
    {"D:\\GAMES\\OLD.ZIP", "Is a directory"},
    {"D:\\GAMES", "Is a directory"},
    {"D:\\GAMES\\", "Is a directory"},
    {"D:\\NONE\\A.ZIP", "No such file or directory"},
    {"E:\\A.ZIP", "Invalid drive"},
    {"", "No such file or directory"},
};
INSTANTIATE_TEST_SUITE_P(Faces, FacesOpenTest, OnEachFace(kOpens));

struct ComparisonCase {
  const char* other;
  ContentComparison expected;
};
void PrintTo(const ComparisonCase& c, std::ostream* out) { *out << '"' << c.other << '"'; }

using FacesComparisonTest = FacesCaseTest<ComparisonCase>;

TEST_P(FacesComparisonTest, CompareFilesFindsBothFilesWhateverTheirCase) {
  face_->AddFile("D:\\A\\GAME.ZIP", "same", DosDateWord(1994, 1, 9));
  face_->AddFile("D:\\B\\game.zip", "same", DosDateWord(1994, 1, 9));
  face_->AddFile("D:\\C\\GAME.ZIP", "sane", DosDateWord(1994, 1, 9));
  const auto& [other, expected] = TheCase();
  EXPECT_EQ(files().CompareFiles("d:\\a\\game.zip", other, {}), expected)
      << face_->name() << ": " << other;
}

const ComparisonCase kComparisons[] = {
    {"D:\\B\\GAME.ZIP", {ContentComparison::kSame, 0, ""}},
    {"D:\\C\\GAME.ZIP", {ContentComparison::kDiffer, 3, ""}},
    {"D:\\D\\GAME.ZIP", {ContentComparison::kCannotCompare, 0, "No such file or directory"}},
    {"D:\\C\\NONE.ZIP", {ContentComparison::kCannotCompare, 0, "No such file or directory"}},
    {"E:\\GAME.ZIP", {ContentComparison::kCannotCompare, 0, "Invalid drive"}},
};
INSTANTIATE_TEST_SUITE_P(Faces, FacesComparisonTest, OnEachFace(kComparisons));

struct DrivesCase {
  const char* name;
  const char* drives;
  bool workHere = false;  // W: is mapped to the working folder
};
void PrintTo(const DrivesCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

using FacesDrivesTest = FacesCaseTest<DrivesCase>;

TEST_P(FacesDrivesTest, DrivesOfFollowWhereAPathReallyLands) {
  const DrivesCase& c = TheCase();
  if (const char* why = Unheld(c.name)) GTEST_SKIP() << why;
  // LINK in D: leads into E:; X: and Y: share a folder; F:'s folder lies
  // inside D:'s.
  face_->AddFile("D:\\A\\X.ZIP", "1", DosDateWord(1994, 1, 9));
  face_->AddFile("D:\\INNER\\X.ZIP", "1", DosDateWord(1994, 1, 9));
  face_->AddFile("E:\\X.ZIP", "1", DosDateWord(1994, 1, 9));
  face_->AddFile("X:\\X.ZIP", "1", DosDateWord(1994, 1, 9));
  if (face_->CanLink()) face_->AddLink("D:\\LINK", "E:\\");
  face_->MapDrive('Y', "X:\\");
  face_->MapDrive('F', "D:\\INNER");
  if (c.workHere) face_->MapDrive('W', "C:\\WORK");
  EXPECT_EQ(files().DrivesOf(c.name), c.drives) << face_->name() << ": " << c.name;
}

const DrivesCase kDrives[] = {
    {"D:\\A\\X.ZIP", "D"},
    {"d:\\LINK\\X.ZIP", "DE"},
    {"D:\\A\\..\\..\\..\\LINK\\X.ZIP", "DE"},
    {"X:\\X.ZIP", "XY"},
    {"Y:X.ZIP", "YX"},
    {"F:\\X.ZIP", "FD"},
    {"D:\\INNER\\X.ZIP", "DF"},
    {"F:\\..\\X.ZIP", "FD"},  // ".." stops at F:'s root
    {"D:\\NONE\\X.ZIP", "D"},
    {"Q:\\X.ZIP", "Q"},
    {"HERE.TXT", "C"},
    {"..\\..\\WORK\\HERE.TXT", "C"},
    {"\\X.ZIP", "C"},
    {"HERE.TXT", "WC", true},
    {"..\\HERE.TXT", "WC", true},  // ".." stops at W:'s root
    {"..\\WORK\\HERE.TXT", "W", true},
    {"C:\\WORK\\HERE.TXT", "CW", true},
    {"", ""},
};
INSTANTIATE_TEST_SUITE_P(Faces, FacesDrivesTest, OnEachFace(kDrives));

}  // namespace
}  // namespace zemp
