// The character panel: backing up and restoring characters' save files, the character and
// backup lists, and the automatic backup before activation with its remembered choices.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/progress.h"
#include "storage/files.h"
#include "storage/history.h"
#include "window/main.h"
#include "window/messages.h"
#include "window/paths.h"

using platform::Dialogs;
using window::GameFileFailure;
using window::WithCause;

namespace {

constexpr const char* kAddCommand = "add";
constexpr const char* kBackupListCommand = "isback";
constexpr const char* kAutoSaveSwitch = "ASave";
constexpr int kRestoredSlots = 51;  // slots "0" to "50"
constexpr const char* kNoGameYet =
    "No game executable has been chosen yet, so there is no saves folder to restore to. Choose "
    "the game with \"...\" next to \"Exe-file Path\" first.";
constexpr std::size_t kNoJob = static_cast<std::size_t>(-1);
constexpr const char* kHistoryFailure =
    "The save history could not keep the files that this would replace, so nothing of the "
    "character was replaced.";

// Lets go of the files a copy replaced once control is back in an event loop: freeing a large
// file's space can take the file system a while, and nobody needs to wait for it.
void LetGoSoon(storage::ReplacedFiles replaced) {
  if (replaced.empty()) return;
  auto held = std::make_shared<storage::ReplacedFiles>(std::move(replaced));
  platform::RunSoon([held] { held->Release(); });
}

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

// Restores every file of the character `name` from `backups` into the game's `saves`, as one
// batch: the game's current files of the character are copied into `history` first (nothing is
// restored when they cannot be), then the backup's files replace them all or none. Says which
// files it restored, or why each file was not.
void RestoreCharacter(const std::string& saves, const std::string& backups,
                      const std::string& history, const std::string& name) {
  const std::vector<std::string> entries = storage::CharacterFiles(backups, name);
  const std::vector<std::string> in_game = storage::CharacterFiles(saves, name);
  const std::vector<std::string> targets = storage::TargetNames(in_game, entries);
  const std::vector<storage::Replacing> replacing =
      storage::ReplacedBy(in_game, backups, entries, targets);
  const bool kept =
      storage::KeepInHistory(history, name, saves, replacing, storage::HistoryKeep::kCopy);
  std::vector<storage::CopyJob> jobs;
  std::vector<std::size_t> job_of(entries.size(), kNoJob);
  for (std::size_t i = 0; kept && i < entries.size(); ++i) {
    if (storage::FilesEqual(backups + entries[i], saves + targets[i])) continue;
    job_of[i] = jobs.size();
    jobs.push_back({backups + entries[i], saves + targets[i],
                    storage::FileExists(backups + entries[i]) ? 0 : storage::CopyJob::kAlone});
  }
  std::vector<storage::CopyResult> copied;
  storage::ReplacedFiles replaced;
  {
    platform::CopyFeedback feedback(name);
    copied = storage::CopyFiles(
        jobs,
        [&feedback](std::uint64_t done, std::uint64_t total) { feedback.Progress(done, total); },
        &replaced);
  }
  LetGoSoon(std::move(replaced));
  const auto restored = [&](std::size_t i) {
    return kept && (job_of[i] == kNoJob || copied[job_of[i]].ok());
  };
  const auto report_failure = [&](std::size_t i) {
    const std::string text =
        "Unable to restore " + backups + entries[i] + " to " + saves + targets[i];
    Dialogs().Message(kept ? GameFileFailure(text, copied[job_of[i]])
                           : text + "\n" + kHistoryFailure);
  };
  if (entries.empty()) {
    Dialogs().Message(backups + " to " + saves);
  } else if (restored(0)) {
    Dialogs().Message(backups + entries[0] + " to " + saves + targets[0]);
  } else {
    report_failure(0);
  }
  for (std::size_t i = 1; i < entries.size(); ++i) {
    if (!restored(i)) report_failure(i);
  }
}

// Backs up every file of the characters `names` from `saves` into `backups`, keeping what it
// replaces in `history`: one look at each folder, one batch of history sets and one batch of
// copies, with the wait cursor and, when it takes long, a progress window. A character's files
// are replaced all of them or none; files whose backup holds the same bytes already are not
// copied again. Each file not backed up is reported, in the order of the names and their files,
// with its cause.
void BackUpCharacters(const std::string& saves, const std::string& backups,
                      const std::string& history, const std::vector<std::string>& names) {
  const std::vector<std::string> in_saves = storage::ListFolder(saves);
  const std::vector<std::string> in_backups = storage::ListFolder(backups);
  struct File {
    std::string character;
    std::string source;
    std::string target;
    bool unchanged;  // the backup holds the same bytes already
  };
  std::vector<File> files;
  storage::HistoryBatch kept_sets;
  std::vector<bool> history_failed;  // per character, in the order of `names`
  for (const std::string& name : names) {
    const std::vector<std::string> entries = storage::CharacterFiles(in_saves, name);
    const std::vector<std::string> targets =
        storage::TargetNames(storage::CharacterFiles(in_backups, name), entries);
    std::vector<storage::Replacing> replacing;
    bool changed = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const bool same = storage::FilesEqual(saves + entries[i], backups + targets[i]);
      changed = changed || !same;
      files.push_back({name, saves + entries[i], backups + targets[i], same});
      replacing.push_back({targets[i], saves + entries[i], same});
    }
    // The older backups that these copies replace move into the history first; nothing is
    // backed up over them when they cannot. A character whose backup is as it is loses nothing.
    history_failed.push_back(changed &&
                             !storage::KeepInHistory(history, name, backups, replacing,
                                                     storage::HistoryKeep::kMove, kept_sets));
  }
  // The new sets are on disk before any file kept in them is replaced.
  kept_sets.Flush();
  const auto index_of = [&names](const std::string& character) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), character) -
                                    names.begin());
  };
  const auto kept = [&](const std::string& character) {
    return !history_failed[index_of(character)] && kept_sets.Kept(character);
  };

  std::vector<storage::CopyJob> jobs;
  std::vector<std::size_t> job_of(files.size(), kNoJob);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const File& file = files[i];
    if (!kept(file.character) || file.unchanged) continue;
    // What is no file (a folder, a pipe) is never copied, and holds back nothing of the rest.
    job_of[i] = jobs.size();
    jobs.push_back(
        {file.source, file.target,
         storage::FileExists(file.source) ? index_of(file.character) : storage::CopyJob::kAlone});
  }
  std::vector<storage::CopyResult> copied;
  storage::ReplacedFiles replaced;
  {
    platform::CopyFeedback feedback(
        names.size() == 1 ? names.front() : std::to_string(names.size()) + " characters");
    copied = storage::CopyFiles(
        jobs,
        [&feedback](std::uint64_t done, std::uint64_t total) { feedback.Progress(done, total); },
        &replaced);
  }
  // The oldest sets go once the copies are made, and the replaced files when nothing waits.
  kept_sets.Finish();
  LetGoSoon(std::move(replaced));
  for (std::size_t i = 0; i < files.size(); ++i) {
    const File& file = files[i];
    const std::string text = "Unable to back up " + file.source + " to " + file.target;
    if (!kept(file.character)) {
      Dialogs().Message(text + "\n" + kHistoryFailure);
    } else if (job_of[i] != kNoJob && !copied[job_of[i]].ok()) {
      Dialogs().Message(WithCause(text, copied[job_of[i]]));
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
      BackUpCharacters(saves, backups, history, {name});
    } else if (mode == 1 && !game_known) {
      Dialogs().Message(kNoGameYet);
    } else if (mode == 1) {
      RestoreCharacter(saves, backups, history, name);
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
