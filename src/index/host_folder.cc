#include "index/host_folder.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

namespace zemp {
namespace {

// What an entry that is no regular file is passed over as: anything the
// host does not name otherwise is a device.
PassedOverEntry::Kind PassedOverAs(const HostFacts& facts) {
  if (facts.kind == HostFacts::Kind::kFolder) return PassedOverEntry::kFolder;
  switch (facts.special) {
    case HostFacts::Special::kFifo:
      return PassedOverEntry::kFifo;
    case HostFacts::Special::kSocket:
      return PassedOverEntry::kSocket;
    case HostFacts::Special::kDevice:
    case HostFacts::Special::kUnknown:
      break;
  }
  return PassedOverEntry::kDevice;
}

}  // namespace

bool IsHostFolder(Host& host, const std::string& path) {
  HostFacts facts;
  return host.Facts(path, Links::kFollow, facts) == 0 && facts.kind == HostFacts::Kind::kFolder;
}

bool ListFolderFiles(Host& host, const std::string& path, ListedFiles& listing,
                     std::string& reason) {
  std::unique_ptr<HostFolder> folder;
  int error = host.OpenFolder(path, folder);
  HostFacts self;
  if (error == 0) error = folder->Facts(self);
  if (error != 0) {
    reason = std::strerror(error);
    return false;
  }
  listing.place = {self.device, self.inode};
  listing.files.clear();
  listing.passedOver.clear();
  error = folder->List([&](std::string_view name, ListedType type) {
    if (name[0] == '.') {
      listing.passedOver.push_back({std::string(name), PassedOverEntry::kHidden});
      return;
    }
    if (type == ListedType::kFile) {
      listing.files.emplace_back(name);
      return;
    }
    HostFacts facts;
    facts.kind = HostFacts::Kind::kFolder;
    // A listing says "other" for a FIFO, a socket and a device alike: which
    // it is, the look-up tells.
    if (type != ListedType::kFolder) {
      if (folder->FactsOf(name, Links::kFollow, facts) != 0) {
        listing.passedOver.push_back({std::string(name), PassedOverEntry::kDanglingLink});
        return;
      }
      if (facts.kind == HostFacts::Kind::kFile) {
        listing.files.emplace_back(name);
        return;
      }
    }
    listing.passedOver.push_back({std::string(name), PassedOverAs(facts)});
  });
  if (error != 0) {
    reason = std::strerror(error);
    return false;
  }
  return true;
}

}  // namespace zemp
