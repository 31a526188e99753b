// The kill soak: zemp is killed with SIGKILL at KILLS random moments of
// runs that delete many files, and after each kill the kill log must name exactly the
// files that are gone (once the next run has started, which completes a
// deletion that the kill cut off), every line whole.
//
//   kill_soak ZEMP WORK_FOLDER KILLS FILLER_FILES PAIRS [SEED]
//
// The library in WORK_FOLDER has PAIRS probable duplicates, A in D:\ONE\ and
// B in D:\BIG\, which also holds FILLER_FILES other files, so that every
// deletion there changes a large folder. It is made once and put back
// before each run. Prints the counts; exits 1 when any line was lost, any
// logged file still exists, or any line is broken.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string PairName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "P%05d.ZIP", i);
  return name;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Library {
  fs::path root;
  int pairs;

  fs::path File(int area, int i) const { return root / "d" / (area == 1 ? "ONE" : "BIG") / PairName(i); }
  std::string DosPath(int area, int i) const {
    return std::string(area == 1 ? "D:\\ONE\\" : "D:\\BIG\\") + PairName(i);
  }

  void Make(int fillerFiles) {
    fs::path marker = root / ("made-" + std::to_string(pairs) + "-" + std::to_string(fillerFiles));
    if (fs::exists(marker)) return;
    fs::remove_all(root);
    fs::create_directories(root / "d" / "ONE");
    fs::create_directories(root / "d" / "BIG");
    for (int i = 0; i < fillerFiles; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%06d.DAT", i);
      WriteFile(root / "d" / "BIG" / name, "");
    }
    WriteFile(root / "LIDX.DEF", "D:\\ONE\\\r\nD:\\BIG\\\r\n");
    std::string index;
    for (int i = 0; i < pairs; ++i) {
      index += PairName(i) + "  1\r\n" + PairName(i) + "  2\r\n";
    }
    WriteFile(root / "FIDX.DEF", index);
    WriteFile(root / "EMPTY.DEF", "");
    // Each pair is answered in turn B, A, AB or not at all.
    const char* answers[] = {"b\n", "a\n", "ab\n", "\n"};
    std::string input;
    for (int i = 0; i < pairs; ++i) input += answers[i % 4];
    WriteFile(root / "ANSWERS", input);
    Restore();
    WriteFile(marker, "");
  }

  void Restore() const {
    for (int i = 0; i < pairs; ++i) {
      for (int area : {1, 2}) {
        if (!fs::exists(File(area, i))) WriteFile(File(area, i), "same bytes in both");
      }
    }
  }
};

// Starts zemp in the library's root on the drive D: with `option`, its
// input from `input`; returns its process id.
pid_t StartZemp(const std::string& zemp, const Library& library, const std::string& option,
                const fs::path& input) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(library.root.c_str()) != 0) _exit(127);
    int in = open(input.c_str(), O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::string drive = "D=" + (library.root / "d").string();
    std::vector<const char*> argv = {zemp.c_str(), "--drive", drive.c_str()};
    if (!option.empty()) argv.push_back(option.c_str());
    argv.push_back(nullptr);
    execv(zemp.c_str(), const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

struct Counts {
  int kills = 0;
  int lost = 0;       // files gone that no line names
  int stillThere = 0;     // lines that name a file still there
  int broken = 0;     // fragments, unknown lines, lines twice
  int deletions = 0;  // files gone, over all runs
};

// Compares the log with the disk after the run that follows a kill.
void Check(const Library& library, Counts& counts) {
  std::string log = ReadFile(library.root / "KILLED.FIL");
  std::set<std::string> logged;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find("\r\n", start);
    if (end == std::string::npos) {
      std::fprintf(stderr, "a fragment ends the log: %s\n", log.substr(start).c_str());
      ++counts.broken;
      break;
    }
    std::string line = log.substr(start, end - start);
    if (!logged.insert(line).second) {
      std::fprintf(stderr, "logged twice: %s\n", line.c_str());
      ++counts.broken;
    }
    start = end + 2;
  }
  std::set<std::string> known;
  for (int i = 0; i < library.pairs; ++i) {
    for (int area : {1, 2}) {
      std::string dosPath = library.DosPath(area, i);
      known.insert(dosPath);
      bool gone = !fs::exists(library.File(area, i));
      bool isLogged = logged.contains(dosPath);
      counts.deletions += gone;
      if (gone && !isLogged) {
        std::fprintf(stderr, "lost: %s\n", dosPath.c_str());
        ++counts.lost;
      }
      if (!gone && isLogged) {
        std::fprintf(stderr, "logged but still there: %s\n", dosPath.c_str());
        ++counts.stillThere;
      }
    }
  }
  for (const std::string& line : logged) {
    if (!known.contains(line)) {
      std::fprintf(stderr, "unknown line: %s\n", line.c_str());
      ++counts.broken;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: kill_soak ZEMP WORK_FOLDER KILLS FILLER_FILES PAIRS [SEED]\n");
    return 2;
  }
  std::string zemp = fs::absolute(argv[1]).string();
  Library library{fs::absolute(argv[2]), std::atoi(argv[5])};
  int kills = std::atoi(argv[3]);
  int fillerFiles = std::atoi(argv[4]);
  unsigned seed = argc > 6 ? static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10))
                           : std::random_device()();
  std::mt19937 random(seed);

  library.Make(fillerFiles);
  fs::remove(library.root / "KILLED.FIL");
  fs::remove(library.root / "KILLED.FIL.PND");
  library.Restore();

  // One whole run tells how long a run lasts; kills fall anywhere in it.
  Clock::time_point began = Clock::now();
  Wait(StartZemp(zemp, library, "", library.root / "ANSWERS"));
  auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);
  std::printf("kill soak: seed %u, %d pairs, %d filler files, a whole run takes %.3f s\n", seed,
              library.pairs, fillerFiles, runTime.count() / 1e6);

  Counts counts;
  // Runs that end before their kill do not count, and make the moments
  // come sooner: the first run, on a cold cache, may have been slower.
  long latest = runTime.count();
  int runs = 0;
  for (; counts.kills < kills && runs < 10 * kills; ++runs) {
    library.Restore();
    fs::remove(library.root / "KILLED.FIL");
    // The note stays beside the log, empty once the next run settled it.
    std::error_code noNote;
    if (fs::file_size(library.root / "KILLED.FIL.PND", noNote) > 0 && !noNote) {
      std::fprintf(stderr, "a pending note outlived the run after a kill\n");
      ++counts.broken;
      fs::remove(library.root / "KILLED.FIL.PND");
    }
    pid_t pid = StartZemp(zemp, library, "", library.root / "ANSWERS");
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<long>(0, latest)(random)));
    kill(pid, SIGKILL);
    int status = Wait(pid);
    if (WIFSIGNALED(status)) {
      ++counts.kills;
    } else {
      latest = latest * 7 / 8;
    }
    // The next run settles what the kill cut off; it reads no index line.
    int next = Wait(StartZemp(zemp, library, "/FIDX=EMPTY.DEF", "/dev/null"));
    if (!WIFEXITED(next) || WEXITSTATUS(next) != 0) {
      std::fprintf(stderr, "the run after a kill failed (status %d)\n", next);
      ++counts.broken;
    }
    Check(library, counts);
  }
  std::printf(
      "kill soak: %d runs killed (%d ended first), %d files deleted, %d lines lost, "
      "%d logged files still there, %d broken\n",
      counts.kills, runs - counts.kills, counts.deletions, counts.lost, counts.stillThere,
      counts.broken);
  bool enough = counts.kills == kills;
  if (!enough) std::fprintf(stderr, "too few runs were killed\n");
  return enough && counts.lost == 0 && counts.stillThere == 0 && counts.broken == 0 ? 0 : 1;
}
