#include "folders/folder_reading.h"

#include <cerrno>
#include <string_view>

#include "platform/stop_signal.h"
#include "text/find_buffer.h"

namespace zemp {

int OpenFolder(Host& host, const std::string& hostPath, OpenedFolder& listing) {
  std::unique_ptr<HostFolder> opened;
  HostFacts facts;
  int error = host.OpenFolder(hostPath, opened);
  if (error == 0) error = opened->Facts(facts);
  if (UnlessStopped(error) != 0) return error;
  listing.hostFolder = std::move(opened);
  listing.device = facts.device;
  listing.inode = facts.inode;
  return 0;
}

int ListEntries(HostFolder& folder,
                const std::function<void(std::string_view name, ListedType type)>& take) {
  return UnlessStopped(folder.List(take));
}

int ReadEntries(OpenedFolder& listing) {
  return ListEntries(*listing.hostFolder, [&](std::string_view name, ListedType type) {
    // A regular file needs no look-up to be known as one; a link, or an
    // entry of a file system that does not tell, is looked up.
    EntryFacts::Kind kind = EntryFacts::Kind::kUnknown;
    if (type == ListedType::kFile) {
      kind = EntryFacts::Kind::kListedFile;
    } else if (type == ListedType::kFolder || type == ListedType::kOther) {
      kind = EntryFacts::Kind::kNotAFile;
    }
    listing.entries.Add(name, kind);
  });
}

bool LearnFacts(Folder& folder, size_t& at, HostFolder& opened,
                const std::function<bool()>& pause) {
  return folder.LearnFacts(at, [&](std::string_view entry, EntryFacts& facts) {
    if (pause()) return false;
    if (entry[0] == '.') return true;  // hidden: never found
    HostFacts status;
    // An entry that cannot be looked up now stays unknown, to be looked up
    // when its line comes.
    if (opened.FactsOf(entry, Links::kDoNotFollow, status) != 0) return true;
    // What a link leads to may go while the scan runs, even by the
    // program's own hand (the only other copy deleted): a link is left
    // unknown and looked up when its line comes, whatever the threads.
    if (status.kind == HostFacts::Kind::kLink) return true;
    facts.kind = status.kind == HostFacts::Kind::kFile ? EntryFacts::Kind::kFile
                                                       : EntryFacts::Kind::kNotAFile;
    facts.size = static_cast<uint64_t>(status.size);
    facts.dateWord = LocalDateWord(SecondsOf(status.modified));
    return true;
  });
}

}  // namespace zemp
