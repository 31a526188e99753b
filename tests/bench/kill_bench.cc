// Deletes many files as fast as answers could come, each with its pending
// note and its kill-log line, and prints how many deletions a second the
// disk under FOLDER allows:
//
//   kill_bench FOLDER [COUNT]
//
// FOLDER is made when missing and holds the files (COUNT, default 2,000,
// in one folder of their own) and the kill log; both are removed first.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "dos/dos_file_system.h"
#include "folders/drive_map.h"
#include "platform/posix/posix_host.h"
#include "text/find_buffer.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: kill_bench FOLDER [COUNT]\n");
    return 2;
  }
  const fs::path folder = fs::absolute(argv[1]);
  const int count = argc == 3 ? std::atoi(argv[2]) : 2000;
  fs::remove_all(folder / "LIB");
  fs::remove(folder / "KILLED.FIL");
  fs::remove(folder / "KILLED.FIL.PND");
  fs::create_directories(folder / "LIB");
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    std::ofstream(folder / "LIB" / name) << "x";
  }

  zemp::DriveMap drives;
  drives.Map('D', folder.string());
  std::unique_ptr<zemp::FileSystem> files = zemp::NewDosFileSystem(zemp::NewPosixHost(), drives, folder.string());
  std::string reason;
  std::unique_ptr<zemp::AppendFile> log = files->OpenAppendFile("D:\\KILLED.FIL", reason);
  if (!log) {
    std::fprintf(stderr, "kill_bench: cannot open the kill log: %s\n", reason.c_str());
    return 1;
  }
  zemp::FindBuffer buffer;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "D:\\LIB\\F%07d.ZIP", i);
    if (files->FindFirst(buffer, name, 0) != 0 || files->KillFile(name, buffer.identity, *log) != 0) {
      std::fprintf(stderr, "kill_bench: %s was not deleted\n", name);
      return 1;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("deletions per second %.0f (%d in %.2f s)\n", count / seconds, count, seconds);
  return 0;
}
