#include "folders/folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace zemp {
namespace {

TEST(Folder, FindsEveryNameOfALargeFolderWhateverItsCaseAndNoOther) {
  auto name = [](const char* format, int n) {
    char text[16];
    std::snprintf(text, sizeof text, format, n);
    return std::string(text);
  };
  std::vector<std::string> names;
  for (int n = 0; n < 3000; ++n) names.push_back(name("f%04d.zip", n));
  Folder folder("/nowhere", names);
  for (int n = 0; n < 3000; ++n) {
    FolderEntry entry = folder.Find(name("F%04d.ZIP", n));
    ASSERT_TRUE(entry) << n;
    EXPECT_EQ(entry.name(), name("f%04d.zip", n));
    EXPECT_FALSE(folder.Find(name("G%04d.ZIP", n))) << n;
  }
  for (int n = 0; n < 100; ++n) folder.Add(name("NEW%04d", n));
  folder.Remove("f0007.zip");
  for (int n = 0; n < 100; ++n) EXPECT_TRUE(folder.Find(name("new%04d", n))) << n;
  EXPECT_FALSE(folder.Find("F0007.ZIP"));
  EXPECT_TRUE(folder.Find("F0008.ZIP"));
}

// A lookup is answered from where the one before it stopped when the names
// come in order: whatever the order, every answer must be the one a folder
// asked nothing before gives.
TEST(Folder, EveryLookupFindsWhatItWouldFindFirstWhateverCameBefore) {
  std::vector<std::string> names = {"abc", "ABC", "Abc.zip", "ABC.ZIP", "abd", "B", "b.", "b0"};
  for (int n = 0; n < 200; ++n) names.push_back("N" + std::to_string(n * 7));
  // The names and, around them, names that are missing or differ in case.
  std::vector<std::string> asked;
  for (const std::string& name : names) {
    asked.insert(asked.end(), {name, name + "!", name + "z", "a" + name, "~" + name});
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    asked.push_back(upper);
  }
  asked.insert(asked.end(), {"", "!", "~~~"});
  auto answer = [](const Folder& folder, const std::string& name) {
    FolderEntry entry = folder.Find(name);
    return entry ? std::string(entry.name()) : std::string("(none)");
  };
  // Half way the folder is read again with fewer names: where the last
  // lookup stopped means nothing in the new read.
  std::vector<std::string> fewer(names.begin() + names.size() / 2, names.end());
  fewer.push_back("N70");
  const std::vector<std::string>* current = &names;
  auto firstAnswer = [&](const std::string& name) {
    Folder fresh("/nowhere", *current);
    fresh.Remove("N70");
    return answer(fresh, name);
  };

  std::vector<std::string> sorted = asked;
  auto folded = [](unsigned char c) { return std::toupper(c); };
  std::sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return folded(x) < folded(y); });
  });
  std::vector<std::string> reversed(sorted.rbegin(), sorted.rend());
  std::vector<std::string> strided;  // steps much longer than a walk takes
  for (size_t start = 0; start < 37; ++start) {
    for (size_t i = start; i < sorted.size(); i += 37) strided.push_back(sorted[i]);
  }
  std::vector<std::string> shuffled = sorted;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  const std::pair<const char*, const std::vector<std::string>*> orders[] = {
      {"sorted", &sorted}, {"reversed", &reversed}, {"strided", &strided}, {"shuffled", &shuffled}};
  for (const auto& [orderName, order] : orders) {
    current = &names;
    Folder folder("/nowhere", names);
    folder.Remove("N70");
    for (size_t i = 0; i < order->size(); ++i) {
      const std::string& name = (*order)[i];
      ASSERT_EQ(answer(folder, name), firstAnswer(name)) << orderName << " #" << i << " " << name;
      if (i == order->size() / 2) {
        folder.Unload();
        folder.Load(Folder("/nowhere", fewer));
        current = &fewer;
      }
    }
  }
}

TEST(Folder, EntriesStartingWithAPrefixAreTheRunOfThemInOrder) {
  // Past 64 names, so that the run is found from a mark.
  std::vector<std::string> names = {"game13.zip", "GAME12.ZIP", "Gamma", "GAM", "_game",
                                    "GAMF.ZIP",   "doom.zip",   "GAME"};
  for (int n = 0; n < 200; ++n) names.push_back("A" + std::to_string(n));
  Folder folder("/nowhere", names);
  folder.Remove("GAMF.ZIP");
  folder.Add("GAME0");
  struct Case {
    const char* prefix;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"GAME", {"GAME", "GAME0", "GAME12.ZIP", "game13.zip"}},
      {"GAM", {"GAM", "GAME", "GAME0", "GAME12.ZIP", "game13.zip", "Gamma"}},
      {"GAMES", {}},
      {"A19", {"A19", "A190", "A191", "A192", "A193", "A194", "A195", "A196", "A197", "A198",
               "A199"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    folder.VisitStartingWith(c.prefix, [&](FolderEntry entry) {
      found.emplace_back(entry.name());
      return true;
    });
    EXPECT_EQ(found, c.names) << c.prefix;
  }
  size_t visited = 0;
  folder.VisitStartingWith("", [&](FolderEntry) { return ++visited < 5; });
  EXPECT_EQ(visited, 5u);  // until told to stop
}

EntryFacts File(uint64_t size, uint16_t dateWord) {
  return {EntryFacts::Kind::kFile, size, dateWord};
}

// A kind, size and date word as one text, for comparing.
std::string Text(EntryFacts facts) {
  const char* kinds[] = {"unknown", "not a file", "file", "a file"};
  std::string text = kinds[static_cast<int>(facts.kind)];
  if (facts.kind == EntryFacts::Kind::kFile) {
    text += " " + std::to_string(facts.size) + " " + std::to_string(facts.dateWord);
  }
  return text;
}

TEST(Folder, KeepsWhatIsLearntOfEachEntryButNotOfWhatTheProgramChanged) {
  Folder folder("/nowhere", {"a.zip", "b.zip", "c.zip", "sub", "big.iso", "gone.zip", "lost"});
  folder.Remove("gone.zip");
  folder.Remove("lost");
  folder.Add("lost");  // created again by the program: nothing known of it
  folder.Add("new.fil");
  folder.StartLearning();
  EXPECT_TRUE(folder.learning());
  // Learnt in two goes: the first pauses after two entries.
  int asked = 0;
  auto learn = [&](std::string_view name, EntryFacts& facts) {
    if (++asked == 3) return false;
    if (name == "sub") facts.kind = EntryFacts::Kind::kNotAFile;
    if (name == "big.iso") facts = File(uint64_t{5} << 30, 100);
    if (name.ends_with(".zip") || name == "lost") facts = File(name.size(), 200);
    return true;
  };
  size_t at = 0;
  EXPECT_FALSE(folder.LearnFacts(at, learn));
  EXPECT_TRUE(folder.LearnFacts(at, learn));
  folder.FinishLearning();
  EXPECT_FALSE(folder.learning());

  struct Case {
    const char* name;
    std::string facts;
  };
  const Case cases[] = {
      {"A.ZIP", "file 5 200"},
      {"b.zip", "file 5 200"},
      {"C.zip", "file 5 200"},
      {"sub", "not a file"},
      {"big.iso", "unknown"},  // 4 GiB and more is not kept
      {"lost", "unknown"},
      {"new.fil", "unknown"},
  };
  for (const Case& c : cases) {
    FolderEntry entry = folder.Find(c.name);
    ASSERT_TRUE(entry) << c.name;
    EXPECT_EQ(Text(entry.facts()), c.facts) << c.name;
  }
  EXPECT_FALSE(folder.Find("gone.zip"));
  EXPECT_EQ(asked, 6);  // every entry read but the removed ones, and the one paused at again
}

TEST(Folder, WhatTheListingToldOfAnEntryIsKeptAndNotAskedAbout) {
  ListedNames entries;
  entries.Add("a.zip", EntryFacts::Kind::kListedFile);
  entries.Add("sub", EntryFacts::Kind::kNotAFile);
  entries.Add("link.zip");  // a link, or a listing that does not tell
  entries.Add("told.zip", EntryFacts::Kind::kFile);  // a listing gives no size
  Folder folder("/nowhere", std::move(entries));
  std::vector<std::string> asked;
  size_t at = 0;
  folder.StartLearning();
  EXPECT_TRUE(folder.LearnFacts(at, [&](std::string_view name, EntryFacts& facts) {
    asked.emplace_back(name);
    facts = File(7, 300);
    return true;
  }));
  folder.FinishLearning();
  EXPECT_EQ(asked, std::vector<std::string>{"link.zip"});
  struct Case {
    const char* name;
    std::string facts;
  };
  for (Case c : {Case{"A.ZIP", "a file"}, Case{"SUB", "not a file"},
                 Case{"LINK.ZIP", "file 7 300"}, Case{"told.zip", "a file"}}) {
    EXPECT_EQ(Text(folder.Find(c.name).facts()), c.facts) << c.name;
  }
}

TEST(Folder, WhatTheProgramRemovedStaysRemovedWhenTheFolderIsReadAgain) {
  Folder folder("/nowhere", {"Game.zip", "game.zip", "doom.zip"});
  size_t full = folder.Bytes();
  folder.Remove("game.zip");
  folder.Remove("Game.zip");
  folder.Unload();
  EXPECT_FALSE(folder.loaded());
  EXPECT_LT(folder.Bytes(), full);
  // Read again, the folder still has both files on disk.
  Folder fresh("/nowhere", {"Game.zip", "game.zip", "doom.zip", "GAME.ZIP"});
  folder.Load(std::move(fresh));
  EXPECT_TRUE(folder.loaded());
  EXPECT_FALSE(folder.Find("game.zip"));
  EXPECT_FALSE(folder.Find("Game.zip"));
  EXPECT_FALSE(folder.Find("gAME.ZIP"));  // a case sibling of a removed file is not taken for it
  EXPECT_EQ(folder.Find("GAME.ZIP").name(), "GAME.ZIP");
  EXPECT_EQ(folder.Find("DOOM.ZIP").name(), "doom.zip");
}

}  // namespace
}  // namespace zemp
