// Sets of characters: a mod may keep characters of its own, which are in the game while it is
// active and wait in the backup tree otherwise; the other mods share the remaining characters.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/menu.h"
#include "platform/progress.h"
#include "storage/character_sets.h"
#include "storage/files.h"
#include "storage/history.h"
#include "storage/text.h"
#include "window/main.h"
#include "window/messages.h"
#include "window/paths.h"

using platform::Dialogs;

namespace {

constexpr const char* kOwnPrefix = "Own:";
constexpr const char* kInGame = "In game";
constexpr const char* kTicked = "Ticked";
constexpr const char* kInGameNote = "In game=";

std::string TickedValue(const std::string& set) {
  return set.empty() ? std::string(kTicked) : std::string(kTicked) + ":" + set;
}

bool SameSet(const std::string& a, const std::string& b) { return storage::EqualsNoCase(a, b); }

// "the shared characters", "Hell's own characters": as the messages name a set.
std::string SetText(const std::string& set) {
  return set.empty() ? "the shared characters" : set + "'s own characters";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

namespace window {

std::string ModSetFolder(const std::string& program_folder, const std::string& title) {
  // One mod, one folder, whatever the letter case its title is written in; named as a
  // character's folder of the history is, so that every title is a folder name.
  return storage::CharacterHistoryFolder(
      program_folder + "backup" + storage::kPathSeparator + "mods" + storage::kPathSeparator,
      title);
}

std::string WaitingFolder(const std::string& program_folder, const std::string& set) {
  if (set.empty()) {
    return program_folder + "backup" + storage::kPathSeparator + "characters" +
           storage::kPathSeparator;
  }
  return ModSetFolder(program_folder, set) + "characters" + storage::kPathSeparator;
}

std::string SetBackupsFolder(const std::string& program_folder, const std::string& set) {
  if (set.empty()) return BackupSavesFolder(program_folder);
  return ModSetFolder(program_folder, set) + "save" + storage::kPathSeparator;
}

std::string SetHistoryFolder(const std::string& program_folder, const std::string& set) {
  if (set.empty()) return HistoryFolder(program_folder);
  return ModSetFolder(program_folder, set) + "history" + storage::kPathSeparator;
}

}  // namespace window

template <typename Work>
auto Tfrm_main::InSetsKey(bool create, Work work) {
  storage::SettingsStore& store = Reg();
  struct MainKeyAgain {
    storage::SettingsStore& store;
    ~MainKeyAgain() {
      store.CloseKey();
      store.OpenKey(window::kMainKey, true);
    }
  } again{store};
  store.CloseKey();
  const bool open = store.OpenKey(window::kSetsKey, create);
  return work(store, open);
}

bool Tfrm_main::OwnCharacters(const std::string& title) {
  return InSetsKey(false, [&title](storage::SettingsStore& store, bool open) {
    return open && store.ReadBool(kOwnPrefix + title);
  });
}

void Tfrm_main::SetOwnCharacters(const std::string& title, bool own) {
  InSetsKey(true, [&](storage::SettingsStore& store, bool /*open*/) {
    if (own) {
      store.WriteBool(kOwnPrefix + title, true);
    } else {
      store.DeleteValue(kOwnPrefix + title);
    }
    return 0;
  });
}

std::string Tfrm_main::SetOfMod(const std::string& title) {
  return OwnCharacters(title) ? title : std::string();
}

std::string Tfrm_main::BackupsInUse() const {
  return window::SetBackupsFolder(program_folder_, in_game_);
}

std::string Tfrm_main::HistoryInUse() const {
  return window::SetHistoryFolder(program_folder_, in_game_);
}

void Tfrm_main::UseSet(const std::string& set) {
  in_game_ = set;
  // A mod's own backups get their folders as the shared ones get theirs at start-up.
  if (!set.empty()) storage::CreateFolders(BackupsInUse());
}

void Tfrm_main::CompleteInterruptedSwitches() {
  const std::string records = window::BackupFolder(program_folder_) + storage::kPathSeparator;
  const std::vector<std::string> notes = storage::CompleteSwitches(records);
  InSetsKey(!notes.empty(), [&](storage::SettingsStore& store, bool open) {
    // A switch records the set it brought in: the last one found was made last.
    for (const std::string& note : notes) {
      if (note.rfind(kInGameNote, 0) == 0) store.WriteString(kInGame, note.substr(8));
    }
    UseSet(open ? store.ReadString(kInGame) : std::string());
    return 0;
  });
}

bool Tfrm_main::StopIfSwitchPending() {
  const std::string records = window::BackupFolder(program_folder_) + storage::kPathSeparator;
  if (!storage::SwitchPending(records)) return false;
  // Its prepared files wait in the saves folder: nothing else may be copied there before it is
  // complete.
  const std::string before = in_game_;
  CompleteInterruptedSwitches();
  if (storage::SwitchPending(records)) {
    Dialogs().Message(
        "A switch of characters that was cut short could not be completed yet: "
        "close any program that holds a file of the game's saves folder or of " +
        records + ", then try again. Nothing was copied.");
  } else {
    Dialogs().Message(
        "A switch of characters that was cut short is complete now. Nothing else was copied; "
        "try again.");
    // The active mod's characters come (back) into the game, as at a start.
    MatchCharactersToActiveMod();
    if (!SameSet(before, in_game_)) {
      ProcessSaves(kAddCommand, 0);
      ProcessSaves(kBackupListCommand, 0);
    }
  }
  return true;
}

void Tfrm_main::MatchCharactersToActiveMod() {
  // A kill between the switch of the characters and the copy of the archive leaves the set of
  // the mod that was to be activated in the game: the active mod's set comes back.
  const std::string last = Reg().ReadString(window::kLastPatch);
  if (last.empty() || le_exepath.Text() == window::kUnknown) return;
  const std::string wanted = SetOfMod(last);
  if (SameSet(wanted, in_game_)) return;
  if (StopIfGameRuns()) return;
  SwitchCharactersTo(wanted);
}

bool Tfrm_main::SwitchCharactersTo(const std::string& set) {
  if (SameSet(set, in_game_)) return true;
  const std::string old = in_game_;
  const std::string records = window::BackupFolder(program_folder_) + storage::kPathSeparator;
  const std::string text = "Unable to bring " + SetText(set) + " into the game";
  // While no game is chosen there is no saves folder to switch: the next start, with the game
  // known, brings the active mod's characters in.
  if (le_exepath.Text() == window::kUnknown) return true;
  const std::string saves = window::SavesFolder(le_exepath.Text());

  // The ticks of the set that goes out wait with it.
  std::string ticked;
  for (int i = 0; i < lb_whereare.Count(); ++i) {
    if (lb_whereare.Checked(i)) ticked += lb_whereare.Item(i) + "\n";
  }
  {
    storage::SwitchOutcome outcome;
    {
      platform::CopyFeedback feedback("characters");
      outcome = storage::SwitchCharacters({saves, window::WaitingFolder(program_folder_, old),
                                           window::WaitingFolder(program_folder_, set), records,
                                           kInGameNote + set});
    }
    if (outcome.state == storage::SwitchOutcome::State::kUnfinished) {
      Dialogs().Message(window::WithCause(
          text + "\nIt could not move " + outcome.path +
              ". The switch is completed the next time Tandrivel starts, or the next time it "
              "switches characters; until then nothing else is copied into the game.",
          outcome.cause));
      return false;
    }
    if (outcome.occupied) {
      Dialogs().Message(text + "\n" + outcome.path + " is in the way of " + SetText(old) +
                        ", which wait in that folder while another set is in the game: move it "
                        "elsewhere first. Nothing was moved.");
      return false;
    }
    if (!outcome.ok()) {
      Dialogs().Message(window::WithCause(
          text + "\nIt could not move " + outcome.path + ". Nothing was moved.", outcome.cause));
      return false;
    }
  }
  InSetsKey(true, [&](storage::SettingsStore& store, bool /*open*/) {
    const storage::SettingsBatch batch(store);
    store.WriteString(kInGame, set);
    if (ticked.empty()) {
      store.DeleteValue(TickedValue(old));
    } else {
      store.WriteString(TickedValue(old), ticked);
    }
    const std::vector<std::string> back = Lines(store.ReadString(TickedValue(set)));
    store.DeleteValue(TickedValue(set));
    ticked.clear();
    for (const std::string& name : back) ticked += name + "\n";
    return 0;
  });
  UseSet(set);
  // The record of the switch goes once the settings name the set in the game.
  storage::CompleteSwitches(records);

  for (int i = 0; i < lb_whereare.Count(); ++i) lb_whereare.SetChecked(i, false);
  ProcessSaves(kAddCommand, 0);
  const std::vector<std::string> back = Lines(ticked);
  for (int i = 0; i < lb_whereare.Count(); ++i) {
    if (std::find(back.begin(), back.end(), lb_whereare.Item(i)) != back.end()) {
      lb_whereare.SetChecked(i, true);
    }
  }
  ProcessSaves(kBackupListCommand, 0);
  SetBackupEnabled(false);
  SetRestoreEnabled(false);
  return true;
}

void Tfrm_main::lb_modContextMenu(Sender /*sender*/) {
  const int index = lb_mod.ContextMenuRow();
  if (index < 0 || index >= lb_mod.Count()) return;
  const std::string title = lb_mod.Item(index);
  const bool own = OwnCharacters(title);
  const int chosen =
      platform::Menus().Popup(lb_mod, lb_mod.ContextMenuPoint(), title,
                              {platform::MenuItem::Check(window::kOwnCharacters, own)});
  if (chosen != 0) return;

  const bool active = SameSet(Reg().ReadString(window::kLastPatch), title);
  if (!active) {
    // Its characters come into the game when it is activated.
    SetOwnCharacters(title, !own);
    return;
  }
  if (StopIfGameRuns()) return;
  if (own) {
    // From now on the mod uses the shared characters; its own wait in its folder.
    SetOwnCharacters(title, false);
    if (!SwitchCharactersTo({})) SetOwnCharacters(title, true);
    return;
  }
  const std::string waiting = window::WaitingFolder(program_folder_, title);
  const bool has_own = !storage::ListFolder(waiting).empty();
  SetOwnCharacters(title, true);
  if (!has_own && SameSet(in_game_, {}) &&
      Dialogs().AskYesNo("Should the characters now in the game become " + title +
                             "'s own characters?\nWith No, " + title +
                             " starts with no characters of its own, and the characters now in "
                             "the game wait in " +
                             window::WaitingFolder(program_folder_, {}) +
                             " for the mods that share them.",
                         window::kOwnCharacters)) {
    // The characters stay where they are; they are the mod's own from now on.
    InSetsKey(true, [&title](storage::SettingsStore& store, bool /*open*/) {
      store.WriteString(kInGame, title);
      return 0;
    });
    UseSet(title);
    ProcessSaves(kBackupListCommand, 0);
    SetRestoreEnabled(false);
    return;
  }
  if (!SwitchCharactersTo(title)) SetOwnCharacters(title, false);
}
