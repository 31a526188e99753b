#include "deletion/kill_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include "platform/host_io.h"
#include "platform/memory/memory_host.h"
#include "platform/stop_signal.h"
#include "platform/testing/scratch_host.h"

namespace zemp {
namespace {

// The run dying at some point of a deletion.
struct Crash {};

// A kill log that passes everything to the real one until the run dies:
// after the note is made (before the deletion), after the deletion (before
// the line), or after the line is written (before the note is dropped).
class DyingLog : public AppendFile {
 public:
  enum When { kAfterNote, kBeforeLine, kAfterLine };
  DyingLog(AppendFile& real, When when) : real_(real), when_(when) {}
  void WriteLine(std::string_view text) override {
    if (when_ == kBeforeLine) throw Crash{};
    real_.WriteLine(text);
    if (when_ == kAfterLine) throw Crash{};
  }
  void NotePending(const PendingKill& kill) override {
    real_.NotePending(kill);
    if (when_ == kAfterNote) throw Crash{};
  }
  void ClearPending() override { real_.ClearPending(); }

 private:
  AppendFile& real_;
  When when_;
};

// The kill log D:\KILLED.FIL in the face's folder, opened as a run opens
// it, and the files beside it deleted as a run deletes them.
class KillLogFaceFixture : public testing::Test {
 protected:
  explicit KillLogFaceFixture(Face face)
      : face_(face), scratch_(std::make_unique<ScratchHost>(face)) {}

  Host& host() { return scratch_->host(); }
  std::string HostPath(std::string_view relative) const { return scratch_->HostPath(relative); }
  // A fresh host of the face, over an empty folder of its own.
  void Afresh() { scratch_ = std::make_unique<ScratchHost>(face_); }

  // Writes a file, making the folders on its way; returns its host path.
  std::string Write(std::string_view relative, std::string_view bytes = "") {
    std::string path = HostPath(relative);
    for (size_t slash = path.find('/', scratch_->path().size() + 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      int error = host().MakeFolder(path.substr(0, slash));
      EXPECT_TRUE(error == 0 || error == EEXIST) << path << ": " << std::strerror(error);
    }
    OpenMode mode{.write = true, .create = true};
    std::unique_ptr<HostFile> file;
    int error = host().Open(path, mode, file);
    if (error == 0) error = file->Truncate(0);
    if (error == 0) error = WriteAll(*file, bytes);
    EXPECT_EQ(error, 0) << path << ": " << std::strerror(error);
    return path;
  }
  // The bytes of a file; empty when it cannot be read.
  std::string Read(std::string_view relative) {
    std::string bytes;
    return ReadWhole(host(), HostPath(relative), bytes) == 0 ? bytes : std::string();
  }
  bool Exists(std::string_view relative) {
    HostFacts facts;
    return host().Facts(HostPath(relative), Links::kDoNotFollow, facts) == 0;
  }
  HostFacts FactsOf(std::string_view relative) {
    HostFacts facts;
    EXPECT_EQ(host().Facts(HostPath(relative), Links::kDoNotFollow, facts), 0) << relative;
    return facts;
  }

  // A new run's kill log.
  std::unique_ptr<AppendFile> Open(std::string& reason) {
    OpenMode mode{.write = true, .append = true, .create = true, .noWait = true};
    std::unique_ptr<HostFile> file;
    std::string path = HostPath("KILLED.FIL");
    if (int error = host().Open(path, mode, file)) {
      reason = std::strerror(error);
      return nullptr;
    }
    return OpenKillLog(host(), std::move(file), "D:\\KILLED.FIL", path,
                       std::make_shared<OpenFiles>(), reason);
  }
  std::unique_ptr<AppendFile> Open() {
    std::string reason;
    std::unique_ptr<AppendFile> log = Open(reason);
    EXPECT_NE(log, nullptr) << reason;
    return log;
  }

  // Deletes the file of drive D: `dosPath` as a run does: noted, removed,
  // logged, the note dropped. Unless `removalLasts`, the removal is lost
  // (the disk never made it durable) and the file stays.
  void Kill(std::string_view dosPath, AppendFile& log, bool removalLasts = true) {
    std::string relative(dosPath.substr(3));
    std::replace(relative.begin(), relative.end(), '\\', '/');
    std::string path = HostPath(relative);
    HostFacts facts = FactsOf(relative);
    log.NotePending({dosPath, path, facts.device, facts.inode, facts.size, facts.modified});
    if (removalLasts) {
      ASSERT_EQ(host().Remove(path), 0) << path;
    }
    log.WriteLine(dosPath);
    log.ClearPending();
  }

  // A run that deletes `dosPath` and dies before its line.
  void DieBeforeTheLine(std::string_view dosPath) {
    std::unique_ptr<AppendFile> log = Open();
    DyingLog dying(*log, DyingLog::kBeforeLine);
    EXPECT_THROW(Kill(dosPath, dying), Crash);
  }

  std::string Log() { return Read("KILLED.FIL"); }
  // Whether a note is pending: the note stays beside the log, empty once
  // its deletion is settled.
  bool NoteLeft() { return Exists("KILLED.FIL.PND") && !Read("KILLED.FIL.PND").empty(); }
  // The notes of two runs that die deleting: `first`'s as it stands once its
  // line is in, then `second`'s written over it, before its file goes.
  std::pair<std::string, std::string> NotesOfTwoCrashes(std::string_view first,
                                                        std::string_view second) {
    std::string notes[2];
    int at = 0;
    for (auto [name, when] : {std::pair{first, DyingLog::kAfterLine},
                              std::pair{second, DyingLog::kAfterNote}}) {
      std::unique_ptr<AppendFile> log = Open();
      DyingLog dying(*log, when);
      EXPECT_THROW(Kill(name, dying), Crash) << name;
      notes[at++] = Read("KILLED.FIL.PND");
    }
    return {notes[0], notes[1]};
  }

  const Face face_;
  std::unique_ptr<ScratchHost> scratch_;
};

class KillLogFaceTest : public KillLogFaceFixture, public testing::WithParamInterface<Face> {
 protected:
  KillLogFaceTest() : KillLogFaceFixture(GetParam()) {}
};

// The face and one case of a table.
template <typename Case>
class KillLogFaceCaseTest : public KillLogFaceFixture,
                            public testing::WithParamInterface<std::tuple<Face, Case>> {
 protected:
  KillLogFaceCaseTest() : KillLogFaceFixture(std::get<0>(this->GetParam())) {}
  const Case& TheCase() const { return std::get<1>(this->GetParam()); }
};

// "Posix_" and the case's name, letters and digits only.
template <typename Case>
std::string FaceCaseName(const testing::TestParamInfo<std::tuple<Face, Case>>& info) {
  std::string name = std::string(NameOf(std::get<0>(info.param))) + "_";
  for (char c : std::string(std::get<1>(info.param).what)) {
    if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
  }
  return name;
}

struct CutOffCase {
  const char* what;
  DyingLog::When when;
  bool fileComesBack;  // the deletion did not last (the disk lost it)
  const char* logAfter;
};
void PrintTo(const CutOffCase& c, std::ostream* out) { *out << c.what; }

using KillLogCutOffTest = KillLogFaceCaseTest<CutOffCase>;

TEST_P(KillLogCutOffTest, ADeletionCutOffByTheRunsDeathIsSettledByTheNextRun) {
  const CutOffCase& c = TheCase();
  Write("KILLED.FIL", "OLD\r\n");
  Write("A.ZIP", "aaaa");
  {
    std::unique_ptr<AppendFile> log = Open();
    DyingLog dying(*log, c.when);
    EXPECT_THROW(Kill("D:\\A.ZIP", dying, !c.fileComesBack), Crash) << c.what;
  }
  EXPECT_TRUE(NoteLeft()) << c.what;
  Open();
  EXPECT_EQ(Log(), c.logAfter) << c.what;
  EXPECT_FALSE(NoteLeft()) << c.what;
  EXPECT_EQ(Exists("A.ZIP"), std::string(c.logAfter).find("A.ZIP") == std::string::npos)
      << c.what << ": the log names exactly the files that are gone";
}

INSTANTIATE_TEST_SUITE_P(
    KillLog, KillLogCutOffTest,
    testing::Combine(
        testing::ValuesIn(kBothFaces),
        testing::Values(CutOffCase{"died before deleting", DyingLog::kAfterNote, false, "OLD\r\n"},
                        CutOffCase{"died before the line", DyingLog::kBeforeLine, false,
                                   "OLD\r\nD:\\A.ZIP\r\n"},
                        CutOffCase{"died after the line", DyingLog::kAfterLine, false,
                                   "OLD\r\nD:\\A.ZIP\r\n"},
                        CutOffCase{"the deletion was lost", DyingLog::kAfterLine, true,
                                   "OLD\r\n"})),
    FaceCaseName<CutOffCase>);

TEST_P(KillLogFaceTest, ANoteCutShortByACrashIsDropped) {
  Write("KILLED.FIL", "OLD\r\n");
  Write("KILLED.FIL.PND", "ZEMP PENDING 5 1 2 8 2");
  Open();
  EXPECT_EQ(Log(), "OLD\r\n");
  EXPECT_FALSE(NoteLeft());
}

TEST_P(KillLogFaceTest, SettlingCompletesALineThatACrashTore) {
  Write("KILLED.FIL", "OLD\r\n");
  Write("A.ZIP", "aaaa");
  DieBeforeTheLine("D:\\A.ZIP");
  Write("KILLED.FIL", "OLD\r\nD:\\A");  // the line's write was cut short
  Open();
  EXPECT_EQ(Log(), "OLD\r\nD:\\A.ZIP\r\n");
}

TEST_P(KillLogFaceTest, ALastLineWithoutItsEndIsEndedBeforeTheNoteSaysWhereTheLineGoes) {
  Write("KILLED.FIL", "D:\\OLD.ZIP");  // edited by hand
  Write("A.ZIP", "aaaa");
  Write("B.ZIP", "bbbb");
  DieBeforeTheLine("D:\\A.ZIP");
  Open();
  EXPECT_EQ(Log(), "D:\\OLD.ZIP\r\nD:\\A.ZIP\r\n");
  std::unique_ptr<AppendFile> log = Open();
  Kill("D:\\B.ZIP", *log);
  EXPECT_EQ(Log(), "D:\\OLD.ZIP\r\nD:\\A.ZIP\r\nD:\\B.ZIP\r\n");
}

// The note is rewritten in place. A crash while the next one is written
// may leave the sectors of the one before (whose deletion is settled) and
// of the next (whose deletion has not begun) mixed: here the settled note's
// numbers with the next one's line and path. It names no deletion, and is
// dropped.
TEST_P(KillLogFaceTest, ANoteTornBetweenTwoDeletionsIsDropped) {
  Write("KILLED.FIL", "OLDER.ZIP\r\n");
  Write("A.ZIP", "aaaa");
  Write("B.ZIP", "bbbb");
  const auto [settled, next] = NotesOfTwoCrashes("D:\\A.ZIP", "D:\\B.ZIP");
  ASSERT_NE(settled.find('\n'), std::string::npos);
  ASSERT_NE(next.find('\n'), std::string::npos);
  Write("KILLED.FIL.PND", settled.substr(0, settled.find('\n')) + next.substr(next.find('\n')));
  Open();
  EXPECT_EQ(Log(), "OLDER.ZIP\r\nD:\\A.ZIP\r\n") << "no line for a file still there";
  EXPECT_TRUE(Exists("B.ZIP"));
  EXPECT_FALSE(NoteLeft());
}

// A crash while a shorter note is written over a longer one leaves the
// longer one's end after it.
TEST_P(KillLogFaceTest, ANoteWrittenOverALongerOneIsReadAsItselfOrDropped) {
  Write("KILLED.FIL", "OLD\r\n");
  Write("SUB/LONGNAME.ZIP", "aaaa");
  Write("B.ZIP", "bbbb");
  const auto [longer, shorter] = NotesOfTwoCrashes("D:\\SUB\\LONGNAME.ZIP", "D:\\B.ZIP");
  ASSERT_LT(shorter.size(), longer.size());
  Write("KILLED.FIL.PND", shorter + longer.substr(shorter.size()));
  Open();
  EXPECT_EQ(Log(), "OLD\r\nD:\\SUB\\LONGNAME.ZIP\r\n") << "the torn note names nothing";
  EXPECT_TRUE(Exists("B.ZIP"));
  EXPECT_FALSE(NoteLeft());
}

struct NotedFileCase {
  const char* what;
  int64_t sizeDelta, timeDelta;
  const char* logAfter;
};
void PrintTo(const NotedFileCase& c, std::ostream* out) { *out << c.what; }

using KillLogNotedFileTest = KillLogFaceCaseTest<NotedFileCase>;

// The note names SUB\A.ZIP by device, inode, size and modification time;
// another file may since have taken its name, and its inode. It is written
// as older builds wrote it (created for one deletion and removed after),
// which every build settles.
TEST_P(KillLogNotedFileTest, ANoteIsSettledByWhetherItsFileIsStillTheSame) {
  const NotedFileCase& c = TheCase();
  Write("KILLED.FIL", "OLD\r\n");
  std::string path = Write("SUB/A.ZIP", "aaaa");
  HostFacts facts = FactsOf("SUB/A.ZIP");
  std::string line = "D:\\SUB\\A.ZIP";
  Write("KILLED.FIL.PND",
        "ZEMP PENDING 5 " + std::to_string(facts.device) + " " + std::to_string(facts.inode) +
            " " + std::to_string(4 + c.sizeDelta) + " " +
            std::to_string(facts.modified + c.timeDelta) + " " + std::to_string(line.size()) +
            " " + std::to_string(path.size()) + "\n" + line + path);
  Open();
  EXPECT_EQ(Log(), c.logAfter) << c.what;
  EXPECT_FALSE(NoteLeft()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    KillLog, KillLogNotedFileTest,
    testing::Combine(testing::ValuesIn(kBothFaces),
                     testing::Values(NotedFileCase{"the file noted is still there", 0, 0,
                                                   "OLD\r\n"},
                                     NotedFileCase{"another file of another size", 1, 0,
                                                   "OLD\r\nD:\\SUB\\A.ZIP\r\n"},
                                     NotedFileCase{"another file of another time", 0, 1,
                                                   "OLD\r\nD:\\SUB\\A.ZIP\r\n"})),
    FaceCaseName<NotedFileCase>);

TEST_P(KillLogFaceTest, ANoteWhosePathCanNoLongerBeReachedCountsTheFileGone) {
  Write("SUB/A.ZIP", "aaaa");
  DieBeforeTheLine("D:\\SUB\\A.ZIP");
  scratch_->Remove("SUB");
  Write("SUB", "a file now");
  Open();
  EXPECT_EQ(Log(), "D:\\SUB\\A.ZIP\r\n");
  EXPECT_FALSE(NoteLeft());
}

TEST_P(KillLogFaceTest, ANoteInDoubtStaysAndIsNamed) {
  if (!scratch_->CanLink()) GTEST_SKIP() << ScratchHost::kNoLinks;
  Write("SUB/A.ZIP", "aaaa");
  DieBeforeTheLine("D:\\SUB\\A.ZIP");
  scratch_->Remove("SUB");
  scratch_->Link("SUB", "SUB");  // a link to itself: neither there nor gone
  std::string reason;
  try {
    Open(reason);
    FAIL() << "opened";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.what(),
              std::string("Cannot settle pending note D:\\KILLED.FIL.PND: ") + std::strerror(ELOOP));
  }
  EXPECT_TRUE(NoteLeft());
}

TEST_P(KillLogFaceTest, ARunSettlesTheNoteAnotherRunSharingTheLogLeft) {
  Write("A.ZIP", "aaaa");
  Write("B.ZIP", "bbbb");
  std::unique_ptr<AppendFile> first = Open();
  std::unique_ptr<AppendFile> second = Open();  // opened while the first runs
  {
    DyingLog dying(*first, DyingLog::kBeforeLine);
    EXPECT_THROW(Kill("D:\\A.ZIP", dying), Crash);
    first.reset();  // the first run dies
  }
  Kill("D:\\B.ZIP", *second);
  EXPECT_EQ(Log(), "D:\\A.ZIP\r\nD:\\B.ZIP\r\n");
  EXPECT_FALSE(NoteLeft());
}

TEST_P(KillLogFaceTest, AStopThatComesWhileTheNoteIsMadeStopsTheDeletion) {
  Write("A.ZIP", "aaaa");
  std::unique_ptr<AppendFile> log = Open();
  NoteStopSignal(SIGTERM);
  EXPECT_THROW(Kill("D:\\A.ZIP", *log), StopSignalled);
  ClearStopSignal();
  EXPECT_TRUE(Exists("A.ZIP"));
  EXPECT_FALSE(NoteLeft());
  EXPECT_EQ(Log(), "");
}

TEST_P(KillLogFaceTest, RunsSharingALogKeepEachOthersLines) {
  Write("KILLED.FIL", "OLD\r\n\x1A");
  std::unique_ptr<AppendFile> first = Open();
  std::unique_ptr<AppendFile> second = Open();
  first->WriteLine("ONE");
  second->WriteLine("TWO");
  first->WriteLine("THREE");
  EXPECT_EQ(Log(), "OLD\r\nONE\r\nTWO\r\nTHREE\r\n");
}

INSTANTIATE_TEST_SUITE_P(KillLog, KillLogFaceTest, testing::ValuesIn(kBothFaces), FaceName);

// A fault of the memory face at one call of a deletion: the first call of
// its kind on the log or on the note once the log is open goes wrong as
// `how` says, and with `thenError` every later one of that kind on that
// file fails so, as on a disk that just filled; with `noteStuck` the note
// cannot be emptied either, as on a disk that went away.
struct FaultCase {
  const char* what;
  MemoryHost::Call call;
  bool onNote;  // the note's call, not the log's
  MemoryHost::Breakage how;
  int thenError;
  bool noteStuck;
  const char* failure;  // what the deletion ends with: a FileFailure's message, or "stopped"
  bool deleted;         // the file is gone
  bool noteLeft;        // a note is left for the next run
};
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

class KillLogFaultTest : public KillLogFaceFixture, public testing::WithParamInterface<FaultCase> {
 protected:
  KillLogFaultTest() : KillLogFaceFixture(Face::kMemory) {}
  ~KillLogFaultTest() override { ClearStopSignal(); }

  MemoryHost& memory() { return *scratch_->memory(); }

  // Opens the log beside the file D:\A.ZIP, then calls `before` and deletes
  // the file as a run does; what that ends with, as FaultCase::failure says,
  // or "done".
  std::string Deletion(const std::function<void()>& before) {
    Write("KILLED.FIL", "OLD\r\n");
    Write("A.ZIP", "aaaa");
    try {
      std::unique_ptr<AppendFile> log = Open();
      before();
      Kill("D:\\A.ZIP", *log);
      return "done";
    } catch (const StopSignalled&) {
      return "stopped";
    } catch (const FileFailure& failure) {
      return failure.what();
    }
  }

  // The number of the first `call` on `path` that the deletion makes once
  // the log is open, counted on a face of its own; 0 when it makes none.
  uint64_t NumberOf(MemoryHost::Call call, const std::string& path) {
    size_t opened = 0;
    EXPECT_EQ(Deletion([&] { opened = memory().countedCalls().size(); }), "done");
    std::vector<MemoryHost::CountedCall> calls = memory().countedCalls();
    Afresh();
    for (size_t at = opened; at < calls.size(); ++at) {
      if (calls[at].call == call && calls[at].path == path) return at + 1;
    }
    return 0;
  }
};

TEST_P(KillLogFaultTest, AFaultInADeletionLeavesTheLogNamingExactlyTheFilesGone) {
  const FaultCase& c = GetParam();
  const std::string log = HostPath("KILLED.FIL");
  const std::string path = c.onNote ? log + ".PND" : log;
  const uint64_t number = NumberOf(c.call, path);
  ASSERT_NE(number, 0u) << c.what;
  std::string outcome = Deletion([&] {
    memory().BreakCall(number, c.how);
    if (c.thenError != 0) memory().Fail(c.call, path, c.thenError);
    if (c.noteStuck) memory().Fail(MemoryHost::Call::kTruncate, path);
  });
  EXPECT_EQ(outcome, c.failure) << c.what;
  ClearStopSignal();
  memory().BreakCall(0);
  memory().Fail(c.call, path, 0);
  memory().Fail(MemoryHost::Call::kTruncate, path, 0);
  EXPECT_EQ(Exists("A.ZIP"), !c.deleted) << c.what;
  EXPECT_EQ(Log(), "OLD\r\n") << c.what << ": no line, nor any part of one, until it is whole";
  EXPECT_EQ(NoteLeft(), c.noteLeft) << c.what;

  Open();  // the next run
  EXPECT_EQ(Log(), c.deleted ? "OLD\r\nD:\\A.ZIP\r\n" : "OLD\r\n") << c.what;
  EXPECT_FALSE(NoteLeft()) << c.what;
  EXPECT_EQ(Exists("A.ZIP"), !c.deleted) << c.what;
}

using Call = MemoryHost::Call;
using Breakage = MemoryHost::Breakage;
const FaultCase kFaults[] = {
    {"the line's write fails", Call::kWrite, false, Breakage::kFails, 0, false,
     "Cannot write kill log D:\\KILLED.FIL: Input/output error; D:\\A.ZIP was deleted but is not "
     "logged",
     true, true},
    {"part of the line goes in, then the disk is full", Call::kWrite, false, Breakage::kShort,
     ENOSPC, false,
     "Cannot write kill log D:\\KILLED.FIL: No space left on device; D:\\A.ZIP was deleted but is "
     "not logged",
     true, true},
    {"the line's flush fails", Call::kSync, false, Breakage::kFails, 0, false,
     "Cannot flush kill log D:\\KILLED.FIL: Input/output error; D:\\A.ZIP was deleted but is not "
     "logged",
     true, true},
    {"a stop while the line is written", Call::kWrite, false, Breakage::kInterrupted, 0, false,
     "stopped", true, true},
    {"a stop while the line is flushed", Call::kSync, false, Breakage::kInterrupted, 0, false,
     "stopped", true, true},
    {"the note's write fails", Call::kWrite, true, Breakage::kFails, 0, false,
     "Cannot write pending note D:\\KILLED.FIL.PND: Input/output error", false, false},
    {"the note's flush fails", Call::kSync, true, Breakage::kFails, 0, false,
     "Cannot write pending note D:\\KILLED.FIL.PND: Input/output error", false, false},
    {"part of the note goes in, then the disk is gone", Call::kWrite, true, Breakage::kShort, EIO,
     true, "Cannot write pending note D:\\KILLED.FIL.PND: Input/output error", false, true},
    {"a stop while the note is written", Call::kWrite, true, Breakage::kInterrupted, 0, false,
     "stopped", false, false},
};
INSTANTIATE_TEST_SUITE_P(KillLog, KillLogFaultTest, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           std::string name;
                           for (char c : std::string(info.param.what)) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
                           }
                           return name;
                         });

class KillLogSharedOnMemoryTest : public KillLogFaceFixture {
 protected:
  KillLogSharedOnMemoryTest() : KillLogFaceFixture(Face::kMemory) {}
  MemoryHost& memory() { return *scratch_->memory(); }
};

// This run's line goes in only in part, as on a full disk, while another
// run sharing the log waits on its lock to append its own: the part is cut
// back before the other run's line goes in, which stays whole. The first
// pass, without the fault, finds the number of this run's write.
TEST_F(KillLogSharedOnMemoryTest, ALineCutBackAfterAFailedWriteNeverTakesAnotherRunsLine) {
  const std::string log = HostPath("KILLED.FIL");
  uint64_t number = 0;
  for (bool faulty : {false, true}) {
    Afresh();
    Write("KILLED.FIL", "OLD\r\n");
    Write("A.ZIP", "aaaa");
    std::unique_ptr<AppendFile> mine = Open();
    std::unique_ptr<AppendFile> other = Open();
    HostFacts facts = FactsOf("A.ZIP");
    mine->NotePending(
        {"D:\\A.ZIP", HostPath("A.ZIP"), facts.device, facts.inode, facts.size, facts.modified});
    ASSERT_EQ(host().Remove(HostPath("A.ZIP")), 0);
    std::thread otherRun([&] { other->WriteLine("D:\\OTHER.ZIP"); });
    memory().WaitForLockWaiters(1);  // the other run waits for this one
    const size_t before = memory().countedCalls().size();
    if (faulty) {
      memory().BreakCall(number, MemoryHost::Breakage::kShort);
      memory().Fail(MemoryHost::Call::kWrite, log, ENOSPC);
      EXPECT_THROW(mine->WriteLine("D:\\A.ZIP"), UnloggedDeletion);
      memory().Fail(MemoryHost::Call::kWrite, log, 0);
      EXPECT_EQ(Log(), "OLD\r\n") << "the part is cut back while the other run waits";
    } else {
      mine->WriteLine("D:\\A.ZIP");
      mine->ClearPending();
      std::vector<MemoryHost::CountedCall> calls = memory().countedCalls();
      for (size_t at = before; at < calls.size() && number == 0; ++at) {
        if (calls[at].call == MemoryHost::Call::kWrite && calls[at].path == log) number = at + 1;
      }
      ASSERT_NE(number, 0u);
    }
    mine.reset();  // the run ends
    otherRun.join();
  }
  EXPECT_EQ(Log(), "OLD\r\nD:\\OTHER.ZIP\r\n") << "the other run's line is whole, and no fragment";
  EXPECT_TRUE(NoteLeft());
  Open();
  EXPECT_EQ(Log(), "OLD\r\nD:\\OTHER.ZIP\r\nD:\\A.ZIP\r\n") << "the next run logs the file";
}

}  // namespace
}  // namespace zemp
