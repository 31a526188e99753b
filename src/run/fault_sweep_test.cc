// One run with deletions, a report and the kill log, repeated with each of
// its file-service calls going wrong in turn: the n-th fails, and where it
// can, is short or interrupted by a stop signal instead; and the same run
// moving the files aside to another device, repeated with each call of the
// host seam below the services going wrong. Whatever breaks,
// no file goes that the kill log (or the note that a later run completes)
// does not name, no logged file stays, no line of the log is broken, the
// other files keep their bytes, and the run ends as a failure, a stop, or,
// where the broken call only made a file look missing or a deletion fail,
// as a run that went on.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/memory/memory_host.h"

#include "dos/testing/memory_file_system.h"
#include "platform/memory/memory_console.h"
#include "run/driver.h"

namespace zemp {
namespace {

using Call = MemoryFileSystem::Call;
using Breakage = MemoryFileSystem::Breakage;

constexpr char kKillLog[] = "KILLED.FIL";
constexpr char kOldLog[] = "D:\\OLD\\GONE.ZIP\r\n";

// Three areas; GAME12.ZIP in all three, OLD.ZIP, OTHER.ZIP and TOOLS.ZIP
// (of one size, different bytes) in two; files the index does not name beside them.
const std::map<std::string, std::string>& Library() {
  static const std::map<std::string, std::string> files = {
      {"LIDX.DEF", "D:\\ONE\\\r\nD:\\TWO\\\r\nD:\\THREE\\\r\n"},
      {"FIDX.DEF",
       "GAME12.ZIP  1\r\nGAME12.ZIP  2\r\nGAME12.ZIP  3\r\nOLD.ZIP     1\r\nOLD.ZIP     3\r\n"
       "OTHER.ZIP   1\r\nOTHER.ZIP   2\r\n"
       "TOOLS.ZIP   2\r\nTOOLS.ZIP   3\r\n"},
      {"ZEMP.CFG", "* the library's own settings\r\n"},
      {kKillLog, kOldLog},
      {"D:\\ONE\\GAME12.ZIP", "12345"},
      {"D:\\TWO\\GAME12.ZIP", "12345"},
      {"D:\\THREE\\GAME12.ZIP", "12345"},
      {"D:\\ONE\\OLD.ZIP", "old"},
      {"D:\\THREE\\OLD.ZIP", "old"},
      {"D:\\ONE\\OTHER.ZIP", "abcdef"},
      {"D:\\TWO\\OTHER.ZIP", "abcdef"},
      {"D:\\TWO\\TOOLS.ZIP", "xyz"},
      {"D:\\THREE\\TOOLS.ZIP", "xyw"},
      {"D:\\ONE\\KEEP.TXT", "keep"},
      {"D:\\TWO\\README.TXT", "read me"},
  };
  return files;
}

// The files the run may delete: those the file index names.
bool Deletable(const std::string& path) {
  return path.starts_with("D:\\") && path.ends_with(".ZIP");
}

struct Outcome {
  RunResult result;
  std::vector<std::string> report;
  std::vector<Call> calls;
};

// The run, with call `n` broken as `how` (none for 0): the operator deletes
// A, then B, then both, then B, then goes on.
Outcome RunScenario(MemoryFileSystem& files, uint64_t n, Breakage how) {
  for (const auto& [path, bytes] : Library()) files.AddFile(path, bytes);
  files.BreakCall(n, how);
  MemoryConsole m;
  for (const char* answer : {"A", "B", "AB", "B", ""}) m.keyboard.Answer(answer);
  struct Lines : LineFile {
    void WriteLine(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
  } report;
  RunExtras extras;
  extras.compare = true;
  extras.report = &report;
  Outcome outcome;
  outcome.result = RunZemp("", files, m.console, extras);
  outcome.report = report.lines;
  outcome.calls = files.countedCalls();
  return outcome;
}

// The lines the run added to the kill log; a broken line fails the test.
std::vector<std::string> NewLogLines(const MemoryFileSystem& files, const std::string& what) {
  std::string log = files.Bytes(kKillLog);
  EXPECT_TRUE(log.starts_with(kOldLog)) << what << ": the log's old line went: " << log;
  std::vector<std::string> lines;
  if (!log.starts_with(kOldLog)) return lines;
  std::string added = log.substr(sizeof kOldLog - 1);
  for (size_t start = 0; start < added.size();) {
    size_t end = added.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << what << ": a broken last line: " << added.substr(start);
    if (end == std::string::npos) break;
    lines.push_back(added.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The invariants of every run of the scenario, whatever broke.
// The files moved aside count as the report's "moved", the others' as "killed".
void CheckFiles(const MemoryFileSystem& files, const Outcome& outcome, const std::string& what,
                bool movedAside = false) {
  std::vector<std::string> logged = NewLogLines(files, what);
  std::set<std::string> once;
  for (const std::string& line : logged) {
    EXPECT_TRUE(Deletable(line)) << what << ": logged " << line;
    EXPECT_TRUE(once.insert(line).second) << what << ": logged twice " << line;
    EXPECT_FALSE(files.Exists(line)) << what << ": logged but still there: " << line;
  }
  std::string noted = files.PendingNote(kKillLog);
  for (const auto& [path, bytes] : Library()) {
    if (path == kKillLog) continue;
    if (files.Exists(path)) {
      EXPECT_EQ(files.Bytes(path), bytes) << what << ": " << path << " changed";
    } else {
      EXPECT_TRUE(Deletable(path)) << what << ": " << path << " went";
      EXPECT_TRUE(once.contains(path) || noted == path)
          << what << ": " << path << " went, but neither the log nor its note names it";
    }
  }
  // A file gone without its line ended the run: a stop, or a failure that
  // says so.
  if (!noted.empty() && !files.Exists(noted) && !once.contains(noted) &&
      outcome.result.exitStatus != 128 + SIGTERM) {
    EXPECT_NE(outcome.result.failure.find(noted + " was deleted but is not logged"),
              std::string::npos)
        << what << ": " << outcome.result.failure;
  }
  // The report ends with its summary on every way out.
  ASSERT_FALSE(outcome.report.empty()) << what;
  for (const std::string& line : outcome.report) {
    EXPECT_TRUE(nlohmann::json::accept(line)) << what << ": " << line;
  }
  nlohmann::json summary = nlohmann::json::parse(outcome.report.back(), nullptr, false);
  ASSERT_TRUE(summary.contains("summary")) << what << ": " << outcome.report.back();
  EXPECT_EQ(summary["summary"]["exit_status"], outcome.result.exitStatus) << what;
  // The report tells each file that went, and no other, as killed (moved).
  const char* went = movedAside ? "moved" : "killed";
  std::set<std::string> killed;
  for (const std::string& line : outcome.report) {
    nlohmann::json pair = nlohmann::json::parse(line, nullptr, false);
    if (!pair.contains("outcome")) continue;
    for (const char* side : {"a", "b"}) {
      if (pair["outcome"][side] == went) killed.insert(pair[side]["dos"].get<std::string>());
    }
  }
  std::set<std::string> gone;
  for (const auto& [path, bytes] : Library()) {
    if (!files.Exists(path)) gone.insert(path);
  }
  EXPECT_EQ(killed, gone) << what;
  EXPECT_EQ(summary["summary"][movedAside ? "files_moved" : "files_deleted"], gone.size()) << what;
}

// A call that went wrong, and the service call it was or came in (the
// last one noted: a read, a write, a flush or a note belongs to a file
// opened before), "OpenTextFile ZEMP.CFG".
struct Broken {
  Call call;
  std::string service;
};

std::vector<Broken> BrokenCalls(const MemoryFileSystem& files, uint64_t n, Breakage how) {
  const std::vector<Call>& calls = files.countedCalls();
  std::vector<Broken> broken;
  size_t serviceCalls = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    Call call = calls[i];
    if (call != Call::kRead && call != Call::kWrite && call != Call::kFlush &&
        call != Call::kNotePending) {
      ++serviceCalls;
    }
    if (i + 1 == n || (i + 1 > n && how == Breakage::kFailsOnward)) {
      broken.push_back({call, serviceCalls == 0 ? "" : files.calls()[serviceCalls - 1]});
    }
  }
  return broken;
}

// How a run may end whose calls `broken` went wrong as `how`: an
// interruption is a stop by SIGTERM. A lookup, comparison or deletion that
// fails makes a file missing, the files uncompared or the deletion refused,
// and the run goes on; so it does when a configuration file cannot be
// opened (it is passed over) and when a read gives less than it could. The
// first failure that does not let the run go on ends it: a failed check for
// an index file as that file missing, any other with status 1 and a message
// that gives the system's reason. With none such, the run ends in order.
void CheckEnd(const RunResult& result, const std::vector<Broken>& broken, Breakage how,
              const std::string& what) {
  if (how == Breakage::kInterrupted) {
    EXPECT_EQ(result.exitStatus, 128 + SIGTERM) << what;
    EXPECT_EQ(result.failure, "") << what;
    return;
  }
  for (const Broken& call : broken) {
    bool goesOn = call.call == Call::kFindFirst || call.call == Call::kCompareFiles ||
                  call.call == Call::kKillFile ||
                  (call.call == Call::kOpenTextFile && call.service == "OpenTextFile ZEMP.CFG") ||
                  (call.call == Call::kRead && how == Breakage::kShort);
    if (goesOn) continue;
    EXPECT_EQ(result.exitStatus, 1) << what;
    if (call.call == Call::kFileExists) {
      std::string name = call.service.substr(call.service.find(' ') + 1);
      EXPECT_EQ(result.failure, "Missing " +
                                    std::string(name == "LIDX.DEF" ? "Location" : "File") +
                                    " Index File " + name)
          << what;
    } else {
      EXPECT_NE(result.failure.find(": Input/output error"), std::string::npos)
          << what << ": " << result.failure;
    }
    return;
  }
  EXPECT_EQ(result.exitStatus, 0) << what << ": " << result.failure;
  EXPECT_EQ(result.failure, "") << what;
}

const char* NameOf(Breakage how) {
  switch (how) {
    case Breakage::kFails:
      return "failing";
    case Breakage::kShort:
      return "short";
    case Breakage::kInterrupted:
      return "interrupted";
    case Breakage::kFailsOnward:
      return "failing with every call after";
  }
  return "";
}

TEST(FaultSweepTest, EveryCallThatGoesWrongLeavesTheFilesAndTheLogSound) {
  MemoryFileSystem clean;
  Outcome whole = RunScenario(clean, 0, Breakage::kFails);
  ASSERT_EQ(whole.result.exitStatus, 0) << whole.result.failure;
  ASSERT_EQ(NewLogLines(clean, "the whole run"),
            (std::vector<std::string>{"D:\\ONE\\GAME12.ZIP", "D:\\THREE\\GAME12.ZIP",
                                      "D:\\ONE\\OLD.ZIP", "D:\\THREE\\OLD.ZIP",
                                      "D:\\TWO\\OTHER.ZIP"}));
  CheckFiles(clean, whole, "the whole run");
  const std::vector<Call>& calls = whole.calls;
  ASSERT_NE(std::find(calls.begin(), calls.end(), Call::kCompareFiles), calls.end());

  std::cout << "The fault sweep: " << calls.size() << " calls in the run;";
  for (Breakage how : {Breakage::kFails, Breakage::kShort, Breakage::kInterrupted,
                       Breakage::kFailsOnward}) {
    uint64_t broken = 0;
    for (uint64_t n = 1; n <= calls.size(); ++n) {
      if (!MemoryFileSystem::CanBreak(calls[n - 1], how)) continue;
      MemoryFileSystem files;
      Outcome outcome = RunScenario(files, n, how);
      // The run is the same up to the broken call.
      ASSERT_GE(outcome.calls.size(), n);
      ASSERT_EQ(outcome.calls[n - 1], calls[n - 1]) << "call " << n;
      std::vector<Broken> wrong = BrokenCalls(files, n, how);
      std::string what = "call " + std::to_string(n) + " " + NameOf(how) + " (" +
                         wrong.front().service + ")";
      CheckFiles(files, outcome, what);
      CheckEnd(outcome.result, wrong, how, what);
      // A read that gives less than it could changes nothing.
      if (how == Breakage::kShort && calls[n - 1] == Call::kRead) {
        EXPECT_EQ(files.Bytes(kKillLog), clean.Bytes(kKillLog)) << what;
        EXPECT_EQ(outcome.report, whole.report) << what;
      }
      ++broken;
    }
    std::cout << " " << broken << " " << NameOf(how) << (how == Breakage::kFailsOnward ? "." : ",");
  }
  std::cout << "\n";
}

// The scenario moving the files aside instead, into E:\ASIDE, the root of
// a device of its own, so that each is copied and the copy checked; call
// `n` of the host seam broken as `how` (none for 0).
Outcome RunAsideScenario(MemoryFileSystem& files, uint64_t n, MemoryHost::Breakage how) {
  for (const auto& [path, bytes] : Library()) files.AddFile(path, bytes);
  std::string aside = files.MoveAsideTo("E:\\ASIDE");
  files.host().MakeDevice(aside);
  files.host().BreakCall(n, how);
  MemoryConsole m;
  for (const char* answer : {"A", "B", "AB", "B", ""}) m.keyboard.Answer(answer);
  struct Lines : LineFile {
    void WriteLine(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
  } report;
  RunExtras extras;
  extras.compare = true;
  extras.report = &report;
  extras.movesAside = true;
  extras.asideFolder = aside;
  Outcome outcome;
  outcome.result = RunZemp("", files, m.console, extras);
  outcome.report = report.lines;
  // What the run left is looked at with nothing broken.
  files.host().BreakCall(0);
  return outcome;
}

// Every file the log names stands whole in the aside folder.
void CheckAside(MemoryFileSystem& files, const std::string& what) {
  for (const std::string& line : NewLogLines(files, what)) {
    std::string copy = files.HostOf("E:\\ASIDE\\" + line.substr(0, 1) + line.substr(2));
    EXPECT_EQ(files.host().Bytes(copy), Library().at(line)) << what << ": " << line;
  }
}

TEST(FaultSweepTest, EveryCallOfTheSeamThatGoesWrongLeavesTheFilesTheCopiesAndTheLogSound) {
  using HostBreakage = MemoryHost::Breakage;
  MemoryFileSystem clean;
  Outcome whole = RunAsideScenario(clean, 0, HostBreakage::kFails);
  ASSERT_EQ(whole.result.exitStatus, 0) << whole.result.failure;
  ASSERT_EQ(NewLogLines(clean, "the whole run").size(), 5u);
  CheckFiles(clean, whole, "the whole run", /*movedAside=*/true);
  CheckAside(clean, "the whole run");
  std::vector<MemoryHost::CountedCall> calls = clean.host().countedCalls();

  std::cout << "The seam's fault sweep: " << calls.size() << " calls in the run;";
  for (HostBreakage how : {HostBreakage::kFails, HostBreakage::kShort,
                           HostBreakage::kInterrupted, HostBreakage::kFailsOnward}) {
    uint64_t broken = 0;
    for (uint64_t n = 1; n <= calls.size(); ++n) {
      if (!MemoryHost::CanBreak(calls[n - 1].call, how)) continue;
      MemoryFileSystem files;
      Outcome outcome = RunAsideScenario(files, n, how);
      std::string what = "seam call " + std::to_string(n) + " " + NameOf(how) + " (" +
                         MemoryHost::NameOf(calls[n - 1].call) + " " + calls[n - 1].path + ")";
      CheckFiles(files, outcome, what, /*movedAside=*/true);
      CheckAside(files, what);
      // The run goes on, fails with the system's reason, or stops for the
      // signal that interrupted it.
      int status = outcome.result.exitStatus;
      if (how == HostBreakage::kInterrupted) {
        EXPECT_TRUE(status == 128 + SIGTERM || status == 0) << what << ": " << status;
      } else {
        EXPECT_TRUE(status == 0 || status == 1) << what << ": " << status;
      }
      if (status == 1) {
        EXPECT_NE(outcome.result.failure, "") << what;
      }
      ++broken;
    }
    std::cout << " " << broken << " " << NameOf(how)
              << (how == HostBreakage::kFailsOnward ? "." : ",");
  }
  std::cout << "\n";
}

}  // namespace
}  // namespace zemp
