#pragma once

#include <memory>
#include <string>

#include "platform/controls.h"
#include "platform/dialogs.h"
#include "storage/files.h"
#include "storage/settings_store.h"

// The main window: every control of the program, and all of its logic in the event handlers.
// Handlers are grouped by what they serve: lifecycle.cpp (start-up, close, Exit, logo),
// mod_catalogue.cpp (the mod list and activation), character_saves.cpp (the character panel)
// and launcher.cpp (the game executable and its start).
class Tfrm_main : public platform::Form {
 public:
  using Sender = platform::Control*;

  // Builds the window and runs FormCreate. The backups go below `program_folder` (which ends
  // with the path separator): the executable's own folder unless a test says otherwise.
  explicit Tfrm_main(std::string program_folder);
  Tfrm_main();
  ~Tfrm_main() override;

  // Controls, in creation order.
  platform::Picture bg;
  platform::Plate bt_exit;
  platform::PlateLabel l_exit;
  platform::Label Label2;
  platform::Bevel Bevel1;
  platform::Plate bt_addtolist;
  platform::PlateLabel l_addtolist;
  platform::Plate bt_activate;
  platform::PlateLabel l_activate;
  platform::Picture btlogo;
  platform::Label Label4;
  platform::Panel Panel;
  platform::Bevel Bevel2;
  platform::Plate bt_remph;
  platform::PlateLabel l_remph;
  platform::Bevel Bevel3;
  platform::Plate bt_remove;
  platform::PlateLabel l_remove;
  platform::LabelledEdit le_active;
  platform::ListBox lb_mod;
  platform::LabelledEdit le_modpath;
  platform::PushButton bt_browse;
  platform::LabelledEdit le_modname;
  platform::Panel Panel_run;
  platform::Plate bt_rungame;
  platform::PlateLabel l_rungame;
  platform::LabelledEdit le_exepath;
  platform::PushButton bt_exebrowse;
  platform::Panel Panel_back;
  platform::Plate bt_restore;
  platform::PlateLabel l_restore;
  platform::Plate bt_backup;
  platform::PlateLabel l_backup;
  platform::Label l_asave;
  platform::ListBox lb_back;
  platform::CheckListBox lb_whereare;
  platform::CheckBox cb_asave;

  platform::FileOpenDialog OpenDialog;
  platform::FileOpenDialog OpenExeDialog;

  // Lifecycle.
  void FormCreate(Sender sender);
  void FormClose(Sender sender);
  void bt_exitClick(Sender sender);
  void btlogoClick(Sender sender);

  // Mod catalogue.
  void lb_modClick(Sender sender);
  void bt_browseClick(Sender sender);
  void bt_addtolistClick(Sender sender);
  void bt_removeClick(Sender sender);
  void bt_remphClick(Sender sender);
  void bt_activateClick(Sender sender);
  // The mod list's context menu: whether the selected mod keeps characters of its own
  // (character_sets.cpp).
  void lb_modContextMenu(Sender sender);

  // Character saves.
  void lb_whereareClick(Sender sender);
  void lb_backClick(Sender sender);
  void bt_backupClick(Sender sender);
  void bt_restoreClick(Sender sender);
  void l_asaveClick(Sender sender);
  // Earlier versions of a backed-up character (character_history.cpp).
  void lb_backContextMenu(Sender sender);

  // Launcher.
  void bt_exebrowseClick(Sender sender);
  void bt_rungameClick(Sender sender);
  void le_exepathMouseMove(Sender sender, int shift, int x, int y);

 private:
  friend struct WindowTestAccess;

  void BuildControls();
  void SetModActionsEnabled(bool enabled);
  void SetBackupEnabled(bool enabled);
  void SetRestoreEnabled(bool enabled);
  // The store; a failure when start-up could not open it.
  storage::SettingsStore& Reg();

  void RefreshModList();
  // Completes the copies that a kill cut short (start-up).
  void CompleteInterruptedSteps();
  // The names ProcessSaves takes in place of a character's: fill the character list again, and
  // the backup list.
  static constexpr const char* kAddCommand = "add";
  static constexpr const char* kBackupListCommand = "isback";
  void ProcessSaves(const std::string& name, int mode);
  void CharacterPanelStartUp();
  void RestoreAutoBackupChoices(storage::SettingsStore& store);
  void CharacterPanelClose();
  void ActivationPreStep();
  // Whether the game runs, holding its patch archive or a save file open, or a switch of
  // characters cut short is still recorded; if so, says what must happen first, and the caller
  // copies nothing.
  bool StopIfGameRuns();
  bool StopIfSwitchPending();
  // Sets of characters (character_sets.cpp). A set is named by the mod whose own characters it
  // holds, or "" for the characters that the mods without their own share.
  bool OwnCharacters(const std::string& title);
  void SetOwnCharacters(const std::string& title, bool own);
  std::string SetOfMod(const std::string& title);
  // The set whose characters are in the game's saves folder, and its backups and their history.
  const std::string& CharactersInGame() const { return in_game_; }
  std::string BackupsInUse() const;
  std::string HistoryInUse() const;
  void UseSet(const std::string& set);
  // Takes the characters in the game out into their set's folder and brings those of `set` in,
  // with the ticks for the automatic backup that belong to each; the lists then show the new
  // set. False, after saying why, when nothing was switched.
  bool SwitchCharactersTo(const std::string& set);
  // At start-up: completes a switch that a kill cut short, and brings the characters of the
  // active mod into the game where another set is there.
  void CompleteInterruptedSwitches();
  void MatchCharactersToActiveMod();
  // Runs `work` with the sets' settings key as the current key, then opens the main key again.
  template <typename Work>
  auto InSetsKey(bool create, Work work);

  // Asks for the game's original patch until a file is chosen; its path.
  std::string AskForOriginalPatch();
  // storage::CopyFileTold with the wait cursor, and a progress window when the copy takes long;
  // with a `note`, a step of storage::CopyFiles that keeps it in its record.
  storage::CopyResult CopyWithFeedback(const std::string& source, const std::string& target,
                                       storage::ReplacedFiles* replaced = nullptr,
                                       const std::string& note = {});

  std::string program_folder_;
  std::unique_ptr<storage::SettingsStore> reg;
  std::string sel_title;
  std::string in_game_;  // CharactersInGame()
};

namespace window {

// Lets go of the files that copies replaced on a thread of their own, while the window goes on
// (paints its message): freeing a large file's space can take the file system longer than the
// copy, and nobody needs to wait for it. The program's end waits for it.
void LetGoSoon(storage::ReplacedFiles replaced);
// Waits until every file handed to LetGoSoon is let go.
void FinishLettingGo();

}  // namespace window
