// What the Windows face does that only Windows has: the read-only
// attribute, letter-blind names, names beyond MAX_PATH, UTF-16 names, files
// that another process holds without sharing, and a lock that leaves the
// bytes readable. The seam's contract itself is host_faces_test.cc's.
#include "platform/windows/windows_host.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <map>
#include <string>

#include "platform/host_io.h"
#include "platform/stop_signal.h"
#include "platform/windows/windows_path.h"
#include "platform/windows/windows_temp_folder.h"

namespace zemp {
namespace {

// Each test gets a fresh fixture, so no names carry over from one test to the next. host_ is
// declared after temp_ and so goes first, and the files a test opens are its locals, closed before
// temp_ removes the folder.
class WindowsHostTest : public testing::Test {
 protected:
  std::string Path(const std::string& relative) const { return temp_.path() + "/" + relative; }

  // The file is closed on return, when `file` goes out of scope, so a later open meets no handle
  // from here. A failed ASSERT leaves only this helper, not the test that called it.
  void Write(const std::string& relative, std::string_view bytes, uint32_t createMode = 0666) {
    OpenMode mode{.write = true, .create = true, .createMode = createMode};
    std::unique_ptr<HostFile> file;
    ASSERT_EQ(host_->Open(Path(relative), mode, file), 0) << relative;
    ASSERT_EQ(WriteAll(*file, bytes), 0);
  }

  std::string Read(const std::string& relative) {
    std::string bytes;
    EXPECT_EQ(ReadWhole(*host_, Path(relative), bytes), 0) << relative;
    return bytes;
  }

  // An empty `relative` gives the temporary folder's own path with a "/" at its end.
  HostFacts FactsOf(const std::string& relative) {
    HostFacts facts;
    EXPECT_EQ(host_->Facts(Path(relative), Links::kFollow, facts), 0) << relative;
    return facts;
  }

  WindowsTempFolder temp_;
  std::unique_ptr<Host> host_ = NewWindowsHost();
};

TEST_F(WindowsHostTest, TheReadOnlyAttributeIsAFileWithoutItsOwnersWriteBit) {
  // The bytes go in through the handle that made the file; the missing write bit counts only for
  // opens after that.
  Write("RO.TXT", "kept", /*createMode=*/0444);
  HostFacts facts = FactsOf("RO.TXT");
  EXPECT_EQ(facts.mode, 0444u);
  EXPECT_FALSE(facts.ownerWritable());
  std::wstring wide;
  ASSERT_EQ(Win32PathOf(Path("RO.TXT"), wide), 0);
  // The attribute is asked of Win32 itself, so that a mode merely remembered by the face would not
  // pass.
  EXPECT_TRUE(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_READONLY);
  OpenMode write;
  write.write = true;
  std::unique_ptr<HostFile> file;
  // Wine leaves that refusal to the POSIX permissions, which let root write.
  if (!RunsUnderWine()) {
    EXPECT_EQ(host_->Open(Path("RO.TXT"), write, file), EACCES);
  }
  EXPECT_EQ(host_->Remove(Path("RO.TXT")), EACCES) << "Windows keeps a read-only file";
  EXPECT_EQ(Read("RO.TXT"), "kept");

  // Opened for reading only, since the attribute refuses a write; SetMode has to work through such
  // a handle too.
  ASSERT_EQ(host_->Open(Path("RO.TXT"), {}, file), 0);
  ASSERT_EQ(file->SetMode(0644), 0);
  file.reset();
  // One attribute holds all there is of the mode, so 0644 sets the file writable and reads back as
  // 0666.
  EXPECT_EQ(FactsOf("RO.TXT").mode, 0666u);
  EXPECT_EQ(host_->Remove(Path("RO.TXT")), 0);

  ASSERT_EQ(host_->MakeFolder(Path("SUB")), 0);
  EXPECT_EQ(FactsOf("SUB").mode, 0777u);
}

TEST_F(WindowsHostTest, NamesAreLetterBlindAndOneFileHasOneIdentity) {
  Write("GAME12.ZIP", "zip");
  HostFacts upper = FactsOf("GAME12.ZIP");
  HostFacts lower = FactsOf("game12.zip");
  EXPECT_EQ(IdentityOf(lower), IdentityOf(upper));
  EXPECT_NE(upper.inode, 0u);
  // A second file with the same bytes must differ, or an inode that is the same for all files
  // would pass the checks above.
  Write("OTHER.ZIP", "zip");
  EXPECT_NE(FactsOf("OTHER.ZIP").inode, upper.inode);
  std::string real;
  ASSERT_EQ(host_->RealPath(Path("game12.zip"), real), 0);
  EXPECT_EQ(real, Path("GAME12.ZIP")) << "the name as it stands on the disk";

  std::unique_ptr<HostFolder> folder;
  ASSERT_EQ(host_->OpenFolder(temp_.path(), folder), 0);
  HostFacts viaFolder;
  ASSERT_EQ(folder->FactsOf("Game12.Zip", Links::kFollow, viaFolder), 0);
  EXPECT_EQ(IdentityOf(viaFolder), IdentityOf(upper));
  ASSERT_EQ(folder->Facts(viaFolder), 0);
  EXPECT_EQ(IdentityOf(viaFolder), IdentityOf(FactsOf("")));
  // With the folder at "C:/T/F" this asks for "C:/T/F/../F", which leaves the folder and comes
  // back to it by name.
  EXPECT_EQ(IdentityOf(viaFolder), IdentityOf(FactsOf("../" + temp_.path().substr(temp_.path().rfind('/') + 1))));
}

TEST_F(WindowsHostTest, NamesComeAsUtf8AndOpenAgain) {
  // Names whose first characters take two, three and four bytes in UTF-8; the last needs a
  // surrogate pair in UTF-16.
  const std::string names[] = {"\xc3\x89T\xc3\x89.TXT", "\xe2\x95\x94\xe2\x95\x90.TXT",
                               "\xf0\x9f\x98\x80.TXT"};
  for (const std::string& name : names) Write(name, name);
  std::unique_ptr<HostFolder> folder;
  ASSERT_EQ(host_->OpenFolder(temp_.path(), folder), 0);
  std::map<std::string, ListedType> listed;
  ASSERT_EQ(folder->List([&](std::string_view name, ListedType type) { listed[std::string(name)] = type; }), 0);
  // An exact count, so "." and ".." must not be listed.
  ASSERT_EQ(listed.size(), std::size(names));
  for (const std::string& name : names) {
    EXPECT_EQ(listed[name], ListedType::kFile) << name;
    EXPECT_EQ(Read(name), name);
  }
}

TEST_F(WindowsHostTest, PathsLongerThanMaxPathWork) {
  std::string path;
  std::string relative;
  for (int depth = 0; depth < 8; ++depth) {
    // Eight names of 40 letters and seven "/"s make 327 characters, past MAX_PATH (260) even
    // without the temporary folder, while each single name stays well within what a file system
    // takes.
    relative += (depth ? "/" : "") + std::string(40, char('A' + depth));
    ASSERT_EQ(host_->MakeFolder(Path(relative)), 0) << depth;
  }
  relative += "/FILE.TXT";
  ASSERT_GT(Path(relative).size(), size_t{MAX_PATH});
  Write(relative, "deep");
  EXPECT_EQ(Read(relative), "deep");
  std::string real;
  // Wine gives no final path longer than MAX_PATH.
  if (!RunsUnderWine()) {
    ASSERT_EQ(host_->RealPath(Path(relative), real), 0);
    EXPECT_EQ(real, Path(relative));
  }
  ASSERT_EQ(host_->Rename(Path(relative), Path(relative + ".OLD")), 0);
  EXPECT_EQ(host_->Remove(Path(relative + ".OLD")), 0);
}

TEST_F(WindowsHostTest, AFileOpenHereMayBeRenamedAndRemovedAsOnPosix) {
  Write("OPEN.TXT", "open");
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(host_->Open(Path("OPEN.TXT"), {}, file), 0);
  // Windows lets an open file be renamed or removed only when the handle that holds it shares
  // deletion, so this rests on how Open shares the file.
  ASSERT_EQ(host_->Rename(Path("OPEN.TXT"), Path("MOVED.TXT")), 0);
  EXPECT_EQ(host_->Remove(Path("MOVED.TXT")), 0);
  char buffer[8];
  size_t got = 0;
  // The name is gone but the handle still reaches the bytes. The buffer is larger than the four
  // bytes written, so `got` must come back as 4.
  ASSERT_EQ(file->Read(buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(buffer, got), "open");
}

TEST_F(WindowsHostTest, AFileAnotherHoldsWithoutSharingIsBusy) {
  Write("HELD.TXT", "held");
  std::wstring wide;
  ASSERT_EQ(Win32PathOf(Path("HELD.TXT"), wide), 0);
  // A share mode of 0 makes later opens for reading, writing or deleting fail with a sharing
  // violation, even from this same process, so no second process is needed.
  HANDLE held = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::unique_ptr<HostFile> file;
  EXPECT_EQ(host_->Open(Path("HELD.TXT"), {}, file), EBUSY);
  EXPECT_EQ(host_->Remove(Path("HELD.TXT")), EBUSY);
  EXPECT_EQ(host_->Rename(Path("HELD.TXT"), Path("GONE.TXT")), EBUSY);
  // Let go before the read, which the handle would refuse as well. That the read then succeeds
  // shows the refused removal and rename left the file under its name.
  CloseHandle(held);
  EXPECT_EQ(Read("HELD.TXT"), "held");
}

TEST_F(WindowsHostTest, TheLockLeavesEveryByteReadableAndWritable) {
  Write("LOG", "line\r\n");
  OpenMode append;
  append.write = append.append = true;
  std::unique_ptr<HostFile> holder, other;
  ASSERT_EQ(host_->Open(Path("LOG"), append, holder), 0);
  // Two opens of one file stand for two programs, as a Windows lock belongs to the handle that
  // took it.
  ASSERT_EQ(host_->Open(Path("LOG"), append, other), 0);
  // Windows enforces byte locks against reads and writes through other handles, so a lock over the
  // log's own bytes would make the next two steps fail.
  ASSERT_EQ(holder->Lock(), 0);
  EXPECT_EQ(Read("LOG"), "line\r\n");
  ASSERT_EQ(WriteAll(*other, "more\r\n"), 0);
  EXPECT_EQ(Read("LOG"), "line\r\nmore\r\n");
  holder->Unlock();
}

TEST_F(WindowsHostTest, AStopEndsTheWaitForALockAnotherHolds) {
  Write("LOCK", "");
  OpenMode write;
  write.write = true;
  std::unique_ptr<HostFile> holder, waiter;
  ASSERT_EQ(host_->Open(Path("LOCK"), write, holder), 0);
  ASSERT_EQ(host_->Open(Path("LOCK"), write, waiter), 0);
  ASSERT_EQ(holder->Lock(), 0);
  // The stop is noted before the wait begins, so one thread is enough: Lock finds the lock held
  // and the stop already there.
  NoteStopSignal(SIGINT);
  // EXPECT and not ASSERT, so that a failure still reaches ClearStopSignal; the noted stop lives
  // outside the fixture and would reach later tests.
  EXPECT_EQ(waiter->Lock(), EINTR);
  ClearStopSignal();
  holder->Unlock();
  EXPECT_EQ(waiter->Lock(), 0);
  waiter->Unlock();
}

TEST_F(WindowsHostTest, ATimeBefore1970AndAfter2038IsKept) {
  Write("OLD", "");
  OpenMode write;
  write.write = true;
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(host_->Open(Path("OLD"), write, file), 0);
  // Windows keeps file times in steps of 100 ns, so the extra 100 on the first time is the
  // smallest part that can survive, here on a negative count. The second is past 2,147,483,647
  // seconds, the end of a signed 32-bit count.
  for (int64_t modified : {int64_t{-315'619'200} * 1'000'000'000 + 100,  // 1960
                           int64_t{4'102'444'800} * 1'000'000'000}) {   // 2100
    ASSERT_EQ(file->SetModified(modified), 0);
    HostFacts facts;
    ASSERT_EQ(file->Facts(facts), 0);
    EXPECT_EQ(facts.modified, modified);
  }
}

TEST_F(WindowsHostTest, AProcessThatHasEndedRunsNoMore) {
  wchar_t system[MAX_PATH];
  UINT length = GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_GT(length, 0u);
  std::wstring command = L"\"" + std::wstring(system, length) + L"\\cmd.exe\" /c exit 3";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // literal.
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                             nullptr, &startup, &child));
  // After this wait the process has ended, but the handle still keeps its process object. Finding
  // the number is therefore not enough for ProcessRuns to say yes.
  ASSERT_EQ(WaitForSingleObject(child.hProcess, INFINITE), WAIT_OBJECT_0);
  // The handle held keeps the number from going to another process.
  EXPECT_FALSE(host_->ProcessRuns(child.dwProcessId));
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_TRUE(host_->ProcessRuns(host_->ProcessId()));
}

TEST_F(WindowsHostTest, TheWorkingFolderIsADrivePath) {
  std::string working = host_->WorkingFolder();
  // "C:/" is the shortest answer, and the size is checked before substr looks past the first
  // letter. The test has to be run from a folder on a drive, not on a share.
  ASSERT_GE(working.size(), 3u);
  EXPECT_EQ(working.substr(1, 2), ":/") << working;
  HostFacts facts;
  ASSERT_EQ(host_->Facts(working, Links::kFollow, facts), 0);
  EXPECT_EQ(facts.kind, HostFacts::Kind::kFolder);
  EXPECT_TRUE(host_->Mounts().empty());
}

}  // namespace
}  // namespace zemp
