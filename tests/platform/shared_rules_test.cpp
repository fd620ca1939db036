// The rules every backend follows alike: the file dialog's filters and where it starts, the
// fonts that stand in for missing ones, the versions of an asset, the shift state and the click,
// and the order of sorted lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/collation.h"
#include "platform/dialogs.h"

namespace {

using platform::DialogStart;
using platform::FileFilter;
using platform::PathKind;

// The text alternates description and patterns at each "|", and ";" parts the patterns of one
// filter. Spaces around both are trimmed, so " Pictures |*.bmp; *.png" gives "Pictures" with
// "*.bmp" and "*.png". An empty description is kept, but a filter left with no pattern, as by ";"
// alone, is dropped without disturbing the pairs after it.
TEST(FileFilter, SplitsDescriptionsAndPatternsAndDropsFiltersWithoutPatterns) {
  const struct {
    const char* filter;
    std::vector<std::pair<std::string, std::vector<std::string>>> expected;
  } cases[] = {
      {"Diablo 2 mod file (*.mpq)|*.mpq", {{"Diablo 2 mod file (*.mpq)", {"*.mpq"}}}},
      {"Exe files|*.exe", {{"Exe files", {"*.exe"}}}},
      {"Diablo 2 mod file (*.mpq)|*.mpq|Exe files|*.exe",
       {{"Diablo 2 mod file (*.mpq)", {"*.mpq"}}, {"Exe files", {"*.exe"}}}},
      {"Archives|*.mpq;*.zip", {{"Archives", {"*.mpq", "*.zip"}}}},
      {" Pictures |*.bmp; *.png", {{"Pictures", {"*.bmp", "*.png"}}}},
      {"|*.txt", {{"", {"*.txt"}}}},
      {"No pattern|", {}},
      {"No pattern|;|Text|*.txt", {{"Text", {"*.txt"}}}},
      {"A description alone", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    std::vector<std::pair<std::string, std::vector<std::string>>> parsed;
    // Copied into pairs, which compare member by member, so the order of filters and of their
    // patterns counts too.
    for (const FileFilter& f : platform::ParseFileFilter(c.filter)) {
      parsed.emplace_back(f.description, f.patterns);
    }
    EXPECT_EQ(parsed, c.expected);
  }
}

// A file system of one folder "C:\Games\" holding "C:\Games\Game.exe".
PathKind FakeKind(const std::string& path) {
  // The cases name the folder both with and without its last backslash, and the comparison is
  // exact, so both spellings must be known here.
  if (path == "C:\\Games\\" || path == "C:\\Games") return PathKind::Folder;
  if (path == "C:\\Games\\Game.exe") return PathKind::File;
  return PathKind::None;
}

// A starting place that does not exist gives no folder, not even its parent. The last name is kept
// as the file although FakeKind knows nothing on D:, since a file to be saved need not exist yet;
// only when it is a folder does it set the folder and leave the file empty.
TEST(FileDialogStart, StartsInTheFolderNamedOrTheFilesFolderAndTheLastNameWins) {
  const struct {
    const char* name;
    std::string initial_dir, file_name;
    std::string folder, file;
  } cases[] = {
      {"nothing given", "", "", "", ""},
      {"a folder", "C:\\Games", "", "C:\\Games", ""},
      {"a file: its folder, with its name ready", "C:\\Games\\Game.exe", "", "C:\\Games\\",
       "Game.exe"},
      {"nothing there", "C:\\Missing\\Game.exe", "", "", ""},
      {"the last name chosen is ready", "C:\\Games\\Game.exe", "D:\\Mods\\Patch_D2.mpq",
       "C:\\Games\\", "D:\\Mods\\Patch_D2.mpq"},
      {"the last name alone", "", "D:\\Mods\\Patch_D2.mpq", "", "D:\\Mods\\Patch_D2.mpq"},
      {"a folder as the last name is where it starts", "C:\\Missing", "C:\\Games\\", "C:\\Games\\",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // FakeKind answers in place of the disk, so the results do not depend on the machine.
    const DialogStart start =
        platform::StartOf({"Title", "Exe files|*.exe", c.initial_dir, c.file_name}, FakeKind);
    EXPECT_EQ(start.folder, c.folder);
    EXPECT_EQ(start.file, c.file);
  }
}

TEST(Fonts, EveryFontTheProgramNamesHasStandInsAndTahoraBecomesTahomaFirst) {
  for (const std::string& family : platform::ProgramFontFamilies()) {
    SCOPED_TRACE(family);
    EXPECT_FALSE(platform::FontStandIns(family).empty());
  }
  // Asserted, not expected: front() on an empty list is undefined.
  ASSERT_FALSE(platform::FontStandIns("Tahora").empty());
  EXPECT_EQ(platform::FontStandIns("Tahora").front(), "Tahoma");
  // A font outside the program's own families gets an empty list, not a general fallback.
  EXPECT_TRUE(platform::FontStandIns("Arial").empty());
}

TEST(Assets, AVersionIsNamedBeforeTheExtension) {
  EXPECT_EQ(platform::VariantName("plate_large.png", "_disabled"), "plate_large_disabled.png");
  EXPECT_EQ(platform::VariantName("icon.png", "_16"), "icon_16.png");
  // Without a dot the suffix goes at the end; with several, as in the next case, only the last dot
  // starts the extension.
  EXPECT_EQ(platform::VariantName("noextension", "_32"), "noextension_32");
  EXPECT_EQ(platform::VariantName("a.b.png", "_x"), "a.b_x.png");
}

TEST(Mouse, ShiftStateHasOneBitPerKeyAndButton) {
  using platform::MouseState;
  EXPECT_EQ(platform::ShiftState(MouseState{}), 0);
  // Each flag alone, in the order of MouseState's members, gives the next power of two. Two bits
  // swapped would show here but not in the sum of all six, 63.
  EXPECT_EQ(platform::ShiftState(MouseState{true, false, false, false, false, false}), 1);
  EXPECT_EQ(platform::ShiftState(MouseState{false, true, false, false, false, false}), 2);
  EXPECT_EQ(platform::ShiftState(MouseState{false, false, true, false, false, false}), 4);
  EXPECT_EQ(platform::ShiftState(MouseState{false, false, false, true, false, false}), 8);
  EXPECT_EQ(platform::ShiftState(MouseState{false, false, false, false, true, false}), 16);
  EXPECT_EQ(platform::ShiftState(MouseState{false, false, false, false, false, true}), 32);
  EXPECT_EQ(platform::ShiftState(MouseState{true, true, true, true, true, true}), 63);
}

TEST(Mouse, ALeftReleaseInsideTheControlIsAClick) {
  EXPECT_TRUE(platform::IsClick(true, 0, 0, 10, 5));
  // The last pixel inside a control of 10 by 5 is (9, 4); x = 10 or y = 5 is already outside.
  EXPECT_TRUE(platform::IsClick(true, 9, 4, 10, 5));
  EXPECT_FALSE(platform::IsClick(true, 10, 4, 10, 5));
  EXPECT_FALSE(platform::IsClick(true, 9, 5, 10, 5));
  EXPECT_FALSE(platform::IsClick(true, -1, 2, 10, 5));
  // Inside the control, but the first argument alone rules the click out.
  EXPECT_FALSE(platform::IsClick(false, 5, 2, 10, 5));
}

// Sorted lists are alphabetical as the system's own: letter case aside, accented letters beside
// their base letter, signs before letters; texts that differ in letter case only are equal, so
// that such titles keep the order they came in.
TEST(Collation, TitlesSortAlphabeticallyWithoutRegardToCase) {
  std::vector<std::string> titles = {"Zeta", "Über", "apple", "~tilde", "Éclair", "_under", "Beta"};
  std::stable_sort(titles.begin(), titles.end(), [](const std::string& a, const std::string& b) {
    return platform::CollateNoCase(a, b) < 0;
  });
  EXPECT_EQ(titles, (std::vector<std::string>{"_under", "~tilde", "apple", "Beta", "Éclair", "Über",
                                              "Zeta"}));

  const struct {
    const char* a;
    const char* b;
    // Only the sign of the result is compared, not its size. Digits are ordered one by one, not as
    // numbers: "Mod 2" comes after "mod 10" because 2 follows 1.
    int sign;
  } cases[] = {
      {"hero", "HERO", 0},
      {"Éclair", "éCLAIR", 0},
      {"Éclair", "Ezra", -1},  // the base letter first, then the accent
      {"Eclair", "Éclair", -1},
      {"Über", "Ubz", -1},
      {"Zet", "zeta", -1},
      {"Mod 2", "mod 10", 1},
      {"", "a", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    const int ab = platform::CollateNoCase(c.a, c.b);
    const int ba = platform::CollateNoCase(c.b, c.a);
    // Reduces any result to -1, 0 or 1.
    EXPECT_EQ((ab > 0) - (ab < 0), c.sign);
    // Swapping the texts must turn the sign round, and equal texts stay 0; a sort relies on this.
    EXPECT_EQ((ba > 0) - (ba < 0), -c.sign);
  }
}

}  // namespace
