// The character panel: backing up and restoring characters' save files, the character and
// backup lists, and the automatic backup before activation with its remembered choices.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/progress.h"
#include "storage/characters.h"
#include "storage/files.h"
#include "storage/history.h"
#include "window/main.h"
#include "window/messages.h"
#include "window/paths.h"

using platform::Dialogs;
using window::CopyFailure;
using window::GameFileFailure;

namespace {

constexpr const char* kAutoSaveSwitch = "ASave";
constexpr int kRestoredSlots = 51;  // slots "0" to "50"
constexpr const char* kNoGameYet =
    "No game executable has been chosen yet, so there is no saves folder to restore to. Choose "
    "the game with \"...\" next to \"Exe-file Path\" first.";
constexpr const char* kHistoryFailure =
    "The save history could not keep the files that this would replace, so nothing of the "
    "character was replaced.";

// The characters of `folder`: the names of its ".d2s" files without that extension. A file
// named just ".d2s" belongs to no character.
std::vector<std::string> Characters(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& entry : storage::Enumerate(folder + "*.d2s")) {
    std::string name = entry.substr(0, entry.size() - 4);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// Replaces the characters' files in the folder of `change` with `versions`, with the wait cursor
// and, when it takes long, a progress window named `what`.
std::vector<storage::CharacterOutcome> Replace(
    const storage::CharacterChange& change, const std::vector<storage::CharacterVersion>& versions,
    const std::string& what) {
  std::vector<storage::CharacterOutcome> outcomes;
  storage::ReplacedFiles replaced;
  {
    platform::CopyFeedback feedback(what);
    outcomes = storage::ReplaceCharacters(
        change, versions,
        [&feedback](std::uint64_t done, std::uint64_t total) { feedback.Progress(done, total); },
        &replaced);
  }
  window::LetGoSoon(std::move(replaced));
  return outcomes;
}

// Says of each file of `outcome` that was not copied "Unable to <verb> <source> to <target>",
// which of the two it could not read or write, and why: all of them when the history could not
// keep what they would replace. `into_game`: the files go into the game's own folder, for which
// the player hears what to do when it refuses them.
void ReportFailures(const storage::CharacterOutcome& outcome, const std::string& verb,
                    bool into_game) {
  for (const storage::FileOutcome& file : outcome.files) {
    const std::string text = "Unable to " + verb + " " + file.source + " to " + file.target;
    if (outcome.not_kept) {
      Dialogs().Message(window::HistoryFailure(text + "\n" + kHistoryFailure, *outcome.not_kept));
    } else if (!file.result.ok()) {
      Dialogs().Message(into_game ? GameFileFailure(text, file.source, file.target, file.result)
                                  : CopyFailure(text, file.source, file.target, file.result));
    }
  }
}

// Restores every file of the character `name` from `backups` into the game's `saves`: the
// game's current files of the character are copied into `history` first (nothing is restored
// when they cannot be), then the backup's files replace them all or none. Says which file it
// restored first when the whole character was restored, or why each file was not.
// `in_game_folder`: the saves folder lies in the game's own folder.
void RestoreCharacter(const std::string& saves, const std::string& backups,
                      const std::string& history, const std::string& name, bool in_game_folder) {
  const std::vector<std::string> entries = storage::CharacterFiles(backups, name);
  if (entries.empty()) {
    Dialogs().Message(backups + " to " + saves);
    return;
  }
  const storage::CharacterOutcome outcome =
      Replace({saves, history, storage::HistoryKeep::kCopy, false, {}}, {{name, backups, entries}},
              name)
          .front();
  if (outcome.whole()) {
    Dialogs().Message(outcome.files.front().source + " to " + outcome.files.front().target);
    return;
  }
  ReportFailures(outcome, "restore", in_game_folder);
}

// Backs up every file of the characters `names` from `saves` into `backups`, keeping what it
// replaces in `history`, as one batch: a character's files are replaced all of them or none;
// files whose backup holds the same bytes already are not copied again. Each file not backed up
// is reported, in the order of the names and their files, with its cause.
void BackUpCharacters(const std::string& saves, const std::string& backups,
                      const std::string& history, const std::vector<std::string>& names) {
  const std::vector<std::string> in_saves = storage::ListFolder(saves);
  const std::vector<std::vector<std::string>> files_of =
      storage::FilesOfCharacters(in_saves, names);
  std::vector<storage::CharacterVersion> versions;
  for (std::size_t c = 0; c < names.size(); ++c) versions.push_back({names[c], saves, files_of[c]});
  const auto outcomes =
      Replace({backups, history, storage::HistoryKeep::kMove, false, {}}, versions,
              names.size() == 1 ? names.front() : std::to_string(names.size()) + " characters");
  for (const storage::CharacterOutcome& outcome : outcomes)
    ReportFailures(outcome, "back up", false);
}

}  // namespace

void Tfrm_main::ProcessSaves(const std::string& name, int mode) {
  // Until a game executable is known ("UNKNOWN") there is no saves folder: nothing is listed or
  // backed up from some folder that merely happens to be called "save". A path with no folder
  // part is a game in the current folder, whose saves are in "save" there.
  const bool game_known = le_exepath.Text() != window::kUnknown;
  const std::string saves = window::SavesFolder(le_exepath.Text());
  const std::string backups = BackupsInUse();
  const std::string history = HistoryInUse();

  if (name != kAddCommand && name != kBackupListCommand) {
    if ((mode == 0 || mode == 1) && StopIfGameRuns()) return;
    if (mode == 0 && game_known) {
      BackUpCharacters(saves, backups, history, {name});
    } else if (mode == 1 && !game_known) {
      Dialogs().Message(kNoGameYet);
    } else if (mode == 1) {
      RestoreCharacter(saves, backups, history, name,
                       window::InGameFolder(saves, le_exepath.Text()));
    }
  }

  if (name == kBackupListCommand) {
    lb_back.Clear();
    lb_back.AddAll(Characters(backups));
  }

  if (name == kAddCommand) {
    // The characters ticked for the automatic backup that the list still shows stay ticked.
    std::vector<std::string> ticked;
    for (int i = 0; i < lb_whereare.Count(); ++i) {
      if (lb_whereare.Checked(i)) ticked.push_back(lb_whereare.Item(i));
    }
    lb_whereare.Clear();
    if (game_known) lb_whereare.AddAll(Characters(saves));
    for (int i = 0; i < lb_whereare.Count() && !ticked.empty(); ++i) {
      if (std::find(ticked.begin(), ticked.end(), lb_whereare.Item(i)) != ticked.end()) {
        lb_whereare.SetChecked(i, true);
      }
    }
  }
}

void Tfrm_main::lb_whereareClick(Sender /*sender*/) {
  SetBackupEnabled(lb_whereare.ItemIndex() >= 0);
}

void Tfrm_main::lb_backClick(Sender /*sender*/) { SetRestoreEnabled(lb_back.ItemIndex() >= 0); }

void Tfrm_main::bt_backupClick(Sender /*sender*/) {
  const int index = lb_whereare.ItemIndex();
  if (index < 0) return;
  ProcessSaves(lb_whereare.Item(index), 0);
  ProcessSaves(kBackupListCommand, 0);
}

void Tfrm_main::bt_restoreClick(Sender /*sender*/) {
  const int index = lb_back.ItemIndex();
  if (index < 0) return;
  ProcessSaves(lb_back.Item(index), 1);
  ProcessSaves(kAddCommand, 0);
}

void Tfrm_main::l_asaveClick(Sender /*sender*/) { cb_asave.SetChecked(!cb_asave.Checked()); }

void Tfrm_main::CharacterPanelStartUp() {
  ProcessSaves(kAddCommand, 0);
  ProcessSaves(kBackupListCommand, 0);
  storage::SettingsStore& store = Reg();
  // Whatever fails in the subkey (a value of the wrong kind), start-up ends with the main key
  // open: every handler after it reads and writes there, never in the subkey.
  const auto reopen_main_key = [&store] {
    store.CloseKey();
    store.OpenKey(window::kMainKey, true);
  };
  try {
    store.OpenKey(window::kAutoKey, true);
    RestoreAutoBackupChoices(store);
  } catch (...) {
    reopen_main_key();
    throw;
  }
  reopen_main_key();
}

void Tfrm_main::RestoreAutoBackupChoices(storage::SettingsStore& store) {
  // Slots are read for the entries of the list only: with no characters there is nothing to
  // read them for.
  for (int slot = 0; slot < kRestoredSlots && lb_whereare.Count() > 0; ++slot) {
    // A missing slot reads as empty text, which names no character.
    const std::string stored = store.ReadString(std::to_string(slot));
    for (int i = 0; i < lb_whereare.Count(); ++i) {
      if (stored == lb_whereare.Item(i)) lb_whereare.SetChecked(i, true);
    }
  }
  if (store.ValueExists(kAutoSaveSwitch)) cb_asave.SetChecked(store.ReadBool(kAutoSaveSwitch));
}

void Tfrm_main::CharacterPanelClose() {
  storage::SettingsStore& store = Reg();
  const storage::SettingsBatch batch(store);  // the subkey is written afresh in one save
  store.CloseKey();
  store.DeleteKey(window::kAutoKey);
  store.OpenKey(window::kAutoKey, true);
  for (int i = 0; i < lb_whereare.Count(); ++i) {
    if (lb_whereare.Checked(i)) store.WriteString(std::to_string(i), lb_whereare.Item(i));
  }
  store.WriteBool(kAutoSaveSwitch, cb_asave.Checked());
}

void Tfrm_main::ActivationPreStep() {
  if (cb_asave.Checked()) {
    // The checked characters are backed up together. A checked name that is a command word runs
    // that command in its turn, as a backup of it would: the ones before it are backed up first.
    const bool game_known = le_exepath.Text() != window::kUnknown;
    const std::string saves = window::SavesFolder(le_exepath.Text());
    const std::string backups = BackupsInUse();
    const std::string history = HistoryInUse();
    std::vector<std::string> names;
    const auto back_up = [&] {
      if (game_known && !names.empty()) BackUpCharacters(saves, backups, history, names);
      names.clear();
    };
    for (int i = 0; i < lb_whereare.Count(); ++i) {
      if (!lb_whereare.Checked(i)) continue;
      std::string name = lb_whereare.Item(i);
      if (name == kAddCommand || name == kBackupListCommand) {
        back_up();
        ProcessSaves(name, 0);
      } else {
        names.push_back(std::move(name));
      }
    }
    back_up();
  }
  ProcessSaves(kBackupListCommand, 0);
}
