// The kill log as the DOS services open it and delete beside it, on a face
// of the seam: the fixture of the cases every host runs
// (dos_kill_log_test.cc) and of those that need a POSIX kernel
// (dos_kill_log_posix_test.cc).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "dos/dos_file_system.h"
#include "platform/testing/scratch_host.h"

namespace zemp {

// The kill log as the DOS file system on a face opens it and deletes beside
// it: drive D: is a fresh folder holding the kill log D:\KILLED.FIL.
class KillLogFixture : public testing::Test {
 protected:
  explicit KillLogFixture(Face face) : tmp_(face) { drives_.Map('D', tmp_.path()); }

  // A new run's file system and its kill log.
  std::unique_ptr<AppendFile> Open(std::string& reason) {
    files_ = NewDosFileSystem(tmp_.host(), drives_, tmp_.path());
    return files_->OpenAppendFile("D:\\KILLED.FIL", reason);
  }
  std::unique_ptr<AppendFile> Open() {
    std::string reason;
    std::unique_ptr<AppendFile> log = Open(reason);
    EXPECT_NE(log, nullptr) << reason;
    return log;
  }

  // Deletes a file as it stands now, as if it had just been shown.
  uint16_t Kill(std::string_view name, AppendFile& log) {
    FindBuffer buffer;
    FileIdentity shown = files_->FindFirst(buffer, name, 0) == 0 ? buffer.identity : FileIdentity();
    return files_->KillFile(name, shown, log);
  }

  std::string Log() const { return tmp_.Read("KILLED.FIL"); }
  Face face() const { return tmp_.face(); }
  // Whether a note is pending: the note stays beside the log, empty once
  // its deletion is settled.
  bool NoteLeft() const {
    return tmp_.Exists("KILLED.FIL.PND") && !tmp_.Read("KILLED.FIL.PND").empty();
  }
  ScratchHost tmp_;
  DriveMap drives_;
  std::unique_ptr<FileSystem> files_;
};

// On each face.
class KillLogTest : public KillLogFixture, public testing::WithParamInterface<Face> {
 protected:
  KillLogTest() : KillLogFixture(GetParam()) {}
};

// On a face, with one case of a table as its parameter.
template <typename Case>
class KillLogCaseTest : public KillLogFixture,
                        public testing::WithParamInterface<std::tuple<Face, Case>> {
 protected:
  KillLogCaseTest() : KillLogFixture(std::get<0>(this->GetParam())) {}
  const Case& TheCase() const { return std::get<1>(this->GetParam()); }
};

}  // namespace zemp
