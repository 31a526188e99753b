// The DOS file services, built once over the host seam: every face of the
// host (POSIX, in memory) runs the same lookups, guards and kill log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "deletion/move_aside.h"
#include "dos/file_system.h"
#include "folders/drive_map.h"
#include "folders/look_ahead.h"
#include "platform/host.h"

namespace zemp {

// The file services, with the lookups by folder number and the read-ahead
// that their folder cache gives the file index reader.
class DosFileSystem : public FileSystem {
 public:
  virtual LookAhead& lookAhead() = 0;
};

// Services on `host` (which outlives them) that resolve every DOS path
// through `drives`: drive letters to host folders, each component matched
// whatever its letter case. Paths without a drive or a leading separator
// start at `workingFolder`, the process's working folder as an absolute host
// path (empty when it cannot be told: such paths are then not found). Each
// folder's names are read once and kept, so that a missing name costs no
// host call: a file that another program adds later is not seen, while the
// program's own creations and deletions are. Every attribute finds ordinary
// files only. Up to `keptFolders` folders stay open, through which their
// files are looked up faster; by default as many as the host lets the
// process hold open, less a reserve for the files of the run.
// `readAheadThreads` workers read the folders that lookAhead().Foresee names
// ahead of need, so that a lookup in them makes no host call; with 0, every
// folder is read when it is first needed and each file found is looked up
// on its own.
std::unique_ptr<DosFileSystem> NewDosFileSystem(Host& host, DriveMap drives,
                                                std::string workingFolder,
                                                size_t keptFolders = SIZE_MAX,
                                                unsigned readAheadThreads = 0);

// The same services, except that KillFile moves a file into `aside`
// (AsideFolder::MoveIn) instead of deleting it, after the same checks.
std::unique_ptr<DosFileSystem> NewDosFileSystem(Host& host, DriveMap drives,
                                                std::string workingFolder, AsideFolder aside,
                                                unsigned readAheadThreads = 0);

// The same two, on a host they own.
std::unique_ptr<DosFileSystem> NewDosFileSystem(std::unique_ptr<Host> host, DriveMap drives,
                                                std::string workingFolder,
                                                size_t keptFolders = SIZE_MAX,
                                                unsigned readAheadThreads = 0);
std::unique_ptr<DosFileSystem> NewDosFileSystem(std::unique_ptr<Host> host, DriveMap drives,
                                                std::string workingFolder, AsideFolder aside,
                                                unsigned readAheadThreads = 0);

}  // namespace zemp
