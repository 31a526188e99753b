// The seam's contract: what the code above it relies on, proved on every
// face of it alike.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "platform/host.h"
#include "platform/host_io.h"
#include "platform/memory/memory_host.h"
#include "platform/testing/temp_folder.h"
#ifdef _WIN32
#include "platform/windows/windows_host.h"
#include "platform/windows/windows_path.h"
#include "platform/windows/windows_temp_folder.h"
#else
#include "platform/posix/posix_host.h"
#endif

namespace zemp {
namespace {

// A fresh host of one face over an empty scratch folder of its own.
struct FaceRoot {
  std::unique_ptr<Host> host;
  std::string root;            // the scratch folder, absolute and real, without a final "/"
  std::shared_ptr<void> keep;  // what the scratch needs to stay; it goes with it
};

// A face under test. What the seam itself does not make (a symbolic link, a
// FIFO, a folder on a second file system) the face makes by its own means,
// on `face.host` (its own class: the function may cast it) or on what
// `face.keep` holds; a null function is a thing the face does not have, and
// its cases are skipped there.
struct HostFace {
  const char* name;
  FaceRoot (*make)();
  // A symbolic link at `path` holding `target`.
  void (*makeLink)(FaceRoot& face, const std::string& target, const std::string& path);
  // A FIFO at `path`.
  void (*makeFifo)(FaceRoot& face, const std::string& path);
  // An empty folder on a file system other than the root's; empty when
  // there is none.
  std::string (*otherFileSystem)(FaceRoot& face);
  // Why the face cannot make a symbolic link here, or null (as the
  // function is) when it can.
  const char* (*noLinks)(FaceRoot& face) = nullptr;
  // The mode bits the face keeps of those it is given; null: all of them.
  uint32_t (*keptMode)(uint32_t mode) = nullptr;
  // ".." is taken from the path's text before any link is followed, as
  // Windows does, rather than from where the link leads.
  bool dotDotByText = false;
  // Why a name removed while its file is open stays until the file is
  // closed, or null (as the function is) when it goes at once.
  const char* (*removedNameStaysWhileOpen)() = nullptr;
};

// The in-memory face, over a folder of its own tree; its second file system
// is a device it makes. It has no FIFOs.
FaceRoot MakeMemory() {
  auto host = std::make_unique<MemoryHost>();
  host->AddFolder("/scratch");
  return {std::move(host), "/scratch", nullptr};
}

void MakeMemoryLink(FaceRoot& face, const std::string& target, const std::string& path) {
  static_cast<MemoryHost&>(*face.host).AddLink(path, target);
}

std::string MemoryOtherFileSystem(FaceRoot& face) {
  static_cast<MemoryHost&>(*face.host).MakeDevice("/other");
  return "/other";
}

#ifdef _WIN32
// The Windows face, over a folder of the host's temporary folder. Under
// Wine, Z: is the POSIX root, and a folder of /dev/shm is on a second file
// system; Windows itself has no second volume to count on. Wine makes no
// symbolic links (its CreateSymbolicLinkW makes nothing), and Windows only
// for a process that holds the privilege or in developer mode.
struct WindowsScratch {
  WindowsTempFolder temp;
  std::unique_ptr<WindowsTempFolder> shared;
};

FaceRoot MakeWindows() {
  auto scratch = std::make_shared<WindowsScratch>();
  std::string root = scratch->temp.path();
  return {NewWindowsHost(), root, scratch};
}

void MakeWindowsLinkOrFail(FaceRoot&, const std::string& target, const std::string& path) {
  ASSERT_TRUE(MakeHostLink(target, path)) << path;
}

const char* WindowsNoLinks(FaceRoot& face) {
  std::string probe = face.root + "/LINK-PROBE";
  if (!MakeHostLink("NONE", probe)) {
    return RunsUnderWine() ? "Wine makes no symbolic links"
                           : "symbolic links need a privilege or developer mode here";
  }
  face.host->Remove(probe);
  return nullptr;
}

std::string WindowsOtherFileSystem(FaceRoot& face) {
  if (!RunsUnderWine()) return {};
  auto* scratch = static_cast<WindowsScratch*>(face.keep.get());
  try {
    scratch->shared = std::make_unique<WindowsTempFolder>("Z:/dev/shm");
  } catch (const std::exception&) {
    return {};
  }
  return scratch->shared->path();
}

// Windows keeps one bit of a mode: the read-only attribute, the owner's
// write bit.
uint32_t WindowsKeptMode(uint32_t mode) { return (mode & 0200) ? 0666 : 0444; }

// Windows 10 and later remove a name at once on NTFS; Wine, as Windows
// did before, when the last handle closes.
const char* WindowsRemovedNameStaysWhileOpen() {
  return RunsUnderWine() ? "Wine keeps a removed name until its file is closed" : nullptr;
}

const HostFace kFaces[] = {
    {"windows", MakeWindows, MakeWindowsLinkOrFail, nullptr, WindowsOtherFileSystem, WindowsNoLinks,
     WindowsKeptMode, /*dotDotByText=*/true, WindowsRemovedNameStaysWhileOpen},
    {"memory", MakeMemory, MakeMemoryLink, nullptr, MemoryOtherFileSystem},
};
#else
// The POSIX face, over a temporary folder of the host's, and a folder of
// /dev/shm for a second file system.
struct PosixScratch {
  TempFolder temp;
  std::string shared;  // made in /dev/shm on demand
  ~PosixScratch() {
    std::error_code ignored;
    if (!shared.empty()) std::filesystem::remove_all(shared, ignored);
  }
};

FaceRoot MakePosix() {
  auto scratch = std::make_shared<PosixScratch>();
  std::string root = scratch->temp.path();
  return {NewPosixHost(), root, scratch};
}

void MakePosixLink(FaceRoot&, const std::string& target, const std::string& path) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

void MakePosixFifo(FaceRoot&, const std::string& path) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

std::string PosixOtherFileSystem(FaceRoot& face) {
  auto* scratch = static_cast<PosixScratch*>(face.keep.get());
  std::string pattern = "/dev/shm/zemp-posix-host-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  scratch->shared = pattern;
  return pattern;
}

const HostFace kFaces[] = {
    {"posix", MakePosix, MakePosixLink, MakePosixFifo, PosixOtherFileSystem},
    {"memory", MakeMemory, MakeMemoryLink, nullptr, MemoryOtherFileSystem},
};
#endif

void PrintTo(const HostFace& face, std::ostream* out) { *out << face.name; }

class HostFacesTest : public ::testing::TestWithParam<HostFace> {
 protected:
  HostFacesTest() : face_(GetParam().make()), host_(*face_.host) {}

  std::string Path(const std::string& relative) const { return face_.root + "/" + relative; }

  // Makes the file `relative` holding `bytes`, through the seam.
  void Write(const std::string& relative, std::string_view bytes) {
    OpenMode mode{.write = true, .create = true};
    std::unique_ptr<HostFile> file;
    ASSERT_EQ(host_.Open(Path(relative), mode, file), 0) << relative;
    ASSERT_EQ(file->Truncate(0), 0);
    ASSERT_EQ(WriteAll(*file, bytes), 0);
  }

  std::string Read(const std::string& relative) {
    std::string bytes;
    EXPECT_EQ(ReadWhole(host_, Path(relative), bytes), 0) << relative;
    return bytes;
  }

  std::unique_ptr<HostFile> Open(const std::string& relative, const OpenMode& mode = {}) {
    std::unique_ptr<HostFile> file;
    EXPECT_EQ(host_.Open(Path(relative), mode, file), 0) << relative;
    return file;
  }

  void Link(const std::string& target, const std::string& relative) {
    GetParam().makeLink(face_, target, Path(relative));
  }

  // Why this face makes no links here, or null.
  const char* NoLinks() {
    if (GetParam().makeLink == nullptr) return "no symbolic links";
    return GetParam().noLinks ? GetParam().noLinks(face_) : nullptr;
  }

  uint32_t KeptMode(uint32_t mode) const {
    return GetParam().keptMode ? GetParam().keptMode(mode) : mode;
  }

  HostFacts FactsOf(const std::string& relative, Links links = Links::kFollow) {
    HostFacts facts;
    EXPECT_EQ(host_.Facts(Path(relative), links, facts), 0) << relative;
    return facts;
  }

  HostFacts RootFacts() {
    HostFacts facts;
    EXPECT_EQ(host_.Facts(face_.root, Links::kFollow, facts), 0);
    return facts;
  }

  int ErrorOfFacts(const std::string& relative) {
    HostFacts facts;
    return host_.Facts(Path(relative), Links::kDoNotFollow, facts);
  }

  FaceRoot face_;
  Host& host_;
};

std::string ReadSome(HostFile& file, size_t count) {
  std::string bytes(count, '\0');
  size_t got = 0;
  EXPECT_EQ(file.Read(bytes.data(), count, got), 0);
  bytes.resize(got);
  return bytes;
}

TEST_P(HostFacesTest, CreateExclusiveRefusesWhatStandsAndPlainOpenNeedsAFile) {
  OpenMode exclusive;
  exclusive.write = exclusive.create = exclusive.exclusive = true;
  std::unique_ptr<HostFile> file;
  EXPECT_EQ(host_.Open(Path("NEW.TXT"), {}, file), ENOENT);
  ASSERT_EQ(host_.Open(Path("NEW.TXT"), exclusive, file), 0);
  EXPECT_EQ(host_.Open(Path("NEW.TXT"), exclusive, file), EEXIST);
  OpenMode create;
  create.write = create.create = true;
  EXPECT_EQ(host_.Open(Path("NEW.TXT"), create, file), 0) << "create alone takes what stands";
}

TEST_P(HostFacesTest, AppendWritesAtTheEndWhereverThePositionIs) {
  Write("LOG", "abc");
  OpenMode append;
  append.write = append.append = true;
  auto file = Open("LOG", append);
  ASSERT_TRUE(file);
  EXPECT_EQ(ReadSome(*file, 1), "a");
  ASSERT_EQ(file->Rewind(), 0);
  ASSERT_EQ(WriteAll(*file, "de"), 0);
  EXPECT_EQ(Read("LOG"), "abcde");
}

TEST_P(HostFacesTest, ReadAtLeavesThePositionWhereItWas) {
  Write("DIGITS", "0123456789");
  auto file = Open("DIGITS");
  ASSERT_TRUE(file);
  EXPECT_EQ(ReadSome(*file, 3), "012");
  char at[4];
  size_t got = 0;
  ASSERT_EQ(file->ReadAt(5, at, sizeof at, got), 0);
  EXPECT_EQ(std::string(at, got), "5678");
  EXPECT_EQ(ReadSome(*file, 3), "345");
  ASSERT_EQ(file->ReadAt(8, at, sizeof at, got), 0);
  EXPECT_EQ(std::string(at, got), "89") << "short at the end";
  ASSERT_EQ(file->Rewind(), 0);
  EXPECT_EQ(ReadSome(*file, 2), "01");
}

TEST_P(HostFacesTest, TruncateCutsAndLengthensWithZeros) {
  Write("CUT", "abcdef");
  OpenMode write;
  write.write = true;
  auto file = Open("CUT", write);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->Truncate(2), 0);
  EXPECT_EQ(Read("CUT"), "ab");
  ASSERT_EQ(file->Truncate(4), 0);
  EXPECT_EQ(Read("CUT"), std::string("ab\0\0", 4));
  HostFacts facts;
  ASSERT_EQ(file->Facts(facts), 0);
  EXPECT_EQ(facts.size, 4);
}

TEST_P(HostFacesTest, OpenWithoutFollowingRefusesALinkAndFollowingReadsItsTarget) {
  if (const char* why = NoLinks()) GTEST_SKIP() << GetParam().name << ": " << why;
  Write("TARGET", "through");
  Link("TARGET", "LINK");
  OpenMode noFollow;
  noFollow.followLink = false;
  std::unique_ptr<HostFile> file;
  EXPECT_EQ(host_.Open(Path("LINK"), noFollow, file), ELOOP);
  EXPECT_EQ(Read("LINK"), "through");
}

TEST_P(HostFacesTest, TwoPathsToOneFileHaveOneDeviceAndInode) {
  if (const char* why = NoLinks()) GTEST_SKIP() << GetParam().name << ": " << why;
  Write("FILE", "12345");
  Link("FILE", "LINK");
  HostFacts file = FactsOf("FILE");
  HostFacts followed = FactsOf("LINK");
  HostFacts link = FactsOf("LINK", Links::kDoNotFollow);
  EXPECT_EQ(file.kind, HostFacts::Kind::kFile);
  EXPECT_EQ(file.size, 5);
  EXPECT_EQ(followed.kind, HostFacts::Kind::kFile);
  EXPECT_EQ(followed.device, file.device);
  EXPECT_EQ(followed.inode, file.inode);
  EXPECT_EQ(link.kind, HostFacts::Kind::kLink);
  EXPECT_NE(link.inode, file.inode);

  auto opened = Open("LINK");
  ASSERT_TRUE(opened);
  HostFacts ofOpen;
  ASSERT_EQ(opened->Facts(ofOpen), 0);
  EXPECT_EQ(IdentityOf(ofOpen), IdentityOf(file));

  std::unique_ptr<HostFolder> folder;
  ASSERT_EQ(host_.OpenFolder(face_.root, folder), 0);
  HostFacts viaFolder;
  ASSERT_EQ(folder->FactsOf("LINK", Links::kFollow, viaFolder), 0);
  EXPECT_EQ(IdentityOf(viaFolder), IdentityOf(file));
  ASSERT_EQ(folder->FactsOf("LINK", Links::kDoNotFollow, viaFolder), 0);
  EXPECT_EQ(viaFolder.kind, HostFacts::Kind::kLink);
  EXPECT_EQ(folder->FactsOf("NONE", Links::kDoNotFollow, viaFolder), ENOENT);
  ASSERT_EQ(folder->Facts(viaFolder), 0);
  EXPECT_EQ(viaFolder.kind, HostFacts::Kind::kFolder);
  EXPECT_EQ(IdentityOf(viaFolder), IdentityOf(RootFacts()));
}

TEST_P(HostFacesTest, AMissingEntryIsEnoentAndAPathThroughAFileIsEnotdir) {
  Write("FILE", "x");
  HostFacts facts;
  EXPECT_EQ(host_.Facts(Path("NONE"), Links::kFollow, facts), ENOENT);
  EXPECT_EQ(host_.Facts(Path("NONE/X"), Links::kDoNotFollow, facts), ENOENT);
  EXPECT_EQ(host_.Facts(Path("FILE/X"), Links::kDoNotFollow, facts), ENOTDIR);
  std::unique_ptr<HostFile> file;
  EXPECT_EQ(host_.Open(Path("FILE/X"), {}, file), ENOTDIR);
  EXPECT_EQ(host_.Remove(Path("FILE/X")), ENOTDIR);
  if (NoLinks()) return;
  Link("NONE", "DANGLING");
  EXPECT_EQ(host_.Facts(Path("DANGLING"), Links::kFollow, facts), ENOENT);
  EXPECT_EQ(FactsOf("DANGLING", Links::kDoNotFollow).kind, HostFacts::Kind::kLink);
}

TEST_P(HostFacesTest, ModeAndModificationTimeAreKeptAsSet) {
  Write("KEPT", "x");
  OpenMode write;
  write.write = true;
  auto file = Open("KEPT", write);
  ASSERT_TRUE(file);
  constexpr int64_t kModified = 1'600'000'000'500'000'000;  // 2020, and half a second
  ASSERT_EQ(file->SetMode(0640), 0);
  ASSERT_EQ(file->SetModified(kModified), 0);
  HostFacts facts = FactsOf("KEPT");
  EXPECT_EQ(facts.mode, KeptMode(0640));
  ASSERT_EQ(file->SetMode(0440), 0);
  EXPECT_EQ(FactsOf("KEPT").mode, KeptMode(0440));
  EXPECT_FALSE(FactsOf("KEPT").ownerWritable());
  ASSERT_EQ(file->SetMode(0640), 0);
  facts = FactsOf("KEPT");
  EXPECT_FALSE(HostFacts{.mode = 0440}.ownerWritable());
  EXPECT_TRUE(facts.ownerWritable());
  EXPECT_EQ(facts.modified, kModified);
  ASSERT_EQ(file->SetOwner(facts.owner, facts.group), 0) << "giving a file to its own owner";
}

TEST_P(HostFacesTest, ListGivesEachEntryWithItsTypeAndNeitherDotNorDotDot) {
  Write("A.TXT", "a");
  ASSERT_EQ(host_.MakeFolder(Path("SUB")), 0);
  std::map<std::string, ListedType> expected = {{"A.TXT", ListedType::kFile}, {"SUB", ListedType::kFolder}};
  if (!NoLinks()) {
    Link("A.TXT", "LINK");
    expected["LINK"] = ListedType::kLink;
  }
  std::unique_ptr<HostFolder> folder;
  ASSERT_EQ(host_.OpenFolder(face_.root, folder), 0);
  for (int listing = 1; listing <= 2; ++listing) {
    std::map<std::string, ListedType> listed;
    ASSERT_EQ(folder->List([&](std::string_view name, ListedType type) {
      EXPECT_TRUE(listed.emplace(std::string(name), type).second) << name << " twice";
    }),
              0);
    EXPECT_EQ(listed, expected) << "listing " << listing;
  }
  std::unique_ptr<HostFolder> notAFolder;
  EXPECT_EQ(host_.OpenFolder(Path("A.TXT"), notAFolder), ENOTDIR);
  EXPECT_EQ(host_.OpenFolder(Path("NONE"), notAFolder), ENOENT);
}

TEST_P(HostFacesTest, RenameNeverReplacesWhatStands) {
  Write("FROM", "from");
  Write("TAKEN", "taken");
  EXPECT_EQ(host_.Rename(Path("FROM"), Path("TAKEN")), EEXIST);
  EXPECT_EQ(Read("FROM"), "from");
  EXPECT_EQ(Read("TAKEN"), "taken");
  ASSERT_EQ(host_.Rename(Path("FROM"), Path("FREE")), 0);
  EXPECT_EQ(ErrorOfFacts("FROM"), ENOENT);
  EXPECT_EQ(Read("FREE"), "from");
  EXPECT_EQ(host_.Rename(Path("NONE"), Path("OTHER")), ENOENT);
  EXPECT_EQ(host_.Rename(Path("NONE"), Path("TAKEN")), ENOENT) << "nothing to move, whatever stands";
}

TEST_P(HostFacesTest, RenameAcrossFileSystemsGivesExdevAndMovesNothing) {
  std::string other = GetParam().otherFileSystem(face_);
  if (other.empty()) GTEST_SKIP() << GetParam().name << " has no second file system";
  HostFacts there;
  ASSERT_EQ(host_.Facts(other, Links::kFollow, there), 0);
  if (there.device == RootFacts().device) GTEST_SKIP() << other << " is on the root's file system";
  Write("FILE", "stays");
  EXPECT_EQ(host_.Rename(Path("FILE"), other + "/FILE"), EXDEV);
  EXPECT_EQ(Read("FILE"), "stays");
  EXPECT_EQ(host_.Facts(other + "/FILE", Links::kDoNotFollow, there), ENOENT);
}

TEST_P(HostFacesTest, RemoveTakesALinkAndLeavesItsTargetAndRefusesAFolder) {
  if (const char* why = NoLinks()) GTEST_SKIP() << GetParam().name << ": " << why;
  Write("TARGET", "kept");
  Link("TARGET", "LINK");
  ASSERT_EQ(host_.Remove(Path("LINK")), 0);
  EXPECT_EQ(ErrorOfFacts("LINK"), ENOENT);
  EXPECT_EQ(Read("TARGET"), "kept");
  ASSERT_EQ(host_.MakeFolder(Path("SUB")), 0);
  EXPECT_EQ(host_.Remove(Path("SUB")), EISDIR);
  EXPECT_EQ(FactsOf("SUB").kind, HostFacts::Kind::kFolder);
  EXPECT_EQ(host_.Remove(Path("NONE")), ENOENT);
  ASSERT_EQ(host_.Remove(Path("TARGET")), 0);
  EXPECT_EQ(ErrorOfFacts("TARGET"), ENOENT);
}

TEST_P(HostFacesTest, MakeFolderRefusesWhatStands) {
  ASSERT_EQ(host_.MakeFolder(Path("SUB")), 0);
  EXPECT_EQ(FactsOf("SUB").kind, HostFacts::Kind::kFolder);
  EXPECT_EQ(host_.MakeFolder(Path("SUB")), EEXIST);
  Write("FILE", "");
  EXPECT_EQ(host_.MakeFolder(Path("FILE")), EEXIST);
  EXPECT_EQ(host_.MakeFolder(Path("NONE/SUB")), ENOENT);
}

TEST_P(HostFacesTest, RealPathResolvesTheLinkBeforeDotDot) {
  if (const char* why = NoLinks()) GTEST_SKIP() << GetParam().name << ": " << why;
  ASSERT_EQ(host_.MakeFolder(Path("DEEP")), 0);
  ASSERT_EQ(host_.MakeFolder(Path("DEEP/SUB")), 0);
  Link("DEEP/SUB", "SHORT");
  std::string real;
  ASSERT_EQ(host_.RealPath(Path("SHORT/.."), real), 0);
  EXPECT_EQ(real, GetParam().dotDotByText ? face_.root : Path("DEEP"));
  ASSERT_EQ(host_.RealPath(Path("SHORT/."), real), 0);
  EXPECT_EQ(real, Path("DEEP/SUB"));
  std::string target;
  ASSERT_EQ(host_.ReadLink(Path("SHORT"), target), 0);
  EXPECT_EQ(target, "DEEP/SUB");
  EXPECT_EQ(host_.RealPath(Path("NONE"), real), ENOENT);
}

TEST_P(HostFacesTest, ASecondOpenLocksOnceTheFirstUnlocks) {
  Write("LOCK", "");
  OpenMode write;
  write.write = true;
  auto first = Open("LOCK", write);
  auto second = Open("LOCK", write);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->Lock(), 0);
  first->Unlock();
  ASSERT_EQ(second->Lock(), 0);  // would wait for ever were the first still held
  second->Unlock();
  EXPECT_EQ(first->Lock(), 0);
}

TEST_P(HostFacesTest, ReadWholeReadsPastOneChunkAndAppends) {
  std::string big(200 * 1024 + 7, '\0');
  for (size_t at = 0; at < big.size(); ++at) big[at] = static_cast<char>('a' + at % 26);
  Write("BIG", big);
  std::string bytes = "before:";
  ASSERT_EQ(ReadWhole(host_, Path("BIG"), bytes), 0);
  EXPECT_EQ(bytes, "before:" + big);
  EXPECT_EQ(ReadWhole(host_, Path("NONE"), bytes), ENOENT);
}

TEST_P(HostFacesTest, NoWaitOpensASilentFifoAtOnceAndItsReadGivesEagain) {
  if (GetParam().makeFifo == nullptr) GTEST_SKIP() << GetParam().name << " has no FIFOs";
  GetParam().makeFifo(face_, Path("FIFO"));
  OpenMode noWait;
  noWait.noWait = true;
  auto reader = Open("FIFO", noWait);  // no writer: would wait without noWait
  ASSERT_TRUE(reader);
  EXPECT_EQ(ReadSome(*reader, 8), "") << "no writer: the end at once";
  std::string bytes;
  EXPECT_EQ(ReadWhole(host_, Path("FIFO"), bytes), 0);
  EXPECT_EQ(bytes, "");

  OpenMode write = noWait;
  write.write = true;
  auto writer = Open("FIFO", write);
  ASSERT_TRUE(writer);
  char buffer[8];
  size_t got = 1;
  EXPECT_EQ(reader->Read(buffer, sizeof buffer, got), EAGAIN);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(WriteAll(*writer, "hi"), 0);
  ASSERT_EQ(reader->Wait(/*forWrite=*/false, 60'000), 0);
  EXPECT_EQ(ReadSome(*reader, 8), "hi");
}

// The error of each call where a path does not lead where the call needs:
// a final "/", a link in the way, a file for a folder and a folder for a
// file. FILE holds "abc"; SUB is a folder; TO_FILE, TO_SUB and DANGLING are
// links to FILE, to SUB and to nowhere.
// Where the face makes no links, the cases of links are left out.
TEST_P(HostFacesTest, EachCallFailsWithTheHostsError) {
  Write("FILE", "abc");
  ASSERT_EQ(host_.MakeFolder(Path("SUB")), 0);
  const bool links = NoLinks() == nullptr;
  if (links) {
    Link("FILE", "TO_FILE");
    Link("SUB", "TO_SUB");
    Link("NOWHERE", "DANGLING");
  }
  auto open = [&](const std::string& path, const OpenMode& mode) {
    std::unique_ptr<HostFile> file;
    return host_.Open(Path(path), mode, file);
  };
  auto onOpenFile = [&](const std::string& path, const std::function<int(HostFile&)>& call) {
    std::unique_ptr<HostFile> file;
    int error = host_.Open(Path(path), {}, file);
    return error != 0 ? error : call(*file);
  };
  auto openFolder = [&](const std::string& path) {
    std::unique_ptr<HostFolder> folder;
    return host_.OpenFolder(Path(path), folder);
  };
  auto facts = [&](const std::string& path, Links links) {
    HostFacts facts;
    return host_.Facts(Path(path), links, facts);
  };
  const OpenMode create{.write = true, .create = true};
  char buffer[4];
  size_t count = 0;
  std::string text;
  HostFacts found;
  struct Case {
    const char* name;
    std::function<int()> call;
    int error;
    bool throughLink = false;
  };
  const Case cases[] = {
      {"open a folder for reading", [&] { return open("SUB", {}); }, 0},
      {"read a folder",
       [&] { return onOpenFile("SUB", [&](HostFile& f) { return f.Read(buffer, 4, count); }); },
       EISDIR},
      {"write a file opened for reading",
       [&] { return onOpenFile("FILE", [&](HostFile& f) { return f.Write("x", count); }); }, EBADF},
      {"truncate a file opened for reading",
       [&] { return onOpenFile("FILE", [&](HostFile& f) { return f.Truncate(1); }); }, EINVAL},
      {"read before the start",
       [&] {
         return onOpenFile("FILE", [&](HostFile& f) { return f.ReadAt(-1, buffer, 4, count); });
       },
       EINVAL},
      {"open FILE/", [&] { return open("FILE/", {}); }, ENOTDIR},
      {"create FILE/X", [&] { return open("FILE/X", create); }, ENOTDIR},
      {"create NEW/", [&] { return open("NEW/", create); }, EISDIR},
      {"open the folder TO_FILE", [&] { return openFolder("TO_FILE"); }, ENOTDIR, true},
      {"open the folder DANGLING", [&] { return openFolder("DANGLING"); }, ENOENT, true},
      {"open the folder TO_SUB", [&] { return openFolder("TO_SUB"); }, 0, true},
      {"remove TO_SUB/", [&] { return host_.Remove(Path("TO_SUB/")); }, ENOTDIR, true},
      {"remove FILE/", [&] { return host_.Remove(Path("FILE/")); }, ENOTDIR},
      {"make the folder DANGLING", [&] { return host_.MakeFolder(Path("DANGLING")); }, EEXIST, true},
      {"make the folder FILE/X", [&] { return host_.MakeFolder(Path("FILE/X")); }, ENOTDIR},
      {"read the link FILE", [&] { return host_.ReadLink(Path("FILE"), text); }, EINVAL},
      {"read the link NONE", [&] { return host_.ReadLink(Path("NONE"), text); }, ENOENT},
      {"the real path of DANGLING", [&] { return host_.RealPath(Path("DANGLING"), text); }, ENOENT, true},
      {"the facts of FILE/", [&] { return facts("FILE/", Links::kFollow); }, ENOTDIR},
      {"the facts of no path", [&] { return host_.Facts("", Links::kFollow, found); }, ENOENT},
      {"rename into FILE/X", [&] { return host_.Rename(Path("FILE"), Path("FILE/X")); }, ENOTDIR},
      {"rename into NONE/X", [&] { return host_.Rename(Path("FILE"), Path("NONE/X")); }, ENOENT},
      {"rename onto DANGLING", [&] { return host_.Rename(Path("FILE"), Path("DANGLING")); },
       EEXIST, true},
      {"rename FILE onto itself", [&] { return host_.Rename(Path("FILE"), Path("FILE")); }, EEXIST},
      {"rename the root", [&] { return host_.Rename("/", Path("ROOT")); }, EBUSY},
  };
  for (const Case& c : cases) {
    if (links || !c.throughLink) {
      EXPECT_EQ(c.call(), c.error) << c.name;
    }
  }
  if (!links) return;
  std::string real;
  ASSERT_EQ(host_.RealPath(Path("TO_FILE"), real), 0);
  EXPECT_EQ(real, Path("FILE"));
  EXPECT_EQ(FactsOf("TO_SUB/", Links::kDoNotFollow).kind, HostFacts::Kind::kFolder);
}

// A file whose name is removed stays readable through what is open on it.
TEST_P(HostFacesTest, AnOpenFileOutlivesItsName) {
  Write("GOING", "still here");
  auto file = Open("GOING");
  ASSERT_TRUE(file);
  ASSERT_EQ(host_.Remove(Path("GOING")), 0);
  auto stays = GetParam().removedNameStaysWhileOpen;
  if (const char* why = stays ? stays() : nullptr) {
    std::cout << GetParam().name << ": " << why << "\n";
  } else {
    EXPECT_EQ(ErrorOfFacts("GOING"), ENOENT);
  }
  EXPECT_EQ(ReadSome(*file, 64), "still here");
}

TEST_P(HostFacesTest, ThisProcessRuns) {
  EXPECT_NE(host_.ProcessId(), 0u);
  EXPECT_TRUE(host_.ProcessRuns(host_.ProcessId()));
  EXPECT_GT(host_.RaiseOpenLimit(), 0u);
  std::string working = host_.WorkingFolder();
  ASSERT_FALSE(working.empty());
  // From the root, or from a drive's root ("C:/").
  EXPECT_TRUE(working[0] == '/' || working.substr(1, 2) == ":/") << working;
}

INSTANTIATE_TEST_SUITE_P(Faces, HostFacesTest, ::testing::ValuesIn(kFaces),
                         [](const ::testing::TestParamInfo<HostFace>& face) {
                           return std::string(face.param.name);
                         });

}  // namespace
}  // namespace zemp
