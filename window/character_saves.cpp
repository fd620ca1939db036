// The character panel: backing up and restoring characters' save files, the character and
// backup lists, and the automatic backup before activation with its remembered choices.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/progress.h"
#include "storage/files.h"
#include "storage/history.h"
#include "window/main.h"
#include "window/paths.h"

using platform::Dialogs;

namespace {

constexpr const char* kAddCommand = "add";
constexpr const char* kBackupListCommand = "isback";
constexpr const char* kAutoSaveSwitch = "ASave";
constexpr int kRestoredSlots = 51;  // slots "0" to "50"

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

// The name a copy of `entry` takes among the character's files already in the target folder:
// the one there under another letter case, so that the game never finds two versions of it.
std::string TargetName(const std::vector<std::string>& present, const std::string& entry) {
  for (const std::string& name : present) {
    if (storage::SameFileName(name, entry)) return name;
  }
  return entry;
}

// Backs up every file of the characters `names` from `saves` into `backups` as a backup of each
// one does, keeping what it replaces in `history`, but with one look at each folder, the sets of
// the history flushed together and one batch of copies, with the wait cursor and, when it takes
// long, a progress window. Each failed copy is reported, in the order of the names and their
// files.
void BackUpCharacters(const std::string& saves, const std::string& backups,
                      const std::string& history, const std::vector<std::string>& names) {
  const std::vector<std::string> in_saves = storage::ListFolder(saves);
  const std::vector<std::string> in_backups = storage::ListFolder(backups);
  std::vector<storage::CopyJob> jobs;
  std::vector<bool> may_copy;
  storage::HistoryBatch kept_sets;
  for (const std::string& name : names) {
    const std::vector<std::string> backed_up = storage::CharacterFiles(in_backups, name);
    const std::vector<std::string> entries = storage::CharacterFiles(in_saves, name);
    std::vector<std::string> targets;
    for (const std::string& entry : entries) targets.push_back(TargetName(backed_up, entry));
    // The older backups that these copies replace move into the history first; nothing is
    // backed up over them when they cannot.
    const bool kept = storage::KeepInHistory(history, name, backups, targets, saves,
                                             storage::HistoryKeep::kMove, kept_sets);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      jobs.push_back({saves + entries[i], backups + targets[i]});
      may_copy.push_back(kept);
    }
  }
  std::vector<storage::CopyJob> to_copy;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (may_copy[i]) to_copy.push_back(jobs[i]);
  }
  std::vector<bool> copied;
  {
    platform::CopyFeedback feedback(
        names.size() == 1 ? names.front() : std::to_string(names.size()) + " characters");
    // The new sets go on disk with the copies' data, before any file kept in them is replaced.
    copied = storage::CopyFiles(
        to_copy,
        [&feedback](std::uint64_t done, std::uint64_t total) { feedback.Progress(done, total); },
        kept_sets.TakeFoldersToFlush());
  }
  // The oldest sets go once the copies are made: their removal keeps nobody waiting for them.
  kept_sets.Finish();
  for (std::size_t i = 0, k = 0; i < jobs.size(); ++i) {
    if (!may_copy[i] || !copied[k++]) {
      Dialogs().Message("Unable to back up " + jobs[i].source + " to " + jobs[i].target);
    }
  }
}

}  // namespace

void Tfrm_main::ProcessSaves(const std::string& name, int mode) {
  // Until a game executable is known ("UNKNOWN") there is no saves folder: nothing is listed or
  // backed up from some folder that merely happens to be called "save". A path with no folder
  // part is a game in the current folder, whose saves are in "save" there.
  const bool game_known = le_exepath.Text() != window::kUnknown;
  const std::string saves = window::SavesFolder(le_exepath.Text());
  const std::string backups = window::BackupSavesFolder(program_folder_);
  const std::string history = window::HistoryFolder(program_folder_);

  if (name != kAddCommand && name != kBackupListCommand) {
    if ((mode == 0 || mode == 1) && StopIfGameRuns()) return;
    if (mode == 0 && game_known) {
      const std::vector<std::string> backed_up = storage::CharacterFiles(backups, name);
      const std::vector<std::string> entries = storage::CharacterFiles(saves, name);
      std::vector<std::string> targets;
      for (const std::string& entry : entries) targets.push_back(TargetName(backed_up, entry));
      // The older backups that these copies replace move into the history first; nothing is
      // backed up over them when they cannot.
      const bool kept = storage::KeepInHistory(history, name, backups, targets, saves,
                                               storage::HistoryKeep::kMove);
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string target = backups + targets[i];
        if (!kept || !CopyWithFeedback(saves + entries[i], target)) {
          Dialogs().Message("Unable to back up " + saves + entries[i] + " to " + target);
        }
      }
    } else if (mode == 1) {
      const std::vector<std::string> entries = storage::CharacterFiles(backups, name);
      const std::vector<std::string> in_game =
          game_known ? storage::CharacterFiles(saves, name) : std::vector<std::string>();
      const auto target = [&](const std::string& entry) {
        return saves + TargetName(in_game, entry);
      };
      // The game's current files of the character are copied into the history first; the
      // restore does not run when they cannot be.
      const bool kept = game_known && storage::KeepInHistory(history, name, saves, in_game, backups,
                                                             storage::HistoryKeep::kCopy);
      const auto restore = [&](const std::string& entry) {
        return kept && CopyWithFeedback(backups + entry, target(entry));
      };
      const auto report_failure = [&](const std::string& entry) {
        Dialogs().Message("Unable to restore " + backups + entry + " to " + target(entry));
      };
      const std::string first = entries.empty() ? std::string() : entries.front();
      if (entries.empty() || restore(first)) {
        Dialogs().Message(backups + first + " to " + (entries.empty() ? saves : target(first)));
      } else {
        report_failure(first);
      }
      for (std::size_t i = 1; i < entries.size(); ++i) {
        if (!restore(entries[i])) report_failure(entries[i]);
      }
    }
  }

  if (name == kBackupListCommand) {
    lb_back.Clear();
    lb_back.AddAll(Characters(backups));
  }

  if (name == kAddCommand) {
    lb_whereare.Clear();
    if (game_known) lb_whereare.AddAll(Characters(saves));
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
    const std::string backups = window::BackupSavesFolder(program_folder_);
    const std::string history = window::HistoryFolder(program_folder_);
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
