// The whole run fed index and configuration files of noise and of broken
// text: whatever the bytes, it ends by one of its stops, deletes nothing
// that was not answered, and a good pair after the damage is still found.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "dos/dos_file_system.h"
#include "platform/memory/memory_console.h"
#include "platform/native_host.h"
#include "platform/testing/temp_folder.h"
#include "run/driver.h"
#include "run/host_options.h"

namespace zemp {
namespace {

constexpr char kPair[] = "GAME12.ZIP  1\r\nGAME12.ZIP  2\r\n";
constexpr char kGoodLocations[] = "D:\\ONE\\\r\nD:\\TWO\\\r\n";

// `size` bytes drawn from `alphabet` (every byte value when empty) by a
// seeded generator, never a Ctrl-Z, which would end the file at once.
std::string Noise(uint32_t seed, size_t size, std::string_view alphabet = {}) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    uint32_t draw = generator();
    byte = alphabet.empty() ? static_cast<char>(draw & 0xFF) : alphabet[draw % alphabet.size()];
    if (byte == 26) byte = 'Z';
  }
  return bytes;
}

// What area numbers, locations and names are made of.
constexpr std::string_view kTextish = "0123456789&HhOoEeDd.+- \t\r\n\r\n*?\\:/ABZIPC";

// Drive D: holds the library (areas 1 and 2 with one file GAME12.ZIP each)
// and the index files; C: and the working folder are an empty folder, so
// that no path of noise reaches the host's own files. Every pair shown is
// answered AB. Run with the read-ahead threads of the parameter.
class HostileInputTest : public testing::TestWithParam<unsigned> {
 protected:
  HostileInputTest() { tmp_.MakeFolder("c"); }

  RunResult Run(const std::string& locations, const std::string& fileIndex,
                const std::string& configuration = "") {
    std::filesystem::remove(tmp_.HostPath("d/KILLED.FIL"));
    tmp_.Write("d/ONE/GAME12.ZIP", "12345");
    tmp_.Write("d/TWO/GAME12.ZIP", "12345");
    tmp_.Write("d/GAME12.ZIP", "123");
    tmp_.Write("d/LIDX.DEF", locations);
    tmp_.Write("d/FIDX.DEF", fileIndex);
    tmp_.Write("d/ZEMP.CFG", configuration);
    DriveMap drives;
    drives.Map('C', tmp_.HostPath("c"));
    drives.Map('D', tmp_.HostPath("d"));
    std::unique_ptr<DosFileSystem> files =
        NewDosFileSystem(NewHost(), drives, tmp_.HostPath("c"), SIZE_MAX, GetParam());
    m_ = std::make_unique<MemoryConsole>();
    for (int i = 0; i < 1000; ++i) m_->keyboard.Answer("AB");
    RunExtras extras;
    extras.lookAhead = &files->lookAhead();
    return RunZemp("D:\\ZEMP.CFG /LIDX=D:\\LIDX.DEF /FIDX=D:\\FIDX.DEF /LOGDELTO=D:\\KILLED.FIL",
                   *files, m_->console, extras);
  }

  // The run reviewed the good pair, and only its answer deleted anything.
  void ExpectThePairReviewed(const RunResult& result, const std::string& what) {
    EXPECT_EQ(result.exitStatus, 0) << what << ": " << result.failure;
    ASSERT_FALSE(m_->display.askedScreens.empty()) << what;
    EXPECT_NE(m_->display.askedScreens.back().find("Probable Duplicate Files of GAME12.ZIP"),
              std::string::npos)
        << what;
    EXPECT_EQ(tmp_.Read("d/KILLED.FIL"), "D:\\ONE\\GAME12.ZIP\r\nD:\\TWO\\GAME12.ZIP\r\n") << what;
    EXPECT_EQ(tmp_.Read("d/GAME12.ZIP"), "123") << what;
  }

  // The run ended by a stop of its own, and deleted nothing.
  void ExpectNothingDeleted(const RunResult& result, const std::string& what) {
    if (result.exitStatus != 0) {
      EXPECT_EQ(result.exitStatus, 1) << what;
      EXPECT_EQ(result.failure.rfind("Area number out of range in D:\\FIDX.DEF line ", 0), 0u)
          << what << ": " << result.failure;
    }
    EXPECT_EQ(tmp_.Read("d/KILLED.FIL"), "") << what;
    for (const char* file : {"d/ONE/GAME12.ZIP", "d/TWO/GAME12.ZIP", "d/GAME12.ZIP"}) {
      EXPECT_TRUE(tmp_.Exists(file)) << what << ": " << file;
    }
  }

  TempFolder tmp_;
  std::unique_ptr<MemoryConsole> m_;
};

TEST_P(HostileInputTest, BrokenLinesAreReadByTheRulesAndTheScanGoesOn) {
  struct Case {
    const char* what;
    std::string before;  // what stands in the file index before the pair
  };
  const Case cases[] = {
      {"a line of 10 MB", std::string(10'000'000, 'X') + "\r\n"},
      {"a megabyte of zero bytes", std::string(1'000'000, '\0')},
      {"zero bytes inside a line", std::string("NO\0NE.ZIP\0  1\r\n", 16)},
      {"line feeds without carriage returns", std::string(100'000, '\n') + "X\r\n"},
      {"binary noise, then a line end", Noise(1, 1'000'000) + "\r\n"},
  };
  for (const Case& c : cases) {
    ExpectThePairReviewed(Run(kGoodLocations, c.before + kPair), c.what);
  }
}

TEST_P(HostileInputTest, NoiseInEveryFileEndsTheRunByOneOfItsStops) {
  struct Case {
    const char* what;
    std::string locations;
    std::string fileIndex;
    std::string configuration;
  };
  // Every area from 1 to 999 named, so that each location of noise is
  // looked up.
  std::string everyArea;
  for (int area = 1; area < 1000; ++area) {
    everyArea += "GAME12.ZIP  " + std::to_string(area) + "\r\n";
  }
  // Names made of wildcards, separators, drive letters and dots, each in an
  // area that has a location, so that every one is looked up.
  std::string noisyNames;
  for (uint32_t line = 0; line < 20'000; ++line) {
    noisyNames +=
        Noise(line, 12, "*?.\\:/ DCAGME12") + "  " + std::to_string(1 + line % 2) + "\r\n";
  }
  const Case cases[] = {
      {"file index of binary noise", kGoodLocations, Noise(2, 4'000'000), ""},
      {"file index of noisy names", kGoodLocations, noisyNames, ""},
      {"file index of index-like noise", kGoodLocations, Noise(3, 4'000'000, kTextish), ""},
      {"location index of binary noise", Noise(4, 200'000), everyArea, ""},
      {"location index of path-like noise", Noise(5, 200'000, kTextish), everyArea, ""},
      {"configuration file of noise", kGoodLocations, "GAME12.ZIP  1\r\n",
       Noise(6, 100'000, kTextish)},
      {"all three", Noise(7, 100'000), Noise(8, 1'000'000), Noise(9, 100'000)},
  };
  for (const Case& c : cases) {
    ExpectNothingDeleted(Run(c.locations, c.fileIndex, c.configuration), c.what);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, HostileInputTest,
                         testing::Values(0u, HostOptions::DefaultThreads()));

}  // namespace
}  // namespace zemp
