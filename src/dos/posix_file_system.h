// The file-system services on a POSIX host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "deletion/move_aside.h"
#include "dos/file_system.h"
#include "folders/drive_map.h"
#include "folders/look_ahead.h"

namespace zemp {

// The file services on a POSIX host, with the lookups by folder number and
// the read-ahead that their folder cache gives the file index reader.
class PosixFileSystem : public FileSystem {
 public:
  virtual LookAhead& lookAhead() = 0;
};

// Services that resolve every DOS path through `drives`: drive letters to
// host folders, each component matched whatever its letter case. Paths
// without a drive or a leading separator start at `workingFolder`, the
// process's working folder as an absolute host path (empty when it cannot
// be told: such paths are then not found). Each folder's names are read once
// and kept, so that a missing name costs no system call: a file that another
// program adds later is not seen, while the program's own creations and
// deletions are. Every attribute finds ordinary files only. Up to
// `keptFolders` folders keep an open descriptor, through which their files
// are looked up faster; by default as many as the limit of open files
// allows once it is raised to its hard limit, less a reserve for the files
// of the run. `readAheadThreads` workers read the folders that
// lookAhead().Foresee names ahead of need and stat their entries, so that a
// lookup in them makes no system call; with 0, every folder is read when it is first needed and
// each file found is looked up on its own.
std::unique_ptr<PosixFileSystem> NewPosixFileSystem(DriveMap drives, std::string workingFolder,
                                                    size_t keptFolders = SIZE_MAX,
                                                    unsigned readAheadThreads = 0);

// The same services, except that KillFile moves a file into `aside`
// (AsideFolder::MoveIn) instead of deleting it, after the same checks.
std::unique_ptr<PosixFileSystem> NewPosixFileSystem(DriveMap drives, std::string workingFolder,
                                                    AsideFolder aside,
                                                    unsigned readAheadThreads = 0);

}  // namespace zemp
