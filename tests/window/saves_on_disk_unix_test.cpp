// What reaches the disk, and in what order, when the character panel backs up and restores: the
// history is on disk before anything it keeps is replaced, and a program killed at any rename
// leaves every character in one version, or else its other version whole in the history.

#include <sys/resource.h>
#include <sys/stat.h>
#include <algorithm>
#include <functional>
#include <map>

#include <csignal>

#include "storage/child_unix.h"
#include "storage/flush_watch_unix.h"
#include "storage/history.h"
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

enum class Action { kBackUp, kRestore, kAutomaticBackUp };

struct ActionCase {
  const char* name;
  Action action;
};
void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

class SavesOnDisk : public WindowTest, public ::testing::WithParamInterface<ActionCase> {
 protected:
  const std::vector<std::string> characters_ = {"Hero", "Mage"};
  std::string History() const { return program + "backup/history/"; }

  // The game holds each character's "new" files, the backups its "old" ones.
  void LayWorld() {
    Files game_files;
    Files backups;
    for (const std::string& name : characters_) {
      game_files.merge(Version(name, "new"));
      backups.merge(Version(name, "old"));
    }
    Lay(saves, game_files);
    Lay(backup_saves, backups);
    std::filesystem::remove_all(History());
  }

  // The folder that the action replaces files in, and the version it replaces there.
  std::string Replaced() const {
    return GetParam().action == Action::kRestore ? saves : backup_saves;
  }
  std::string Before() const { return GetParam().action == Action::kRestore ? "new" : "old"; }
  std::string After() const { return GetParam().action == Action::kRestore ? "old" : "new"; }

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
    std::vector<std::string> sets;
    for (const auto& entry : std::filesystem::directory_iterator(sets_folder)) {
      sets.push_back(entry.path().string());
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
    EXPECT_EQ(ReadFolder(sets[0] + "/"), Version(name, Before()));
  }
}

TEST_P(SavesOnDisk, AKillAtAnyRenameLeavesOneVersionOrTheOtherWholeInTheHistory) {
  Preset("Exe path", exe);
  LayWorld();
  Tfrm_main& win = Start();
  bool ran_through = false;
  for (int rename = 1; rename < 40 && !ran_through; ++rename) {
    SCOPED_TRACE(::testing::Message() << "killed at rename " << rename);
    LayWorld();
    const int result = storage_test::RunInChild([&] {
      FlushWatch watch;
      watch.KillAtRename(rename);
      Act(win);
      return 0;
    });
    ran_through = result == 0;
    if (!ran_through) {
      ASSERT_EQ(result, 128 + SIGKILL);
    }
    const Files replaced = ReadFolder(Replaced());
    for (const std::string& name : Acted()) {
      SCOPED_TRACE(name);
      const Files now = Only(replaced, name);
      // Every set in the history is whole: the version it kept.
      std::vector<Files> sets;
      const std::string sets_folder = History() + name + "/";
      if (std::filesystem::is_directory(sets_folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(sets_folder)) {
          const std::string set = entry.path().filename().string();
          if (!storage::SetTime(set)) continue;  // a temporary set: none of the history
          sets.push_back(ReadFolder(sets_folder + set + "/"));
          EXPECT_EQ(sets.back(), Version(name, Before())) << set;
        }
      }
      if (ran_through) {
        EXPECT_EQ(now, Version(name, After()));
      } else if (now != Version(name, Before()) && now != Version(name, After())) {
        // Killed among the renames that put the files in place: the version they replace is
        // whole in the history.
        EXPECT_EQ(sets.size(), 1u) << "a character of two versions with nothing kept";
      }
    }
  }
  EXPECT_TRUE(ran_through) << "the action was killed at every rename tried";
}

TEST_P(SavesOnDisk, AKillWhileTheFilesAreWrittenLeavesEveryCharacterAsItWas) {
  Preset("Exe path", exe);
  LayWorld();
  Tfrm_main& win = Start();
  // One large file of each character, which the file size limit stops part-way: the kernel kills
  // the writer there, as a crash would, after the other files were written.
  const std::string from = GetParam().action == Action::kRestore ? backup_saves : saves;
  for (const std::string& name : characters_) {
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
  const Files replaced = ReadFolder(Replaced());
  for (const std::string& name : characters_) {
    EXPECT_EQ(Only(replaced, name), Version(name, Before())) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(CharacterPanel, SavesOnDisk,
                         ::testing::Values(ActionCase{"BackUp", Action::kBackUp},
                                           ActionCase{"Restore", Action::kRestore},
                                           ActionCase{"AutomaticBackUp", Action::kAutomaticBackUp}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
