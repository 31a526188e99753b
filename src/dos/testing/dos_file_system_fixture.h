// The DOS services over each face of the seam, with folders read ahead by
// threads or not: the fixture of the cases every host runs
// (dos_file_system_test.cc) and of those that need a POSIX kernel
// (dos_file_system_posix_test.cc).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "dos/dos_file_system.h"
#include "platform/testing/scratch_host.h"
#include "text/dos_path.h"

namespace zemp {

// A kill log that keeps its lines and notes in memory.
class MemoryLog : public AppendFile {
 public:
  void WriteLine(std::string_view text) override { lines.emplace_back(text); }
  void NotePending(const PendingKill& kill) override { pending.emplace_back(kill.line); }
  void ClearPending() override { ++cleared; }
  std::vector<std::string> lines;
  std::vector<std::string> pending;
  int cleared = 0;
};

// Drive D: is a fresh folder of the face; the services read folders ahead
// with threads() threads.
class DosFileSystemFixture : public testing::Test {
 protected:
  explicit DosFileSystemFixture(Face face) : tmp_(face) { drives_.Map('D', tmp_.path()); }

  virtual unsigned threads() const = 0;

  Host& host() { return tmp_.host(); }
  DosFileSystem& files() {
    if (!files_) files_ = NewDosFileSystem(host(), drives_, tmp_.path(), SIZE_MAX, threads());
    return *files_;
  }

  // Deletes a file as it is now, as if it had just been shown.
  uint16_t Kill(std::string_view name, AppendFile* log = nullptr) {
    FindBuffer buffer;
    FileIdentity shown = files().FindFirst(buffer, name, 0) == 0 ? buffer.identity : FileIdentity();
    return files().KillFile(name, shown, log ? *log : log_);
  }

  // The size FindFirst reports for a name, or -code when it finds nothing.
  // The folder is foreseen first, and the lookup through the folder's
  // number must report the same.
  int64_t FoundSizeOf(std::string_view name) {
    DosPath path = SplitDosPath(name.substr(0, name.find('\0')));
    LookAhead& ahead = files().lookAhead();
    uint32_t folder = path.folder.empty() ? 0 : ahead.FolderNumber(path.folder);
    if (folder != 0) ahead.Foresee(&folder, 1);
    FindBuffer buffer;
    uint16_t code = files().FindFirst(buffer, name, 0);
    int64_t found = code == 0 ? FoundSize(buffer) : -int64_t{code};
    if (folder != 0) {
      FindBuffer again;
      code = ahead.FindFirstIn(again, folder, path.last, 0);
      EXPECT_EQ(code == 0 ? FoundSize(again) : -int64_t{code}, found) << name;
      if (code == 0) {
        EXPECT_EQ(FoundDate(again), FoundDate(buffer)) << name;
      }
    }
    return found;
  }

  // Files, folders, hidden entries and links (where the host makes them) in
  // drive D:'s root.
  void MakeEntriesOfEveryKind() {
    tmp_.Write("plain.txt", "12345");
    tmp_.Write("empty.txt", "");
    tmp_.Write(".hidden", "1");
    tmp_.MakeFolder("sub");
    tmp_.MakeFolder(".hiddendir");
    if (tmp_.CanLink()) {
      tmp_.Link("link.txt", "plain.txt");
      tmp_.Link("dangling", "nowhere");
    }
  }

  // Why a case on `name` cannot run here: it goes through a link (its name
  // holds LINK or DANGLING) and the host makes none; nullptr when it can.
  const char* Unheld(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool linked = upper.find("LINK") != std::string::npos ||
                        upper.find("DANGLING") != std::string::npos;
    return linked && !tmp_.CanLink() ? ScratchHost::kNoLinks : nullptr;
  }

  // Makes D:\MASTER with a folder SUB and a link D:\LINK to it (where the
  // host makes links), maps E: to it, and returns its canonical host path.
  std::string MakeMasterFolder() {
    tmp_.MakeFolder("Master/Sub");
    if (tmp_.CanLink()) tmp_.Link("link", "Master");
    drives_.Map('E', tmp_.HostPath("Master"));
    return tmp_.HostPath("Master");
  }

  ScratchHost tmp_;
  DriveMap drives_;
  std::unique_ptr<DosFileSystem> files_;
  MemoryLog log_;
};

// The fixture for the tests run once for each face and thread count.
class DosFileSystemTest : public DosFileSystemFixture,
                          public testing::WithParamInterface<std::tuple<Face, unsigned>> {
 protected:
  DosFileSystemTest() : DosFileSystemFixture(std::get<0>(GetParam())) {}
  unsigned threads() const override { return std::get<1>(GetParam()); }
};

// The fixture for a table of cases, each run once for each face and thread
// count.
template <typename Case>
class DosFileSystemCaseTest
    : public DosFileSystemFixture,
      public testing::WithParamInterface<std::tuple<Face, unsigned, Case>> {
 protected:
  DosFileSystemCaseTest() : DosFileSystemFixture(std::get<0>(this->GetParam())) {}
  unsigned threads() const override { return std::get<1>(this->GetParam()); }
  const Case& TheCase() const { return std::get<2>(this->GetParam()); }
};

// The cases of `table`, once for each face and thread count.
template <typename Case, size_t N>
inline auto OnEachFace(const Case (&table)[N]) {
  return testing::Combine(testing::ValuesIn(kBothFaces), testing::Values(0u, 3u),
                          testing::ValuesIn(table));
}

struct FindCase {
  const char* name;
  int64_t sizeOrCode;  // the size found, or minus the DOS code
};
inline void PrintTo(const FindCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

}  // namespace zemp
