// What reaches the disk, and in what order, when the character panel backs up and restores: the
// history is on disk before anything it keeps is replaced, and a program killed at any rename or
// removal leaves every character in one version after its next start, with the version it
// replaced whole in the history.

#include <sys/resource.h>
#include <sys/stat.h>
#include <algorithm>
#include <functional>
#include <map>

#include <csignal>

#include "platform/menu.h"
#include "storage/child_unix.h"
#include "storage/flush_watch_unix.h"
#include "storage/history.h"
#include "support/scripted_menus.h"
#include "window/window_fixture.h"

namespace {

using storage_test::DiskEvent;
using storage_test::FlushWatch;
using Files = std::map<std::string, std::string>;

Files ReadFolder(const std::string& folder) {
  Files files;
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadFile(entry.path().string());
  }
  return files;
}

void Lay(const std::string& folder, const Files& files) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (const auto& [name, content] : files) WriteFile(folder + name, content);
}

// The character's files with each content marked as one version.
Files Version(const std::string& character, const std::string& version) {
  return {{character + ".d2s", version + " main"},
          {character + ".key", version + " keys"},
          {character + ".ma0", version + " map"}};
}

Files Only(const Files& files, const std::string& character) {
  Files own;
  for (const auto& [name, content] : files) {
    if (name.rfind(character + ".", 0) == 0) own[name] = content;
  }
  return own;
}

enum class Action { kBackUp, kRestore, kAutomaticBackUp, kEarlierVersion };

struct ActionCase {
  const char* name;
  Action action;
};
void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

class SavesOnDisk : public WindowTest, public ::testing::WithParamInterface<ActionCase> {
 protected:
  const std::vector<std::string> characters_ = {"Hero", "Mage"};
  std::string History() const { return program + "backup/history/"; }

  bool IntoTheGame() const {
    return GetParam().action == Action::kRestore || GetParam().action == Action::kEarlierVersion;
  }

  // The game holds each character's "new" files, the backups its "old" ones. For the earlier
  // version, Hero's "old" files are a set of the history, and the game has one file more, which
  // the restore removes.
  void LayWorld() {
    Files game_files;
    Files backups;
    for (const std::string& name : characters_) {
      game_files.merge(Version(name, "new"));
      backups.merge(Version(name, "old"));
    }
    std::filesystem::remove_all(History());
    if (GetParam().action == Action::kEarlierVersion) {
      game_files["Hero.ma1"] = "new extra map";
      Lay(History() + "Hero/" + kSetName + "/", Version("Hero", "old"));
    }
    Lay(saves, game_files);
    Lay(backup_saves, backups);
  }

  // The folder that the action replaces files in, and the versions of a character there before
  // and after it.
  std::string Replaced() const { return IntoTheGame() ? saves : backup_saves; }
  Files Before(const std::string& name) const {
    Files files = Version(name, IntoTheGame() ? "new" : "old");
    if (GetParam().action == Action::kEarlierVersion && name == "Hero") {
      files["Hero.ma1"] = "new extra map";
    }
    return files;
  }
  Files After(const std::string& name) const {
    return Version(name, IntoTheGame() ? "old" : "new");
  }
  static constexpr const char* kSetName = "2026-12-20_09-58-10.123Z";

  void Act(Tfrm_main& win) {
    switch (GetParam().action) {
      case Action::kBackUp:
        WindowTestAccess::ProcessSaves(win, "Hero", 0);
        break;
      case Action::kRestore:
        WindowTestAccess::ProcessSaves(win, "Hero", 1);
        break;
      case Action::kAutomaticBackUp:
        for (const std::string& name : characters_) {
          win.lb_whereare.SetChecked(win.lb_whereare.IndexOf(name), true);
        }
        win.cb_asave.SetChecked(true);
        win.bt_activateClick(&win.bt_activate);  // no mod selected: the backups only
        break;
      case Action::kEarlierVersion: {
        // The only set (the test runs three hours east of UTC).
        win.lb_back.ClickItem(win.lb_back.IndexOf("Hero"));
        menus.Choose("20 Dec 2026, 12:58 (3 files)");
        dialogs.AnswerYesNo(true);
        win.lb_back.ContextMenu(win.lb_back.IndexOf("Hero"), platform::Point{5, 5});
        break;
      }
    }
  }

  // The characters that the action works on.
  std::vector<std::string> Acted() const {
    return GetParam().action == Action::kAutomaticBackUp ? characters_
                                                         : std::vector<std::string>{"Hero"};
  }
};

TEST_P(SavesOnDisk, TheHistoryIsOnDiskBeforeAnyFileItKeepsIsReplaced) {
  Preset("Exe path", exe);
  LayWorld();
  Tfrm_main& win = Start();
  std::vector<DiskEvent> events;
  {
    const FlushWatch watch;
    Act(win);
    events = watch.Events();
  }
  for (const std::string& name : Acted()) {
    SCOPED_TRACE(name);
    const std::string sets_folder = History() + name + "/";
    std::vector<std::string> sets;  // the new ones
    for (const auto& entry : std::filesystem::directory_iterator(sets_folder)) {
      if (entry.path().filename() != kSetName) sets.push_back(entry.path().string());
    }
    ASSERT_EQ(sets.size(), 1u);
    struct stat set {};
    struct stat folder {};
    ASSERT_EQ(::stat(sets[0].c_str(), &set), 0);
    ASSERT_EQ(::stat(sets_folder.c_str(), &folder), 0);
    const auto is_flush_of = [](const DiskEvent& e, const struct stat& st) {
      return e.kind == DiskEvent::kFileFlush && e.inode == st.st_ino && e.device == st.st_dev;
    };
    const auto set_named = std::find_if(events.begin(), events.end(), [&](const DiskEvent& e) {
      return e.kind == DiskEvent::kRename && e.target == sets[0];
    });
    ASSERT_NE(set_named, events.end()) << "the set never took its name";
    const auto first_replaced = std::find_if(events.begin(), events.end(), [&](const DiskEvent& e) {
      return e.kind == DiskEvent::kRename && e.target.rfind(Replaced() + name + ".", 0) == 0;
    });
    ASSERT_NE(first_replaced, events.end()) << "nothing of the character was replaced";
    EXPECT_LT(set_named, first_replaced);
    EXPECT_TRUE(std::any_of(events.begin(), set_named, [&](const DiskEvent& e) {
      return is_flush_of(e, set);
    })) << "the set was not on disk before it took its name";
    EXPECT_TRUE(std::any_of(set_named, first_replaced, [&](const DiskEvent& e) {
      return is_flush_of(e, folder);
    })) << "the set's name was not on disk before a file it keeps was replaced";
    EXPECT_EQ(ReadFolder(sets[0] + "/"), Before(name));
  }
}

TEST_P(SavesOnDisk, AKillAtAnyChangeLeavesEveryCharacterOneVersionAfterTheNextStart) {
  Preset("Exe path", exe);
  LayWorld();
  Tfrm_main* win = &Start();
  bool ran_through = false;
  int killed = 0;
  for (int change = 1; change < 100 && !ran_through; ++change) {
    SCOPED_TRACE(::testing::Message() << "killed at rename or removal " << change);
    LayWorld();
    win = &Start();
    const int result = storage_test::RunInChild([&] {
      FlushWatch watch;
      watch.KillAtChange(change);
      Act(*win);
      return 0;
    });
    ran_through = result == 0;
    if (!ran_through) {
      ASSERT_EQ(result, 128 + SIGKILL);
      ++killed;
    }
    // The next start completes what the kill cut short.
    win = &Start();
    const Files replaced = ReadFolder(Replaced());
    for (const std::string& name : Acted()) {
      SCOPED_TRACE(name);
      const Files now = Only(replaced, name);
      if (ran_through) {
        EXPECT_EQ(now, After(name));
      } else {
        EXPECT_TRUE(now == Before(name) || now == After(name)) << "a character of two versions";
      }
      // Every set in the history is whole, and the version that the folder no longer has is one.
      bool before_kept = false;
      const std::string sets_folder = History() + name + "/";
      if (std::filesystem::is_directory(sets_folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(sets_folder)) {
          const std::string set = entry.path().filename().string();
          if (!storage::SetTime(set)) continue;  // a temporary set: none of the history
          const Files held = ReadFolder(sets_folder + set + "/");
          EXPECT_TRUE(held == Before(name) || (set == kSetName && held == After(name))) << set;
          before_kept = before_kept || held == Before(name);
        }
      }
      if (now != Before(name)) {
        EXPECT_TRUE(before_kept) << "the version replaced is lost";
      }
    }
    // Every step's record is gone once its step is complete.
    for (const auto& [file, content] : replaced) {
      EXPECT_EQ(file.rfind(".tandrivel-step-", 0), std::string::npos) << file;
    }
  }
  EXPECT_TRUE(ran_through) << "the action was killed at every change tried";
  EXPECT_GT(killed, 3);
}

TEST_P(SavesOnDisk, AKillWhileTheFilesAreWrittenLeavesEveryCharacterAsItWas) {
  Preset("Exe path", exe);
  LayWorld();
  Tfrm_main& win = Start();
  // One large file of each character, which the file size limit stops part-way: the kernel kills
  // the writer there, as a crash would, after the other files were written.
  const std::string from = GetParam().action == Action::kEarlierVersion
                               ? History() + "Hero/" + kSetName + "/"
                           : GetParam().action == Action::kRestore ? backup_saves
                                                                   : saves;
  for (const std::string& name : Acted()) {
    WriteFile(from + name + ".key", std::string(256 * 1024, 'k'));
  }
  const int result = storage_test::RunInChild([&] {
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    Act(win);
    return 0;
  });
  ASSERT_EQ(result, 128 + SIGXFSZ);
  Start();
  const Files replaced = ReadFolder(Replaced());
  for (const std::string& name : characters_) {
    EXPECT_EQ(Only(replaced, name), Before(name)) << name;
  }
}

// Activations of Alpha killed at each change they make, until one runs through.
class KilledActivation : public WindowTest {
 protected:
  // `lay` puts the world in place before each run; `check` looks at it after the next start.
  void KillAtEachChange(const std::function<void()>& lay,
                        const std::function<void(const Tfrm_main&)>& check) {
    bool ran_through = false;
    int killed = 0;
    for (int change = 1; change < 40 && !ran_through; ++change) {
      SCOPED_TRACE(::testing::Message() << "killed at rename or removal " << change);
      lay();
      Tfrm_main& win = Start();
      const int result = storage_test::RunInChild([&] {
        win.lb_mod.ClickItem(win.lb_mod.IndexOf("Alpha"));
        FlushWatch watch;
        watch.KillAtChange(change);
        win.bt_activate.Click();
        return 0;
      });
      ran_through = result == 0;
      if (!ran_through) {
        ASSERT_EQ(result, 128 + SIGKILL);
        ++killed;
      }
      check(Start());
      EXPECT_TRUE(dialogs.unanswered.empty());
    }
    EXPECT_TRUE(ran_through) << "the activation was killed at every change tried";
    EXPECT_GT(killed, 0);
  }

  // A game with its original patch kept and the mod Alpha in the catalogue.
  void LayGame() {
    std::filesystem::remove_all(program + "backup");
    WriteFile(program + "backup/Patch_D2.mpq", "original patch");
    WriteFile(game + "Patch_D2.mpq", "original patch");
    WriteFile(root / "alpha.mpq", "alpha archive");
    Preset("Exe path", exe);
    Preset("Original Diablo patch", program + "backup/Patch_D2.mpq");
    Preset("Last patch", "Original Diablo patch");
    Preset("Alpha", root / "alpha.mpq");
  }
  // Whether Alpha is active after the next start: its archive is in place (or the original).
  bool AlphaActive() {
    const std::string archive = ReadFile(game + "Patch_D2.mpq");
    EXPECT_TRUE(archive == "alpha archive" || archive == "original patch") << archive;
    return archive == "alpha archive";
  }
};

// The activation replaces the game's archive and records the mod as "Last patch": a kill at any
// change of the copy leaves the record naming the archive that is in place after the next start.
TEST_F(KilledActivation, LeavesTheLastPatchNamingTheArchiveInPlace) {
  KillAtEachChange([this] { LayGame(); },
                   [this](const Tfrm_main& again) {
                     const std::string active = AlphaActive() ? "Alpha" : "Original Diablo patch";
                     EXPECT_EQ(Stored("Last patch"), active);
                     EXPECT_EQ(again.le_active.Text(), active);
                     for (const auto& entry : std::filesystem::directory_iterator(game)) {
                       EXPECT_EQ(entry.path().filename().string().rfind(".tandrivel-step-", 0),
                                 std::string::npos);
                     }
                   });
}

// An activation of a mod with characters of its own switches the saves folder to them and
// replaces the archive: a kill at any change of either leaves, after the next start, the archive
// that "Last patch" names and the characters of that mod in the game, each character in one set.
TEST_F(KilledActivation, WithOwnCharactersLeavesTheActiveModsSetInTheGame) {
  const std::string shared_waiting = program + "backup/characters/";
  const std::string alpha_waiting = program + "backup/mods/Alpha/characters/";
  const Files shared = {{"Hero.d2s", "hero of all"}, {"Hero.key", "keys of all"}};
  const Files alpha = {{"Hero.d2s", "hero of alpha"}, {"Mage.d2s", "mage of alpha"}};
  const std::string sets_key = "Software\\Kelvasto\\Orrikan\\characters";
  KillAtEachChange(
      [&] {
        LayGame();
        Lay(saves, shared);
        Lay(alpha_waiting, alpha);
        OpenStore(sets_key)->WriteBool("Own:Alpha", true);
        OpenStore(sets_key)->DeleteValue("In game");
      },
      [&](const Tfrm_main& again) {
        const bool alpha_active = AlphaActive();
        EXPECT_EQ(Stored("Last patch"), alpha_active ? "Alpha" : "Original Diablo patch");
        EXPECT_EQ(ReadFolder(saves), alpha_active ? alpha : shared);
        EXPECT_EQ(ReadFolder(shared_waiting), alpha_active ? shared : Files{});
        EXPECT_EQ(ReadFolder(alpha_waiting), alpha_active ? Files{} : alpha);
        EXPECT_EQ(again.lb_whereare.Count(), alpha_active ? 2 : 1);
        for (const auto& [file, content] : ReadFolder(program + "backup/")) {
          EXPECT_EQ(file.rfind(".tandrivel-switch-", 0), std::string::npos) << file;
        }
      });
}

INSTANTIATE_TEST_SUITE_P(CharacterPanel, SavesOnDisk,
                         ::testing::Values(ActionCase{"BackUp", Action::kBackUp},
                                           ActionCase{"Restore", Action::kRestore},
                                           ActionCase{"AutomaticBackUp", Action::kAutomaticBackUp},
                                           ActionCase{"EarlierVersion", Action::kEarlierVersion}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
