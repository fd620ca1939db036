// Mods that keep characters of their own: the mod list's menu, and the characters that come into
// the game and go out of it with each activation.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "window/file_faults.h"
#include "window/window_fixture.h"

namespace {

using Files = std::map<std::string, std::string>;
using Names = std::vector<std::string>;

constexpr const char* kOriginal = "Original Diablo patch";
constexpr const char* kSetsKey = "Software\\Kelvasto\\Orrikan\\characters";
constexpr const char* kOwn = "Own characters";

// The files of a folder; none for a missing one.
Files FilesIn(const std::string& folder) {
  Files files;
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[entry.path().filename().string()] = ReadFile(entry.path().string());
    }
  }
  return files;
}

const Files kShared = {{"Hero.d2s", "hero of all"}, {"Hero.key", "keys of all"}};
const Files kAlpha = {{"Mage.d2s", "mage of alpha"}, {"Hero.d2s", "hero of alpha"}};
const Files kBeta = {{"Rogue.d2s", "rogue of beta"}};

class CharacterSets : public WindowTest {
 protected:
  CharacterSets() {
    Preset("Exe path", exe);
    Preset(kOriginal, MakeMod("program/backup/Patch_D2.mpq", "original patch"));
    Preset("Last patch", kOriginal);
    for (const char* title : {"Alpha", "Beta", "Gamma"}) {
      Preset(title,
             MakeMod(std::string("mods/") + title + ".mpq", std::string(title) + " archive"));
    }
    for (const auto& [name, content] : kShared) WriteFile(saves + name, content);
  }

  std::string Backup(const std::string& relative) const {
    return program + Native("backup/" + relative);
  }
  std::string Waiting(const std::string& set) const {
    return set.empty() ? Backup("characters/") : Backup("mods/" + set + "/characters/");
  }

  // Ticks or unticks "Own characters" of `title` through its menu, as a right-click does.
  void ToggleOwn(const std::string& title) {
    menus.Choose(kOwn);
    w().lb_mod.ContextMenu(w().lb_mod.IndexOf(title), platform::Point{10, 5});
  }
  bool MenuShowsOwn(const std::string& title) {
    menus.Choose(std::nullopt);
    w().lb_mod.ContextMenu(w().lb_mod.IndexOf(title), platform::Point{10, 5});
    return !menus.shown.empty() && menus.shown.back().items.at(0).checked;
  }
  void Activate(const std::string& title) {
    w().lb_mod.ClickItem(w().lb_mod.IndexOf(title));
    w().bt_activate.Click();
  }
  static Names Listed(const platform::ListBox& list) { return list.Items(); }
  Names Ticked() {
    Names names;
    for (int i = 0; i < w().lb_whereare.Count(); ++i) {
      if (w().lb_whereare.Checked(i)) names.push_back(w().lb_whereare.Item(i));
    }
    return names;
  }
  void Tick(const std::string& name) {
    const auto& items = w().lb_whereare.Items();
    const auto at = std::find(items.begin(), items.end(), name);
    ASSERT_NE(at, items.end()) << name;
    w().lb_whereare.SetChecked(static_cast<int>(at - items.begin()), true);
  }
};

TEST_F(CharacterSets, TheMenuTicksAndUnticksAModThatIsNotActive) {
  Tfrm_main& win = Start();
  EXPECT_FALSE(MenuShowsOwn("Alpha"));
  ToggleOwn("Alpha");
  EXPECT_TRUE(MenuShowsOwn("Alpha"));
  EXPECT_FALSE(MenuShowsOwn("Beta"));
  ASSERT_EQ(menus.shown.front().items.size(), 1u);
  EXPECT_EQ(menus.shown.front().items[0], platform::MenuItem::Check(kOwn, false));
  // Stored in a key of its own; the catalogue's values are as they were.
  EXPECT_TRUE(Has("Own:Alpha", kSetsKey));
  EXPECT_EQ(Stored("Alpha"), root / "mods/Alpha.mpq");
  // Nothing moved: the mod is not active.
  EXPECT_EQ(FilesIn(saves), kShared);
  EXPECT_TRUE(dialogs.shown.empty());
  ToggleOwn("Alpha");
  EXPECT_FALSE(MenuShowsOwn("Alpha"));
  EXPECT_FALSE(Has("Own:Alpha", kSetsKey));
  EXPECT_EQ(win.lb_mod.ItemIndex(), -1) << "a right-click selects no mod";
}

TEST_F(CharacterSets, EachSetComesIntoTheGameWithItsModAndWaitsWhileAnotherPlays) {
  Start();
  ToggleOwn("Alpha");
  ToggleOwn("Beta");
  // Alpha starts with no characters: the shared ones wait.
  Activate("Alpha");
  EXPECT_EQ(dialogs.Messages().back(), "Alpha mod has been successfully activated");
  EXPECT_TRUE(FilesIn(saves).empty());
  EXPECT_EQ(FilesIn(Waiting("")), kShared);
  EXPECT_TRUE(Listed(w().lb_whereare).empty());
  for (const auto& [name, content] : kAlpha) WriteFile(saves + name, content);
  // Gamma shares: the shared characters come back, Alpha's wait.
  Activate("Gamma");
  EXPECT_EQ(FilesIn(saves), kShared);
  EXPECT_EQ(FilesIn(Waiting("Alpha")), kAlpha);
  EXPECT_EQ(Listed(w().lb_whereare), Names{"Hero"});
  // Own to own: Beta's (none yet) in, the shared ones out; then Beta gets a character.
  Activate("Beta");
  EXPECT_TRUE(FilesIn(saves).empty());
  for (const auto& [name, content] : kBeta) WriteFile(saves + name, content);
  Activate("Alpha");
  EXPECT_EQ(FilesIn(saves), kAlpha);
  EXPECT_EQ(FilesIn(Waiting("Beta")), kBeta);
  EXPECT_EQ(FilesIn(Waiting("")), kShared);
  Names listed = Listed(w().lb_whereare);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (Names{"Hero", "Mage"}));
  EXPECT_EQ(ReadFile(game + "Patch_D2.mpq"), "Alpha archive");
  // The original shares as well, and a set that is in the game keeps no folder of waiting ones.
  Activate(kOriginal);
  EXPECT_EQ(FilesIn(saves), kShared);
  EXPECT_FALSE(std::filesystem::exists(Waiting("")));
  EXPECT_TRUE(dialogs.unanswered.empty());
  // A new start finds the same set in the game.
  Start();
  EXPECT_EQ(Listed(w().lb_whereare), Names{"Hero"});
  Activate("Beta");
  EXPECT_EQ(FilesIn(saves), kBeta);
}

TEST_F(CharacterSets, BackupsTicksAndHistoryBelongToTheirSet) {
  Start();
  ToggleOwn("Alpha");
  // The shared Hero is backed up and ticked.
  w().lb_whereare.ClickItem(0);
  w().bt_backup.Click();
  Tick("Hero");
  Activate("Alpha");
  EXPECT_TRUE(Listed(w().lb_back).empty()) << "Alpha's backups are its own";
  EXPECT_TRUE(Ticked().empty());
  for (const auto& [name, content] : kAlpha) WriteFile(saves + name, content);
  WindowTestAccess::ProcessSaves(w(), "add", 0);
  Tick("Mage");
  w().lb_whereare.ClickItem(w().lb_whereare.IndexOf("Hero"));
  w().bt_backup.Click();
  EXPECT_EQ(FilesIn(Backup("mods/Alpha/save/")), (Files{{"Hero.d2s", "hero of alpha"}}));
  EXPECT_EQ(FilesIn(Backup("save/")),
            (Files{{"Hero.d2s", "hero of all"}, {"Hero.key", "keys of all"}}));
  // Restoring Alpha's Hero brings Alpha's version, never the shared one.
  WriteFile(saves + "Hero.d2s", "hero of alpha, later");
  w().lb_back.ClickItem(w().lb_back.IndexOf("Hero"));
  w().bt_restore.Click();
  EXPECT_EQ(ReadFile(saves + "Hero.d2s"), "hero of alpha");
  EXPECT_TRUE(std::filesystem::is_directory(Backup("mods/Alpha/history/Hero")));
  EXPECT_FALSE(std::filesystem::exists(Backup("history/Hero")));
  Tick("Mage");
  // The ticks come back with their set, also after a new start.
  Activate("Gamma");
  EXPECT_EQ(Ticked(), Names{"Hero"});
  EXPECT_EQ(Listed(w().lb_back), Names{"Hero"});
  w().Close();
  Start();
  Activate("Alpha");
  EXPECT_EQ(Ticked(), Names{"Mage"});
  Activate("Gamma");
  EXPECT_EQ(Ticked(), Names{"Hero"});
}

TEST_F(CharacterSets, TickingTheActiveModAsksWhetherItsCharactersBecomeItsOwn) {
  struct Case {
    const char* name;
    bool yes;
  };
  for (const Case& c : {Case{"Yes", true}, Case{"No", false}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(program + "backup" + Native("/mods"));
    std::filesystem::remove_all(program + "backup" + Native("/characters"));
    OpenStore()->DeleteKey("\\" + std::string(kSetsKey));
    for (const auto& [name, content] : kShared) WriteFile(saves + name, content);
    Start();
    Activate("Alpha");
    dialogs.shown.clear();
    dialogs.AnswerYesNo(c.yes);
    ToggleOwn("Alpha");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, platform::ScriptedDialogs::Shown::Kind::YesNo);
    EXPECT_EQ(dialogs.shown[0].caption, kOwn);
    EXPECT_EQ(dialogs.shown[0].default_answer, platform::YesNoDefault::kNo);
    EXPECT_TRUE(MenuShowsOwn("Alpha"));
    if (c.yes) {
      EXPECT_EQ(FilesIn(saves), kShared);
      EXPECT_FALSE(std::filesystem::exists(Waiting("")));
    } else {
      EXPECT_TRUE(FilesIn(saves).empty());
      EXPECT_EQ(FilesIn(Waiting("")), kShared);
    }
    // Unticking brings the shared characters in; the mod's own wait in its folder.
    ToggleOwn("Alpha");
    EXPECT_FALSE(MenuShowsOwn("Alpha"));
    EXPECT_EQ(FilesIn(saves), c.yes ? Files{} : kShared);
    EXPECT_EQ(FilesIn(Waiting("Alpha")), c.yes ? kShared : Files{});
    // Ticked again, its own come back without a question.
    dialogs.shown.clear();
    if (c.yes) {
      ToggleOwn("Alpha");
      EXPECT_TRUE(dialogs.shown.empty());
      EXPECT_EQ(FilesIn(saves), kShared);
    }
    // Neither forgetting nor deleting the mod deletes its characters.
    w().lb_mod.ClickItem(w().lb_mod.IndexOf("Alpha"));
    dialogs.AnswerYesNo(true);
    w().bt_remph.Click();
    EXPECT_EQ(w().lb_mod.IndexOf("Alpha"), -1);
    Files everywhere = FilesIn(saves);
    for (const auto& [name, content] : FilesIn(Waiting(""))) everywhere[name] = content;
    for (const auto& [name, content] : FilesIn(Waiting("Alpha"))) everywhere[name] = content;
    EXPECT_EQ(everywhere, kShared);
    EXPECT_TRUE(dialogs.unanswered.empty());
    Preset("Alpha", MakeMod("mods/Alpha.mpq", "Alpha archive"));
    std::filesystem::remove_all(saves);
    std::filesystem::create_directories(saves);
  }
}

TEST_F(CharacterSets, AFailedActivationTakesTheCharactersBack) {
  Start();
  ToggleOwn("Alpha");
  for (const auto& [name, content] : kAlpha) WriteFile(Waiting("Alpha") + name, content);
  // The archive cannot be written: the disk is full for a file of its size.
  Preset("Alpha", MakeMod("mods/Alpha.mpq", std::string(1 << 20, 'a')));
  const auto limit = LimitFileSize(1 << 19);
  if (!limit) GTEST_SKIP() << "no file size limit on this system";
  Activate("Alpha");
  ASSERT_FALSE(dialogs.Messages().empty());
  EXPECT_EQ(dialogs.Messages().back().rfind("Error while mod activation", 0), 0u)
      << dialogs.Messages().back();
  EXPECT_EQ(ReadFile(game + "Patch_D2.mpq"), "original patch");
  EXPECT_EQ(FilesIn(saves), kShared);
  EXPECT_EQ(FilesIn(Waiting("Alpha")), kAlpha);
  EXPECT_EQ(Listed(w().lb_whereare), Names{"Hero"});
}

TEST_F(CharacterSets, NothingMovesWhenTheSetsFolderHoldsACharacterOfTheSameName) {
  Start();
  ToggleOwn("Alpha");
  WriteFile(Waiting("") + "HERO.D2S", "a hero put here by hand");
  Activate("Alpha");
  ASSERT_FALSE(dialogs.Messages().empty());
  const std::string said = dialogs.Messages().back();
  EXPECT_NE(said.find("HERO.D2S"), std::string::npos) << said;
  EXPECT_NE(said.find("Nothing was moved."), std::string::npos) << said;
  EXPECT_EQ(ReadFile(game + "Patch_D2.mpq"), "original patch");
  EXPECT_EQ(Stored("Last patch"), kOriginal);
  EXPECT_EQ(FilesIn(saves), kShared);
}

}  // namespace

// A switch cut short that cannot be completed yet (here its folder is missing) keeps every copy
// out of the game: its prepared files wait in the saves folder.
TEST_F(CharacterSets, ASwitchCutShortKeepsEveryCopyAwayUntilItIsComplete) {
  const std::string out = Backup("characters/");
  WriteFile(backup_saves + "Hero.d2s", "hero as backed up");
  WriteFile(Backup(".tandrivel-switch-abc123"),
            "tandrivel switch\nnote In game=Alpha\nmode rename\nout " + saves + "Hero.d2s - " +
                out + "Hero.d2s\nout " + saves + "Hero.key - " + out + "Hero.key\nend\n");
  Start();
  w().lb_back.ClickItem(w().lb_back.IndexOf("Hero"));
  w().bt_restore.Click();
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(dialogs.Messages()[0].rfind("A switch of characters that was cut short could not be "
                                        "completed yet",
                                        0),
            0u)
      << dialogs.Messages()[0];
  EXPECT_EQ(FilesIn(saves), kShared);

  std::filesystem::create_directories(out);
  w().bt_restore.Click();
  ASSERT_EQ(dialogs.Messages().size(), 2u);
  EXPECT_EQ(dialogs.Messages()[1],
            "A switch of characters that was cut short is complete now. Nothing else was copied; "
            "try again.");
  // It had taken the shared characters out for Alpha, which is not active: they come back.
  EXPECT_EQ(FilesIn(saves), kShared);
  EXPECT_TRUE(FilesIn(out).empty());
  EXPECT_EQ(Listed(w().lb_whereare), Names{"Hero"});
  EXPECT_EQ(Stored("In game", kSetsKey), "");
  EXPECT_FALSE(std::filesystem::exists(Backup(".tandrivel-switch-abc123")));
}
