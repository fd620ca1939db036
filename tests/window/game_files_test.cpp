// The game's own files as the window finds them: the saves folder of an old or a later-patch
// install, and nothing copied while the running game holds its files.
#include <algorithm>
#include <cctype>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/menu.h"
#include "support/scripted_menus.h"
#include "window/game_world.h"
#include "window/window_fixture.h"

namespace {

using Names = std::vector<std::string>;

constexpr const char* kGameRuns = "Diablo II is running. Close the game first: nothing was copied.";

// Whether the system tells which program holds a file: Linux does, from /proc; Windows does
// through its Restart Manager, which Wine has no working one of.
bool SystemNamesHolders() {
#ifdef _WIN32
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr || ::GetProcAddress(ntdll, "wine_get_version") == nullptr;
#else
  return true;
#endif
}

// A name for the game's executable that no other game running on this machine has.
std::string UniqueGameExe() {
#ifdef _WIN32
  return "Game " + std::to_string(::GetCurrentProcessId()) + ".exe";
#else
  return "Game " + std::to_string(::getpid()) + ".exe";
#endif
}

Names Sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------------------------------------
// The saves folder: the game's own "save" when it has one, else the per-user folder of later
// patches; the list, the backup and the restore all use it.

struct SavesFolderCase {
  const char* name;
  bool own;       // "save" in the game's folder, with Hero
  bool per_user;  // "Saved Games/Diablo II", with Amazon
  Names listed;
};

void PrintTo(const SavesFolderCase& c, std::ostream* os) { *os << c.name; }

class TheSavesFolder : public WindowTest, public ::testing::WithParamInterface<SavesFolderCase> {};

TEST_P(TheSavesFolder, IsTheGamesOwnElseThePerUserOne) {
  const SavesFolderCase& c = GetParam();
  const GameInstall install(root.path().string());
  if (!install.skip.empty()) GTEST_SKIP() << install.skip;
  const std::string own = storage::FolderPart(install.exe) + Native("save/");
  std::filesystem::remove_all(own);
  if (c.own) {
    WriteFile(own + "Hero.d2s", "hero");
    WriteFile(own + "Hero.key", "hero key");
  }
  if (c.per_user) {
    WriteFile(install.per_user + "Amazon.d2s", "amazon");
    WriteFile(install.per_user + "Amazon.key", "amazon key");
  }
  Preset("Exe path", install.exe);
  Tfrm_main& win = Start();

  ASSERT_EQ(Sorted(win.lb_whereare.Items()), c.listed);
  if (c.listed.empty()) return;
  const std::string name = c.listed.front();
  const std::string folder = c.own ? own : install.per_user;
  win.lb_whereare.ClickItem(0);
  win.bt_backup.Click();
  EXPECT_EQ(ReadFile(backup_saves + name + ".key"), ReadFile(folder + name + ".key"));

  const std::string backed_up = ReadFile(folder + name + ".d2s");
  WriteFile(folder + name + ".d2s", "played on");
  win.lb_back.ClickItem(win.lb_back.IndexOf(name));
  win.bt_restore.Click();
  EXPECT_EQ(ReadFile(folder + name + ".d2s"), backed_up);
  // The message names the first file restored, whichever the folder listed first.
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  const std::string said = dialogs.Messages().front();
  EXPECT_TRUE(said == backup_saves + name + ".d2s to " + folder + name + ".d2s" ||
              said == backup_saves + name + ".key to " + folder + name + ".key")
      << said;
}

INSTANTIATE_TEST_SUITE_P(
    GameFiles, TheSavesFolder,
    ::testing::Values(SavesFolderCase{"OwnSaveFolderOnly", true, false, {"Hero"}},
                      SavesFolderCase{"PerUserFolderOnly", false, true, {"Amazon"}},
                      SavesFolderCase{"BothTheOwnOneWins", true, true, {"Hero"}},
                      SavesFolderCase{"NeitherListsNothing", false, false, {}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// ---------------------------------------------------------------------------------------------
// While another program (the running game) holds the patch archive or a save open, an
// activation, a backup and a restore copy nothing, and say why.

// kActivateOwnCharacters: the mod keeps characters of its own, which the activation brings in
// and the shared ones out.
enum class Action { kActivate, kActivateWithAutoBackup, kActivateOwnCharacters, kBackup, kRestore };

struct RunningCase {
  const char* name;
  const char* held;  // below the game folder
  Action action;
};

void PrintTo(const RunningCase& c, std::ostream* os) { *os << c.name; }

class WhileTheGameRuns : public WindowTest {
 protected:
  // A game with its original patch kept, a mod in the catalogue, and Hero in the saves and the
  // backups; its executable `exe`, or `game_exe` in its folder.
  Tfrm_main& StartWithAGame(const std::string& game_exe = {}) {
    const std::string reserve = program + Native("backup/Patch_D2.mpq");
    WriteFile(reserve, "original patch");
    Preset("Original Diablo patch", reserve);
    Preset("Zeta", MakeMod("mods/zeta/Patch_D2.mpq", "zeta"));
    if (!game_exe.empty()) WriteFile(game + game_exe, "game");
    Preset("Exe path", game_exe.empty() ? exe : game + game_exe);
    WriteFile(saves + "Hero.d2s", "hero as played");
    WriteFile(saves + "Hero.key", "hero key");
    WriteFile(backup_saves + "Hero.d2s", "hero as backed up");
    WriteFile(backup_saves + "Hero.key", "hero key backed up");
    return Start();
  }

  void Act(Action action) {
    Tfrm_main& win = w();
    switch (action) {
      case Action::kActivateOwnCharacters:
        menus.Choose("Own characters");
        win.lb_mod.ContextMenu(win.lb_mod.IndexOf("Zeta"), platform::Point{10, 5});
        win.lb_mod.ClickItem(win.lb_mod.IndexOf("Zeta"));
        win.bt_activate.Click();
        break;
      case Action::kActivateWithAutoBackup:
        win.lb_whereare.SetChecked(win.lb_whereare.IndexOf("Hero"), true);
        win.cb_asave.SetChecked(true);
        [[fallthrough]];
      case Action::kActivate:
        win.lb_mod.ClickItem(win.lb_mod.IndexOf("Zeta"));
        win.bt_activate.Click();
        break;
      case Action::kBackup:
        win.lb_whereare.ClickItem(win.lb_whereare.IndexOf("Hero"));
        win.bt_backup.Click();
        break;
      case Action::kRestore:
        win.lb_back.ClickItem(win.lb_back.IndexOf("Hero"));
        win.bt_restore.Click();
        break;
    }
  }

  void ExpectNothingCopied() {
    EXPECT_EQ(ReadFile(game + "Patch_D2.mpq"), "original patch");
    EXPECT_EQ(ReadFile(saves + "Hero.d2s"), "hero as played");
    EXPECT_EQ(ReadFile(backup_saves + "Hero.d2s"), "hero as backed up");
    EXPECT_FALSE(std::filesystem::exists(program + Native("backup/history/Hero")));
    EXPECT_FALSE(std::filesystem::exists(program + Native("backup/characters")));
    EXPECT_FALSE(Has("Last patch"));
  }
};

class WhileTheGameHolds : public WhileTheGameRuns,
                          public ::testing::WithParamInterface<RunningCase> {};

TEST_P(WhileTheGameHolds, NothingIsCopiedAndTheMessageSaysWhy) {
  const RunningCase& c = GetParam();
  StartWithAGame();
  const OtherProgramHolds game_runs(game + Native(c.held), "Game.exe");
  ASSERT_TRUE(game_runs.holding()) << game_runs.said();

  Act(c.action);

  EXPECT_EQ(dialogs.Messages(), Names{kGameRuns});
  EXPECT_TRUE(dialogs.unanswered.empty()) << "the reserve copy was asked for";
  ExpectNothingCopied();
}

INSTANTIATE_TEST_SUITE_P(
    GameFiles, WhileTheGameHolds,
    ::testing::Values(RunningCase{"ArchiveActivation", "Patch_D2.mpq", Action::kActivate},
                      RunningCase{"SaveActivationWithAutoBackup", "save/Hero.key",
                                  Action::kActivateWithAutoBackup},
                      RunningCase{"SaveSwitchOfCharacters", "save/Hero.key",
                                  Action::kActivateOwnCharacters},
                      RunningCase{"ArchiveBackup", "Patch_D2.mpq", Action::kBackup},
                      RunningCase{"SaveBackup", "save/Hero.d2s", Action::kBackup},
                      RunningCase{"ArchiveRestore", "Patch_D2.mpq", Action::kRestore},
                      RunningCase{"SaveRestore", "save/Hero.key", Action::kRestore}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Another program that holds the archive or a save is named, where the system names it; the game
// by name only when it is the game (its executable's name, in any letter case). The file that is
// held is named too; nothing is copied either way.
struct HolderCase {
  const char* name;
  const char* held;     // below the game folder
  const char* program;  // the holder's executable; "GAME" for the game's own in capitals
  Action action;
  const char* said;  // what stands before " holds <file> open"; nullptr for the game's message
};

void PrintTo(const HolderCase& c, std::ostream* os) { *os << c.name; }

class AnotherProgramHolds : public WhileTheGameRuns,
                            public ::testing::WithParamInterface<HolderCase> {};

TEST_P(AnotherProgramHolds, ItIsNamedAndNothingIsCopied) {
  const HolderCase& c = GetParam();
  const std::string game_exe = UniqueGameExe();
  StartWithAGame(game_exe);
  std::string holder_exe = c.program;
  if (holder_exe == "GAME") {
    holder_exe = game_exe;
    for (char& letter : holder_exe) letter = static_cast<char>(std::toupper(letter));
  }
  const std::string held = game + Native(c.held);
  const OtherProgramHolds holder(held, holder_exe);
  ASSERT_TRUE(holder.holding()) << holder.said();

  Act(c.action);

  // Wine's Restart Manager names no program that holds a file.
  const std::string who = c.said != nullptr && SystemNamesHolders() ? c.said : "Another program";
  const std::string said =
      c.said == nullptr ? kGameRuns
                        : who + " holds " + held + " open. Close it first: nothing was copied.";
  EXPECT_EQ(dialogs.Messages(), Names{said});
  ExpectNothingCopied();
}

#ifdef _WIN32
#define TANDRIVEL_EXE(name) name ".exe"
#else
#define TANDRIVEL_EXE(name) name
#endif

INSTANTIATE_TEST_SUITE_P(
    GameFiles, AnotherProgramHolds,
    ::testing::Values(
        HolderCase{"AnEditorTheArchive", "Patch_D2.mpq", TANDRIVEL_EXE("hexedit"),
                   Action::kActivate, TANDRIVEL_EXE("hexedit")},
        HolderCase{"AnEditorASave", "save/Hero.d2s", TANDRIVEL_EXE("hexedit"), Action::kBackup,
                   TANDRIVEL_EXE("hexedit")},
        HolderCase{"AnEditorASaveOfASwitch", "save/Hero.d2s", TANDRIVEL_EXE("hexedit"),
                   Action::kActivateOwnCharacters, TANDRIVEL_EXE("hexedit")},
        HolderCase{"ALongNonAsciiName", "save/Hero.key", TANDRIVEL_EXE("Архиватор сохранений"),
                   Action::kRestore, TANDRIVEL_EXE("Архиватор сохранений")},
        HolderCase{"AnotherWindowsProgram", "Patch_D2.mpq", "MPQ Editor.exe", Action::kActivate,
                   "MPQ Editor.exe"},
        HolderCase{"TheGameInOtherLetterCase", "save/Hero.d2s", "GAME", Action::kBackup, nullptr}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

#ifndef _WIN32
// Under Wine the Wine server holds the files of the Windows programs, and the system does not
// say which one opened them: the game by name when it runs, a Windows program otherwise.
TEST_F(WhileTheGameRuns, WhatTheWineServerHoldsIsTheGamesWhenTheGameRuns) {
  const std::string game_exe = UniqueGameExe();
  StartWithAGame(game_exe);
  const std::string archive = game + "Patch_D2.mpq";
  const OtherProgramHolds server(archive, "wineserver64");
  ASSERT_TRUE(server.holding()) << server.said();

  Act(Action::kActivate);
  EXPECT_EQ(dialogs.Messages(), Names{"A Windows program holds " + archive +
                                      " open. Close it first: nothing was copied."});

  dialogs.shown.clear();
  // The game, holding nothing watched.
  const OtherProgramHolds game_runs(game + game_exe, game_exe);
  ASSERT_TRUE(game_runs.holding()) << game_runs.said();
  Act(Action::kActivate);
  EXPECT_EQ(dialogs.Messages(), Names{kGameRuns});
  EXPECT_EQ(dialogs.Errors(), Names{});
  ExpectNothingCopied();
}
#endif

// Once the game has ended the same click copies; files that the program itself has open, and
// files of other folders held by another program, stop nothing.
TEST_F(WhileTheGameRuns, TheCopiesRunOnceTheGameHasEnded) {
  Tfrm_main& win = StartWithAGame();
  {
    const OtherProgramHolds game_runs(game + "Patch_D2.mpq", "Game.exe");
    ASSERT_TRUE(game_runs.holding()) << game_runs.said();
    Act(Action::kActivate);
    ASSERT_EQ(dialogs.Messages(), Names{kGameRuns});
  }
  const OtherProgramHolds elsewhere(root / "mods/zeta/Patch_D2.mpq");
  ASSERT_TRUE(elsewhere.holding()) << elsewhere.said();
  // Only another program's descriptors count; on Windows a file this program had open would
  // count as well, but the program keeps none open between clicks.
  std::ifstream own_archive, own_save;
  if (storage::kPathSeparator == '/') {
    own_archive.open(game + "Patch_D2.mpq");
    own_save.open(saves + "Hero.d2s");
    ASSERT_TRUE(own_archive.is_open() && own_save.is_open());
  }
  dialogs.shown.clear();
  win.lb_whereare.SetChecked(win.lb_whereare.IndexOf("Hero"), true);
  win.cb_asave.SetChecked(true);

  Act(Action::kActivate);

  EXPECT_EQ(dialogs.Messages(), Names{"Zeta mod has been successfully activated"});
  EXPECT_EQ(ReadFile(game + "Patch_D2.mpq"), "zeta");
  EXPECT_EQ(ReadFile(backup_saves + "Hero.d2s"), "hero as played");
  EXPECT_EQ(Stored("Last patch"), "Zeta");
}

// An earlier version of a character, chosen from the backup list's menu, is not brought back
// under the running game either. (The time zone is fixed for the test: the menu shows local
// times.)
TEST_F(WhileTheGameRuns, NoEarlierVersionIsRestored) {
  const std::string set = program + Native("backup/history/Hero/2026-12-20_15-58-10.123Z/");
  WriteFile(set + "Hero.d2s", "hero as he was");
  WriteFile(set + "Hero.key", "hero key as it was");
  Tfrm_main& win = StartWithAGame();
  const OtherProgramHolds game_runs(saves + "Hero.d2s", "Game.exe");
  ASSERT_TRUE(game_runs.holding()) << game_runs.said();
  menus.Choose("20 Dec 2026, 18:58 (2 files)");
  dialogs.AnswerYesNo(true);

  win.lb_back.ContextMenu(win.lb_back.IndexOf("Hero"), platform::Point{20, 5});

  EXPECT_TRUE(menus.unanswered.empty());
  EXPECT_EQ(dialogs.Messages(), Names{kGameRuns});
  EXPECT_EQ(ReadFile(saves + "Hero.d2s"), "hero as played");
  EXPECT_EQ(ReadFile(saves + "Hero.key"), "hero key");
  EXPECT_EQ(ReadFile(set + "Hero.d2s"), "hero as he was");
}

}  // namespace
