// The mod catalogue: the list refresh, adding, showing, forgetting and deleting mods, and
// activation with the reserve copy of the original patch.
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "storage/files.h"
#include "storage/text.h"
#include "window/main.h"
#include "window/messages.h"
#include "window/paths.h"

using platform::Dialogs;

namespace {

// The title of a mod of the catalogue whose file holds the same bytes as the file at `path`;
// nothing when none does. The game's path and the last patch are no mods, nor is the original,
// nor a value that is no text.
std::optional<std::string> ModOfTheSameBytes(storage::SettingsStore& store,
                                             const std::string& path) {
  const storage::SettingsSnapshot snapshot(store);  // the settings looked at once
  std::vector<std::string> names;
  store.GetValueNames(names);
  for (const std::string& name : names) {
    if (storage::EqualsNoCase(name, window::kExePath) ||
        storage::EqualsNoCase(name, window::kLastPatch) ||
        storage::EqualsNoCase(name, window::kOriginalPatch)) {
      continue;
    }
    std::string text;
    try {
      text = store.ReadString(name);
    } catch (const storage::StoreError&) {
      continue;
    }
    if (storage::FilesEqual(path, text)) return name;
  }
  return std::nullopt;
}

}  // namespace

void Tfrm_main::RefreshModList() {
  storage::SettingsStore& store = Reg();
  // The settings are looked at once for the whole refresh, not once for every entry.
  const storage::SettingsSnapshot snapshot(store);
  lb_mod.Clear();
  // Once the game is known, its path and the last patch stand beside the mods and are not
  // listed.
  std::vector<std::string> titles;
  store.GetValueNames(titles);
  const bool game_known = std::any_of(titles.begin(), titles.end(), [](const std::string& title) {
    return storage::EqualsNoCase(title, window::kExePath);
  });
  if (game_known) {
    std::erase_if(titles, [](const std::string& title) {
      return storage::EqualsNoCase(title, window::kExePath) ||
             storage::EqualsNoCase(title, window::kLastPatch);
    });
  }
  lb_mod.AddAll(std::move(titles));
  if (game_known) SetModActionsEnabled(false);

  // Every entry's file is looked at once, before any is reported. A value that is no text is
  // read again where it stands in the list, which reports it.
  std::vector<std::optional<bool>> found;
  found.reserve(lb_mod.Items().size());
  for (const std::string& title : lb_mod.Items()) {
    try {
      found.emplace_back(storage::FileExists(store.ReadString(title)));
    } catch (const storage::StoreError&) {
      found.emplace_back();
    }
  }
  // The missing ones are reported in list order; a removed entry's successor moves into its place.
  int i = 0;
  for (const std::optional<bool>& here : found) {
    if (here.value_or(false) || (!here && storage::FileExists(store.ReadString(lb_mod.Item(i))))) {
      ++i;
      continue;
    }
    const std::string title = lb_mod.Item(i);
    Dialogs().Message("File of " + title + " mod was not found.\r\nPlease restart program.");
    store.DeleteValue(title);
    lb_mod.Delete(i);
    platform::Application::Instance().Terminate();
  }

  if (store.ValueExists(window::kExePath)) le_exepath.SetText(store.ReadString(window::kExePath));
  if (store.ValueExists(window::kLastPatch)) {
    le_active.SetText(store.ReadString(window::kLastPatch));
  }
}

void Tfrm_main::bt_browseClick(Sender /*sender*/) {
  if (!le_modpath.Text().empty()) OpenDialog.SetInitialDir(le_modpath.Text());
  OpenDialog.Execute();
  if (!OpenDialog.FileName().empty()) le_modpath.SetText(OpenDialog.FileName());
}

void Tfrm_main::bt_addtolistClick(Sender /*sender*/) {
  const std::string path = le_modpath.Text();
  const std::string title = le_modname.Text();
  if (!storage::Trim(path).empty() && !storage::Trim(title).empty()) {
    Reg().WriteString(title, path);
  }
  RefreshModList();
}

void Tfrm_main::lb_modClick(Sender /*sender*/) {
  const int index = lb_mod.ItemIndex();
  if (index < 0) {
    SetModActionsEnabled(false);
    return;
  }
  const std::string title = lb_mod.Item(index);
  le_modpath.SetText(Reg().ReadString(title));
  le_modname.SetText(title);
  SetModActionsEnabled(true);
}

void Tfrm_main::bt_removeClick(Sender /*sender*/) {
  const int index = lb_mod.ItemIndex();
  if (index < 0) return;
  Reg().DeleteValue(lb_mod.Item(index));
  RefreshModList();
}

void Tfrm_main::bt_remphClick(Sender sender) {
  if (!Dialogs().AskYesNo("Are you sure to delete specified mod file?", "Delete patch file")) {
    return;
  }
  try {
    if (const storage::CopyResult deleted = storage::DeleteFileTold(le_modpath.Text());
        !deleted.ok()) {
      Dialogs().Message(window::WithCause(
          "Unable to delete file\nIt could not delete " + le_modpath.Text() + ".", deleted));
      return;
    }
    bt_removeClick(sender);
    // Only an empty folder goes; a folder that still holds anything stays.
    storage::RemoveFolder(storage::FolderPart(le_modpath.Text()));
  } catch (const std::exception&) {
    Dialogs().Message("Unable to delete file");
  }
}

void Tfrm_main::bt_activateClick(Sender sender) {
  if (StopIfGameRuns()) return;
  ActivationPreStep();
  const int index = lb_mod.ItemIndex();
  if (index < 0) return;
  sel_title = lb_mod.Item(index);
  storage::SettingsStore& store = Reg();
  const std::string mod_path = store.ReadString(sel_title);

  const bool reserve_copy_present = [&store] {
    if (!store.ValueExists(window::kOriginalPatch)) return false;
    const std::string reserve = store.ReadString(window::kOriginalPatch);
    return !reserve.empty() && storage::FileExists(reserve);
  }();

  if (reserve_copy_present) {
    if (!storage::FileExists(mod_path)) {
      Dialogs().Message("There is no mod file at the specified directory");
      return;
    }
    // The mod's characters come into the game with its archive, or neither does.
    const std::string characters_before = CharactersInGame();
    const std::string characters = SetOfMod(sel_title);
    if (!SwitchCharactersTo(characters)) return;
    storage::CopyResult copied{storage::FileError::kOther, 0};
    storage::ReplacedFiles replaced;
    std::string game_folder;
    std::string target;
    try {
      game_folder = storage::FolderPart(store.ReadString(window::kExePath));
      target = game_folder + window::kPatchArchive;
      // The copy's record names the mod, so that a kill before it is recorded below still
      // leaves it recorded at the next start.
      copied = CopyWithFeedback(mod_path, target, &replaced, window::ActivationNote(sel_title));
    } catch (const std::exception&) {
      copied = {storage::FileError::kOther, 0};
      target.clear();
    }
    if (!copied.ok()) {
      Dialogs().Message(
          window::GameFileFailure("Error while mod activation", mod_path, target, copied));
      SwitchCharactersTo(characters_before);
      return;
    }
    // Recorded the moment the archive is in place, then the copy's record goes; the archive it
    // replaced is let go after that on a thread of its own, while the message is painted and
    // read (freeing a large file can take the file system a while).
    store.WriteString(window::kLastPatch, sel_title);
    storage::CompleteSteps(game_folder);
    window::LetGoSoon(std::move(replaced));
    Dialogs().Message(sel_title + " mod has been successfully activated");
    le_active.SetText(store.ReadString(window::kLastPatch));
    return;
  }

  // Once the reserve copy is named, the list shows it again and the activation starts over.
  const auto activate_again = [this, sender] {
    RefreshModList();
    const int again = lb_mod.IndexOf(sel_title);
    if (again < 0) return;
    lb_mod.SetItemIndex(again);
    lb_modClick(sender);
    bt_activateClick(sender);
  };
  const std::string reserve_copy = window::ReserveCopyPath(program_folder_);
  // A reserve copy on disk that the settings do not name (its entry forgotten, the settings
  // lost) may be the only original the player has: it is offered first (unless it is a mod,
  // taken for the original once), and when the player shows another one, it is kept beside,
  // never overwritten.
  if (storage::FileExists(reserve_copy) && !ModOfTheSameBytes(store, reserve_copy) &&
      Dialogs().AskYesNo("A reserve copy of the original patch is already kept in\n" +
                             reserve_copy +
                             "\nUse it as Original Diablo patch? With No, you show the original "
                             "patch again, and this copy is kept beside the new one under a "
                             "numbered name.",
                         "Reserve copy", platform::YesNoDefault::kYes)) {
    store.WriteString(window::kOriginalPatch, reserve_copy);
    activate_again();
    return;
  }
  Dialogs().Message("Show me original patch path (for reserve copy).");
  const std::string original = AskForOriginalPatch();
  // None was shown: the program is closing.
  if (original.empty()) return;
  // A mod of the catalogue taken for the original would stand in for it from then on.
  if (const std::optional<std::string> mod = ModOfTheSameBytes(store, original)) {
    Dialogs().Message("The chosen file holds the same bytes as " + *mod +
                      " mod: it is no original patch. Nothing was copied.");
    return;
  }
  std::string kept;
  if (storage::FileExists(reserve_copy)) {
    kept = storage::KeepNumberedCopy(reserve_copy);
    if (kept.empty()) {
      Dialogs().Message("Error while reserve copy process\nIt could not keep " + reserve_copy +
                        " under a numbered name.");
      return;
    }
  }
  if (const storage::CopyResult copied = CopyWithFeedback(original, reserve_copy); !copied.ok()) {
    // The older copy is still in its place: the one kept beside it is not needed.
    if (!kept.empty()) storage::DeleteFile(kept);
    Dialogs().Message(
        window::CopyFailure("Error while reserve copy process", original, reserve_copy, copied));
    return;
  }
  store.WriteString(window::kOriginalPatch, reserve_copy);
  store.WriteString(window::kLastPatch, window::kOriginalPatch);
  activate_again();
}

std::string Tfrm_main::AskForOriginalPatch() {
  // The mod dialog's own object remembers the mod picked last with "...": started from it, one
  // key would hand that mod in as the original. This one starts empty, in the game's folder.
  platform::FileOpenDialog dialog(OpenDialog.Title(), OpenDialog.Filter());
  const std::string game_folder = storage::FolderPart(Reg().ReadString(window::kExePath));
  if (!game_folder.empty()) dialog.SetInitialDir(game_folder);
  while (!dialog.Execute() && !platform::ClosePending()) {
  }
  return dialog.FileName();
}
