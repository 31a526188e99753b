/*
 * Gives tests a scratch tree on the POSIX host. Changes go to disk through TempFolder or
 * std::filesystem, whose failures throw, while the code under test sees the result through host().
 */
#include "folders/test_tree.h"

#include <filesystem>

#include "platform/posix/posix_host.h"
#include "platform/posix/temp_folder.h"

namespace zemp {
namespace {

namespace fs = std::filesystem;

class PosixTree final : public TestTree {
 public:
  Host& host() override { return *host_; }
  const std::string& path() const override { return tmp_.path(); }
  void Write(std::string_view relative, std::string_view bytes) override {
    tmp_.Write(relative, bytes);
  }
  void MakeFolder(std::string_view relative) override { tmp_.MakeFolder(relative); }
  void Link(std::string_view target, std::string_view relative) override {
    // The link may be the first entry of its folder, so the parents are made first;
    // create_directories accepts ones that already exist.
    fs::create_directories(fs::path(HostPath(relative)).parent_path());
    fs::create_symlink(std::string(target), HostPath(relative));
  }
  void Remove(std::string_view relative) override { fs::remove(HostPath(relative)); }
  void Rename(std::string_view from, std::string_view to) override {
    fs::rename(HostPath(from), HostPath(to));
  }

 private:
  std::unique_ptr<Host> host_ = NewPosixHost();
  TempFolder tmp_;
};

}  // namespace

std::unique_ptr<TestTree> NewTestTree(Face face) {
  switch (face) {
    case Face::kPosix:
      return std::make_unique<PosixTree>();
    case Face::kMemory:
      break;
  }
  // Reached for kMemory, which has no tree here; TestFaces leaves it out, so tests run over that
  // list never get null.
  return nullptr;
}

std::vector<Face> TestFaces() { return {Face::kPosix}; }

std::string FaceName(const testing::TestParamInfo<Face>& info) {
  return info.param == Face::kPosix ? "Posix" : "Memory";
}

}  // namespace zemp
