// Earlier versions of a character from the backup list's context menu: the sets it offers, and
// bringing one back into the game. The test runs in a time zone three hours east of UTC, with
// no summer time (TZ=XYZ-3), so the sets' UTC names show at fixed local times.

#include <algorithm>
#include <map>
#include <optional>

#include "platform/menu.h"
#include "storage/files.h"
#include "support/scripted_dialogs.h"
#include "support/scripted_menus.h"
#include "window/file_faults.h"
#include "window/window_fixture.h"

namespace {

// Name -> content of the files of a folder.
using Files = std::map<std::string, std::string>;

Files ReadFolder(const std::string& folder) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[entry.path().filename().string()] = ReadFile(entry.path().string());
    }
  }
  return files;
}

void Lay(const std::string& folder, const Files& files) {
  for (const auto& [name, content] : files) WriteFile(folder + name, content);
}

// Hero's three sets and what else lies in his history folder; Mage has none.
const Files kOldest = {{"Hero.d2s", "v1"}, {"Hero.key", "k1"}, {"Hero.ma0", "m1"}};
const Files kSecond = {
    {"Hero.d2s", "v2"}, {"Hero.key", "k2"}, {"Hero.ma0", "m2"}, {"Hero.ma2", "n2"}};
const Files kNewest = {{"Hero.d2s", "v3"}};
const char* const kOldestName = "2026-12-19_08-05-00.000Z";
const char* const kSecondName = "2026-12-20_15-58-10.123Z";
const char* const kNewestName = "2026-12-20_22-30-00.000Z";
const char* const kSecondItem = "20 Dec 2026, 18:58 (4 files)";

// The game's files: Hero has one the second set lacks (Hero.ma1), and Hero2 is another character.
const Files kGame = {{"Hero.d2s", "current"},
                     {"Hero.key", "current keys"},
                     {"Hero.ma0", "current map"},
                     {"Hero.ma1", "current extra map"},
                     {"Hero2.d2s", "other character"}};

class EarlierVersionsTest : public WindowTest {
 protected:
  EarlierVersionsTest() {
    const std::string separator(1, storage::kPathSeparator);
    history = window::HistoryFolder(program);
    hero_sets = history + "Hero" + separator;
    Lay(backup_saves, {{"Hero.d2s", "backed up"}, {"Mage.d2s", "mage"}});
    Lay(saves, kGame);
    // Laid newest first, so that the folder's order is not the sets' order by chance.
    Lay(hero_sets + kNewestName + separator, kNewest);
    Lay(hero_sets + kOldestName + separator, kOldest);
    Lay(hero_sets + kSecondName + separator, kSecond);
    // No sets: a file, a folder of another name, and a file under a set's name.
    WriteFile(hero_sets + "notes.txt", "the player's notes");
    std::filesystem::create_directories(hero_sets + "older");
    WriteFile(hero_sets + "2026-12-21_09-00-00.000Z", "not a folder");
    Preset("Exe path", exe);
  }

  int Row(const std::string& name) { return w().lb_back.IndexOf(name); }

  // Every set in Hero's history folder by its name, with its files.
  std::map<std::string, Files> HeroSets() const {
    std::map<std::string, Files> sets;
    for (const auto& entry : std::filesystem::directory_iterator(hero_sets)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_directory() && name != "older") sets[name] = ReadFolder(hero_sets + name);
    }
    return sets;
  }

  // Restores Hero from the second-newest set, answering the question as told.
  void RestoreSecondSet(bool yes) {
    menus.Choose(kSecondItem);
    dialogs.AnswerYesNo(yes);
    w().lb_back.ContextMenu(Row("Hero"), platform::Point{20, 5});
  }

  const std::map<std::string, Files> kSetsBefore = {
      {kOldestName, kOldest}, {kSecondName, kSecond}, {kNewestName, kNewest}};
  const std::string kQuestion =
      "Restore Hero as it was on 20 Dec 2026, 18:58? Its current files in the game are kept in "
      "the history first.";

  std::string history, hero_sets;
};

using platform::MenuItem;

TEST_F(EarlierVersionsTest, TheMenuOffersEachSetNewestFirstWithItsFileCount) {
  Tfrm_main& win = Start();
  ASSERT_EQ(win.lb_back.Items(), (std::vector<std::string>{"Hero", "Mage"}));
  menus.Choose(std::nullopt);
  win.lb_back.ContextMenu(Row("Hero"), platform::Point{20, 5});

  ASSERT_EQ(menus.shown.size(), 1u);
  const platform::ScriptedMenus::Shown& menu = menus.shown[0];
  EXPECT_EQ(menu.owner, &win.lb_back);
  EXPECT_EQ(menu.at, (platform::Point{20, 5}));
  EXPECT_EQ(menu.name, "Earlier versions of Hero");
  // 22:30 UTC is the next day here.
  EXPECT_EQ(menu.items, (std::vector<MenuItem>{{"21 Dec 2026, 01:30 (1 file)"},
                                               {kSecondItem},
                                               {"19 Dec 2026, 11:05 (3 files)"},
                                               MenuItem::Separator(),
                                               {"Open history folder"}}));
  // The right-click selected Hero first, as a click does.
  EXPECT_EQ(win.lb_back.ItemIndex(), Row("Hero"));
  EXPECT_TRUE(win.bt_restore.Enabled());
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_TRUE(menus.unanswered.empty());
}

// Two sets kept in the same minute show their seconds in the menu, the question and the
// message; the others stay to the minute.
TEST_F(EarlierVersionsTest, SetsKeptInTheSameMinuteShowTheirSeconds) {
  Lay(hero_sets + "2026-12-20_15-58-47.500Z" + std::string(1, storage::kPathSeparator),
      {{"Hero.d2s", "v2 later"}});
  Tfrm_main& win = Start();
  menus.Choose("20 Dec 2026, 18:58:10 (4 files)");
  dialogs.AnswerYesNo(true);
  win.lb_back.ContextMenu(Row("Hero"), platform::Point{20, 5});

  ASSERT_EQ(menus.shown.size(), 1u);
  EXPECT_EQ(menus.shown[0].items, (std::vector<MenuItem>{{"21 Dec 2026, 01:30 (1 file)"},
                                                         {"20 Dec 2026, 18:58:47 (1 file)"},
                                                         {"20 Dec 2026, 18:58:10 (4 files)"},
                                                         {"19 Dec 2026, 11:05 (3 files)"},
                                                         MenuItem::Separator(),
                                                         {"Open history folder"}}));
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[0].text,
            "Restore Hero as it was on 20 Dec 2026, 18:58:10? Its current files in the game are "
            "kept in the history first.");
  EXPECT_EQ(dialogs.Messages(),
            std::vector<std::string>{"Hero has been restored as it was on 20 Dec 2026, 18:58:10."});
  Files in_game = kSecond;
  in_game["Hero2.d2s"] = "other character";
  EXPECT_EQ(ReadFolder(saves), in_game);
}

TEST_F(EarlierVersionsTest, ACharacterWithoutSetsHasOneDisabledItem) {
  Tfrm_main& win = Start();
  win.lb_back.ClickItem(Row("Mage"));
  // The menu key, for the selected character.
  menus.Choose(std::nullopt);
  win.lb_back.ContextMenu(-1, platform::Point{0, 13});
  ASSERT_EQ(menus.shown.size(), 1u);
  EXPECT_EQ(menus.shown[0].name, "Earlier versions of Mage");
  EXPECT_EQ(menus.shown[0].items, (std::vector<MenuItem>{{"No earlier versions", false}}));
}

TEST_F(EarlierVersionsTest, TheKeyboardOpensNoMenuWithoutASelectedCharacter) {
  Tfrm_main& win = Start();
  ASSERT_EQ(win.lb_back.ItemIndex(), -1);
  win.lb_back.ContextMenu(-1, platform::Point{});
  EXPECT_TRUE(menus.shown.empty());
}

TEST_F(EarlierVersionsTest, RestoringASetMakesTheCharacterExactlyThatVersion) {
  Tfrm_main& win = Start();
  RestoreSecondSet(true);

  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[0].kind, platform::ScriptedDialogs::Shown::Kind::YesNo);
  EXPECT_EQ(dialogs.shown[0].text, kQuestion);
  EXPECT_EQ(dialogs.Messages(),
            std::vector<std::string>{"Hero has been restored as it was on 20 Dec 2026, 18:58."});
  // Hero's files are the set's, Hero.ma1 is gone, and Hero2 is as it was.
  Files in_game = kSecond;
  in_game["Hero2.d2s"] = "other character";
  EXPECT_EQ(ReadFolder(saves), in_game);
  // The files the restore replaced or removed are a new set, the newest.
  std::map<std::string, Files> sets = HeroSets();
  ASSERT_EQ(sets.size(), 4u);
  EXPECT_EQ(sets.rbegin()->second, (Files{{"Hero.d2s", "current"},
                                          {"Hero.key", "current keys"},
                                          {"Hero.ma0", "current map"},
                                          {"Hero.ma1", "current extra map"}}));
  sets.erase(std::prev(sets.end()));
  EXPECT_EQ(sets, kSetsBefore);
  EXPECT_EQ(ReadFile(backup_saves + "Hero.d2s"), "backed up");
  EXPECT_NE(win.lb_whereare.IndexOf("Hero"), -1);
}

TEST_F(EarlierVersionsTest, AGameFileInOtherLetterCaseIsReplacedUnderItsOwnName) {
  if (storage::kPathSeparator == '\\') {
    GTEST_SKIP() << "Windows keeps no two names that differ in letter case apart";
  }
  std::filesystem::remove(saves + "Hero.key");
  WriteFile(saves + "HERO.KEY", "current keys");
  Start();
  RestoreSecondSet(true);
  const Files in_game = ReadFolder(saves);
  EXPECT_EQ(in_game.count("Hero.key"), 0u);
  ASSERT_EQ(in_game.count("HERO.KEY"), 1u);
  EXPECT_EQ(in_game.at("HERO.KEY"), "k2");
}

TEST_F(EarlierVersionsTest, NoChangesNothing) {
  Start();
  RestoreSecondSet(false);
  EXPECT_EQ(ReadFolder(saves), kGame);
  EXPECT_EQ(HeroSets(), kSetsBefore);
  EXPECT_TRUE(dialogs.Messages().empty());
  EXPECT_TRUE(dialogs.unanswered.empty());
}

TEST_F(EarlierVersionsTest, AHistoryThatCannotTakeTheCurrentFilesStopsTheRestore) {
  Start();
  bool held_open = false;
  {
    // Every write past four bytes fails, as on a full disk; where the system has no such limit,
    // a game file that is held open cannot be read into the history: the restore stops before
    // it, and says which file is held.
    const std::unique_ptr<FileSizeLimit> limit = LimitFileSize(4);
    std::optional<HeldFile> held;
    if (limit == nullptr) {
      held.emplace(saves + "Hero.ma0");
      ASSERT_TRUE(held->held());
      held_open = true;
    }
    RestoreSecondSet(true);
  }
  EXPECT_EQ(ReadFolder(saves), kGame);
  EXPECT_EQ(HeroSets(), kSetsBefore);
  if (held_open) {
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_TRUE(dialogs.Messages()[0].ends_with(
        " holds " + saves + "Hero.ma0 open. Close it first: nothing was copied."))
        << dialogs.Messages()[0];
    return;
  }
  EXPECT_EQ(dialogs.Messages(),
            std::vector<std::string>{"Unable to restore Hero as it was on 20 Dec 2026, 18:58:\nIts "
                                     "current files in the game could not be kept in " +
                                     hero_sets + ", so nothing was restored.\nThe disk is full."});
}

// The game's files of Hero as they are before the restore, and what the restore must give.
struct ExactVersionCase {
  const char* name;
  Files hero_in_game;     // Hero's files in the game before
  bool needs_case_apart;  // names that differ only in letter case (no such folder on Windows)
};

class ExactVersion : public EarlierVersionsTest,
                     public ::testing::WithParamInterface<ExactVersionCase> {};

TEST_P(ExactVersion, TheGameFilesTheSetLacksAreKeptThenRemoved) {
  const ExactVersionCase& c = GetParam();
  if (c.needs_case_apart && storage::kPathSeparator == '\\') {
    GTEST_SKIP() << "Windows keeps no two names that differ in letter case apart";
  }
  for (const auto& [name, content] : kGame) {
    if (name != "Hero2.d2s") std::filesystem::remove(saves + name);
  }
  Lay(saves, c.hero_in_game);
  Start();
  RestoreSecondSet(true);

  EXPECT_EQ(dialogs.Messages(),
            std::vector<std::string>{"Hero has been restored as it was on 20 Dec 2026, 18:58."});
  Files in_game = kSecond;
  in_game["Hero2.d2s"] = "other character";
  EXPECT_EQ(ReadFolder(saves), in_game);
  // What the game had is the newest set, so nothing of it is lost.
  const std::map<std::string, Files> sets = HeroSets();
  ASSERT_EQ(sets.size(), kSetsBefore.size() + 1);
  EXPECT_EQ(sets.rbegin()->second, c.hero_in_game);
}

INSTANTIATE_TEST_SUITE_P(
    EarlierVersions, ExactVersion,
    ::testing::Values(
        // The set's files but one more that only the game has: nothing else would be replaced.
        ExactVersionCase{"OneFileMore",
                         {{"Hero.d2s", "v2"},
                          {"Hero.key", "k2"},
                          {"Hero.ma0", "m2"},
                          {"Hero.ma2", "n2"},
                          {"Hero.ma1", "current extra map"}},
                         false},
        // Two files of one name in two letter cases: the set's goes to the exact name, and the
        // other is one file more.
        ExactVersionCase{
            "TwoLetterCases",
            {{"Hero.d2s", "current"}, {"HERO.d2s", "current upper"}, {"Hero.key", "current keys"}},
            true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(EarlierVersionsTest, TheOldestOfTenSetsComesBackAndStaysInTheHistory) {
  // Seven sets more, after the newest: ten in all.
  const std::string separator(1, storage::kPathSeparator);
  for (int day = 22; day < 29; ++day) {
    Lay(hero_sets + "2026-12-" + std::to_string(day) + "_10-00-00.000Z" + separator,
        {{"Hero.d2s", "later " + std::to_string(day)}});
  }
  ASSERT_EQ(HeroSets().size(), 10u);
  Start();
  menus.Choose("19 Dec 2026, 11:05 (3 files)");
  dialogs.AnswerYesNo(true);
  w().lb_back.ContextMenu(Row("Hero"), platform::Point{20, 5});

  EXPECT_EQ(dialogs.Messages(),
            std::vector<std::string>{"Hero has been restored as it was on 19 Dec 2026, 11:05."});
  Files in_game = kOldest;
  in_game["Hero2.d2s"] = "other character";
  EXPECT_EQ(ReadFolder(saves), in_game);
  // The set it came from is still there, and so is the one just kept.
  const std::map<std::string, Files> sets = HeroSets();
  ASSERT_EQ(sets.count(kOldestName), 1u);
  EXPECT_EQ(sets.at(kOldestName), kOldest);
  EXPECT_EQ(sets.size(), 11u);
}

TEST_F(EarlierVersionsTest, OpenHistoryFolderOpensTheCharactersFolder) {
  Start();
  for (const int result : {42, 2}) {
    shell.open_result = result;
    menus.Choose("Open history folder");
    w().lb_back.ContextMenu(Row("Hero"), platform::Point{});
  }
  const std::string folder = hero_sets.substr(0, hero_sets.size() - 1);
  ASSERT_EQ(shell.calls.size(), 2u);
  for (const RecordingShell::Call& call : shell.calls) {
    EXPECT_EQ(call.what, "open");
    EXPECT_EQ(call.target, folder);
    EXPECT_EQ(call.verb, "open");
  }
  // The second time the desktop could not open it.
  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"Unable to open " + folder});
}

}  // namespace
