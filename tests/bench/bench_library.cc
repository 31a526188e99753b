// bench-library: makes the synthetic file library that `make bench` times
// zemp on, and its two index files.
//
//   bench-library ROOT OUT AREAS FILES LINES
//
// ROOT gets AREAS area folders (A001, a002, A003, ...) holding FILES files in
// all: in the odd areas the folder and file names stand in upper case, in
// the even ones in lower case. Sizes spread from 0 to some megabytes (sparse
// files, so they cost no disk space) and dates from 1985 on. OUT gets
// LIDX.DEF, with area n at D:\Annn\ (so drive D: must stand for ROOT), and
// FIDX.DEF, LINES lines sorted by name, then area, of which four in five name
// files that do not exist. One line in a thousand belongs to a pair that zemp
// puts to the operator: half of them probable duplicates (the same name and
// size in two areas), half possible older versions (GAME12.ZIP and
// GAME13.ZIP with different dates). Every other name has a stem of its own,
// so no other neighbours form a pair. Prints the number of pairs.
//
// The same arguments always make the same library.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast, and the same on every platform.
class Random {
 public:
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  // Uniform enough in [0, n) for n far below 2^64.
  uint64_t Below(uint64_t n) { return Next() % n; }

 private:
  uint64_t state_ = 1994;
};

constexpr const char* kExtensions[] = {"ZIP", "ZIP", "ZIP", "ARJ", "LZH", "EXE", "TXT", "GIF"};

// Stem k of 26^6 distinct six-letter stems, spread over the alphabet: k is
// scattered by a multiplier prime to 26 before it is written in base 26.
std::string Stem(uint64_t k) {
  constexpr uint64_t kStems = 26ull * 26 * 26 * 26 * 26 * 26;
  uint64_t code = (k * 7'777'777) % kStems;
  std::string stem(6, 'A');
  for (int i = 5; i >= 0; --i, code /= 26) stem[i] = static_cast<char>('A' + code % 26);
  return stem;
}

// A file to make, and its index line.
struct File {
  std::string name;  // upper case, as in the index
  int area;
  long size;
  time_t date;
  bool exists;
};

bool IndexOrder(const File& a, const File& b) {
  return a.name != b.name ? a.name < b.name : a.area < b.area;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string AreaFolder(int area) {
  char name[8];
  std::snprintf(name, sizeof name, "A%03d", area);
  return area % 2 == 1 ? std::string(name) : Lower(name);
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench-library: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) Fail("cannot make " + path);
}

void MakeFile(const std::string& root, const File& file) {
  std::string name = file.area % 2 == 1 ? file.name : Lower(file.name);
  std::string path = root + "/" + AreaFolder(file.area) + "/" + name;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot make " + path);
  timespec times[2] = {{file.date, 0}, {file.date, 0}};
  if (ftruncate(fd, file.size) != 0 || futimens(fd, times) != 0) Fail("cannot set up " + path);
  close(fd);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0) {
    Fail("cannot write " + path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "Usage: bench-library ROOT OUT AREAS FILES LINES\n");
    return 2;
  }
  const std::string root = argv[1];
  const std::string out = argv[2];
  const int areas = std::atoi(argv[3]);
  const long files = std::atol(argv[4]);
  const long lines = std::atol(argv[5]);
  const long pairs = lines / 1000;
  if (areas < 2 || areas > 999 || files < 2 * pairs || lines < files) {
    std::fprintf(stderr,
                 "bench-library: need 2 <= AREAS <= 999 and LINES >= FILES >= "
                 "LINES / 500\n");
    return 2;
  }

  Random random;
  auto area = [&] { return 1 + static_cast<int>(random.Below(areas)); };
  auto size = [&] {  // spread over six orders of magnitude
    long scale = 1L << random.Below(22);
    return static_cast<long>(random.Below(scale) + scale / 2);
  };
  constexpr time_t k1985 = 473'385'600;
  constexpr time_t kDay = 86'400;
  auto date = [&] { return k1985 + static_cast<time_t>(random.Below(36 * 365 * kDay)); };
  auto extension = [&] { return kExtensions[random.Below(std::size(kExtensions))]; };

  std::vector<File> entries;
  entries.reserve(lines);
  uint64_t stems = 0;
  for (long pair = 0; pair < pairs; ++pair) {
    int first = area();
    int second = 1 + (first + static_cast<int>(random.Below(areas - 1))) % areas;
    std::string stem = Stem(stems++);
    if (pair % 2 == 0) {  // a probable duplicate
      std::string name = stem + "." + extension();
      long bytes = size();
      entries.push_back({name, first, bytes, date(), true});
      entries.push_back({name, second, bytes, date(), true});
    } else {  // a possible older version, ten days or more older
      time_t newer = date() + 3650 * kDay;
      time_t older = newer - static_cast<time_t>(10 + random.Below(3000)) * kDay;
      entries.push_back({stem + "12.ZIP", first, size(), older, true});
      entries.push_back({stem + "13.ZIP", second, size(), newer, true});
    }
  }
  // Version numbers and revision letters on some names, as a real library
  // has them; each stem is still a name's own.
  auto name = [&] {
    std::string stem = Stem(stems++);
    switch (random.Below(4)) {
      case 0:
        stem += std::to_string(random.Below(90) + 10);
        break;
      case 1:
        stem += std::to_string(random.Below(9) + 1) + "A";
        break;
    }
    return stem + "." + extension();
  };
  while (static_cast<long>(entries.size()) < files)
    entries.push_back({name(), area(), size(), date(), true});
  while (static_cast<long>(entries.size()) < lines)
    entries.push_back({name(), area(), 0, 0, false});
  std::sort(entries.begin(), entries.end(), IndexOrder);

  MakeFolder(root);
  std::string locationIndex;
  for (int n = 1; n <= areas; ++n) {
    MakeFolder(root + "/" + AreaFolder(n));
    locationIndex += "D:\\" + AreaFolder(n) + "\\\r\n";
  }
  std::transform(locationIndex.begin(), locationIndex.end(), locationIndex.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });

  std::string fileIndex;
  fileIndex.reserve(lines * 18);
  for (const File& entry : entries) {
    if (entry.exists) MakeFile(root, entry);
    fileIndex += entry.name;
    fileIndex.append(12 - entry.name.size(), ' ');
    fileIndex += std::to_string(entry.area) + "\r\n";
  }
  WriteFile(out + "/LIDX.DEF", locationIndex);
  WriteFile(out + "/FIDX.DEF", fileIndex);
  std::printf("%ld\n", pairs);
  return 0;
}
