// The window's make-up, start-up and close, Exit and the logo.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/application.h"
#include "platform/progress.h"
#include "platform/shell.h"
#include "storage/files.h"
#include "storage/user_folders.h"
#include "window/main.h"
#include "window/paths.h"

using platform::Bevel;
using platform::Color;
using platform::Cursor;
using platform::Font;
using platform::LabelledEdit;
using platform::Plate;

namespace {

// Builds the main window and carries it from construction to close. The constructor makes the
// controls, BuildControls gives them their places, looks and handlers, and FormCreate then opens
// the settings store, completes copies that were cut short and fills the lists. The store exists
// from FormCreate until FormClose lets go of it, and the handlers reach it through Reg(). Start-up
// ends with the main key open, which handlers such as bt_rungameClick count on. The helpers for
// enabling plates, copying with feedback and letting go of replaced files serve the handlers of
// the other panels.
const Font kWindowFont{"MS Sans Serif", 11, Color::Rgb(240, 251, 255), false};
const Font kCreditFont{"Small Fonts", 8, Color::White(), false};
const Font kFieldFont{"MS Sans Serif", 11, Color::Yellow(), false};
const Font kActiveFont{"MS Sans Serif", 11, Color::Yellow(), true};
constexpr int kItemHeight = 13;
constexpr const char* kCloseWithoutSaving =
    "The settings could not be saved, so the characters ticked for the automatic backup would "
    "not be remembered. Close without saving?";
constexpr const char* kAutoSaveHint =
    "Checked characters will be automaticly saved then new mod activate";

void DarkField(LabelledEdit& edit, bool read_only, bool border, const Font& font) {
  edit.SetReadOnly(read_only);
  edit.SetBorder(border);
  edit.SetColor(Color::Black());
  edit.SetFont(font);
}

}  // namespace

// Without a folder from the caller, the backup root becomes program_folder_, under which the
// backups, the history and the waiting sets of characters are kept.
Tfrm_main::Tfrm_main() : Tfrm_main(storage::BackupRoot()) {}

// Controls that take a panel as their parent need that panel to exist already. Members are made in
// the order the class declares them, whatever the order of this list, so Panel, Panel_run and
// Panel_back must be declared before the controls they hold.
Tfrm_main::Tfrm_main(std::string program_folder)
    : Form(Color::ButtonFace(), kWindowFont),
      bg(*this),
      bt_exit(*this, Plate::Size::Large),
      l_exit(*this),
      Label2(*this),
      Bevel1(*this),
      bt_addtolist(*this, Plate::Size::Large),
      l_addtolist(*this),
      bt_activate(*this, Plate::Size::Large),
      l_activate(*this),
      btlogo(*this),
      Label4(*this),
      Panel(*this),
      Bevel2(Panel),
      bt_remph(Panel, Plate::Size::Large),
      l_remph(Panel),
      Bevel3(Panel),
      bt_remove(Panel, Plate::Size::Large),
      l_remove(Panel),
      le_active(Panel),
      lb_mod(Panel),
      le_modpath(*this),
      bt_browse(*this),
      le_modname(*this),
      Panel_run(*this),
      bt_rungame(Panel_run, Plate::Size::Large),
      l_rungame(Panel_run),
      le_exepath(Panel_run),
      bt_exebrowse(Panel_run),
      Panel_back(*this),
      bt_restore(Panel_back, Plate::Size::Small),
      l_restore(Panel_back),
      bt_backup(Panel_back, Plate::Size::Small),
      l_backup(Panel_back),
      l_asave(Panel_back),
      lb_back(Panel_back),
      lb_whereare(Panel_back),
      cb_asave(Panel_back),
      OpenDialog("Show mod file (e.g. patch_d2.mpq)", "Diablo 2 mod file (*.mpq)|*.mpq"),
      OpenExeDialog("Show the file that starts the game", "Exe files|*.exe"),
      program_folder_(std::move(program_folder)) {
  // The controls must be set up before FormCreate runs: it fills the lists, and the panel's
  // start-up reads the text of le_exepath, which BuildControls sets to kUnknown.
  BuildControls();
  platform::RunHandler([this] { FormCreate(this); });
}

// Closing is FormClose's job; a window that is merely destroyed (after a termination request)
// leaves the store as it is.
Tfrm_main::~Tfrm_main() = default;

// Positions of controls in a panel count from the panel's own corner. Looks and handlers are set
// here once; what the lists show and which ticks they carry comes later, from FormCreate.
void Tfrm_main::BuildControls() {
  SetCaption("Tandrivel v3.0");
  SetClientSize(701, 338);
  SetFixedDialogFrame();
  SetIcon("icon.bgra");
  SetOnClose([this](Sender s) { FormClose(s); });

  const auto plate = [](Plate& p, int left, int top, int width, auto handler) {
    p.SetBounds(left, top, width, 26);
    p.SetOnClick(handler);
  };
  // A plate's caption is the name assistive technology gives the plate, and read as that only.
  const auto caption = [](Plate& p, platform::PlateLabel& l, int left, int top, int width,
                          const char* text, auto handler) {
    // Each caption is placed 4 below the top of its plate: l_exit at 237 for bt_exit at 233,
    // l_restore at 132 for bt_restore at 128. Moving a plate means moving its caption too.
    l.SetBounds(left, top, width, 16);
    l.SetCaption(text);
    // The caption has a click handler of its own, the same as its plate's, so a click on the text
    // does what a click beside it does.
    l.SetOnClick(handler);
    p.SetAccessibleLabel(l);
  };
  // Turns a member function into a callback bound to this window. It captures the bare `this`,
  // which holds because the controls that keep the callback are members of the same window.
  const auto on = [this](void (Tfrm_main::*handler)(Sender)) {
    return [this, handler](Sender s) { (this->*handler)(s); };
  };

  bg.SetBounds(0, 0, 701, 338);
  bg.SetPicture("background.bgra");

  plate(bt_exit, 6, 233, 260, on(&Tfrm_main::bt_exitClick));
  caption(bt_exit, l_exit, 127, 237, 23, "Exit", on(&Tfrm_main::bt_exitClick));

  Label2.SetBounds(581, 323, 108, 10);
  Label2.SetCaption("Artwork: Kelvasto studio");
  Label2.SetFont(kCreditFont);
  Label2.SetTransparent(true);

  Bevel1.SetBounds(2, 12, 269, 121);
  Bevel1.SetShape(Bevel::Shape::Frame, Bevel::Style::Lowered);

  plate(bt_addtolist, 6, 101, 260, on(&Tfrm_main::bt_addtolistClick));
  caption(bt_addtolist, l_addtolist, 98, 105, 81, "Add to the list",
          on(&Tfrm_main::bt_addtolistClick));
  plate(bt_activate, 6, 138, 260, on(&Tfrm_main::bt_activateClick));
  caption(bt_activate, l_activate, 101, 142, 75, "Activate mod", on(&Tfrm_main::bt_activateClick));

  btlogo.SetBounds(15, 284, 125, 47);
  btlogo.SetPicture("logo.bgra");
  btlogo.SetCursor(Cursor::Help);
  btlogo.SetHint("Tandrivel, made by Kelvasto");
  btlogo.SetOnClick(on(&Tfrm_main::btlogoClick));
  btlogo.SetLink("Tandrivel's documentation");

  Label4.SetBounds(589, 313, 91, 10);
  Label4.SetCaption("(c) Kelvasto 2026");
  Label4.SetFont(kCreditFont);
  Label4.SetTransparent(true);
  Label4.SetCursor(Cursor::Hand);

  Panel.SetBounds(282, 12, 242, 318);
  Panel.SetBevelLowered(true);
  Panel.SetColor(Color::Black());

  Bevel2.SetBounds(49, 212, 147, 1);
  Bevel2.SetShape(Bevel::Shape::BottomLine, Bevel::Style::Raised);
  plate(bt_remph, 4, 286, 234, on(&Tfrm_main::bt_remphClick));
  caption(bt_remph, l_remph, 74, 290, 104, "Remove phisically", on(&Tfrm_main::bt_remphClick));
  Bevel3.SetBounds(49, 248, 147, 1);
  Bevel3.SetShape(Bevel::Shape::BottomLine, Bevel::Style::Raised);
  plate(bt_remove, 4, 255, 233, on(&Tfrm_main::bt_removeClick));
  caption(bt_remove, l_remove, 67, 259, 118, "Remove from the list",
          on(&Tfrm_main::bt_removeClick));

  le_active.SetBounds(3, 231, 236, 16);
  le_active.SetText(window::kUnknown);
  DarkField(le_active, true, false, kActiveFont);
  le_active.SetLabel("Active mod", LabelledEdit::LabelPosition::Above, 3);

  // Fills the panel's width inside its edge: 1 + 240 leaves 1 of the panel's 242.
  lb_mod.SetBounds(1, 1, 240, 202);
  lb_mod.SetBorder(false);
  lb_mod.SetColor(Color::Black());
  lb_mod.SetFont(kFieldFont);
  lb_mod.SetItemHeight(kItemHeight);
  lb_mod.SetSorted(true);
  lb_mod.SetOnClick(on(&Tfrm_main::lb_modClick));
  // The menu of a mod leaves the fields as they are, with what the player may have typed there.
  lb_mod.SetOnContextMenu(on(&Tfrm_main::lb_modContextMenu));
  // As the menu does not move the selection, lb_modContextMenu asks for ContextMenuRow and not for
  // the selected row.
  lb_mod.SetContextMenuSelects(false);
  lb_mod.SetAccessibleName("Mods");

  le_modpath.SetBounds(6, 32, 185, 21);
  DarkField(le_modpath, false, true, kFieldFont);
  le_modpath.SetLabel("Mod Path", LabelledEdit::LabelPosition::Above, 3);
  bt_browse.SetBounds(200, 32, 65, 21);
  bt_browse.SetCaption("...");
  bt_browse.SetOnClick(on(&Tfrm_main::bt_browseClick));
  bt_browse.SetAccessibleName("Browse for the mod file");
  le_modname.SetBounds(6, 72, 260, 21);
  DarkField(le_modname, false, true, kFieldFont);
  le_modname.SetLabel("Mod Title", LabelledEdit::LabelPosition::Above, 3);

  Panel_run.SetBounds(3, 172, 268, 54);
  Panel_run.SetBevelLowered(true);
  Panel_run.SetColor(Color::Black());
  plate(bt_rungame, 4, 4, 260, on(&Tfrm_main::bt_rungameClick));
  caption(bt_rungame, l_rungame, 99, 8, 73, "Run Diablo II", on(&Tfrm_main::bt_rungameClick));
  le_exepath.SetBounds(74, 35, 143, 14);
  // This text is also a state: ProcessSaves, StopIfGameRuns and SwitchCharactersTo compare it with
  // kUnknown to learn that no game has been chosen. Any other placeholder would be taken for a
  // path.
  le_exepath.SetText(window::kUnknown);
  DarkField(le_exepath, true, false, kFieldFont);
  le_exepath.SetLabel("Exe-file Path", LabelledEdit::LabelPosition::Left, 8);
  le_exepath.SetOnMouseMove(
      [this](Sender s, int shift, int x, int y) { le_exepathMouseMove(s, shift, x, y); });
  bt_exebrowse.SetBounds(225, 34, 40, 14);
  bt_exebrowse.SetCaption("...");
  bt_exebrowse.SetOnClick(on(&Tfrm_main::bt_exebrowseClick));
  bt_exebrowse.SetAccessibleName("Browse for the game executable");

  Panel_back.SetBounds(528, 12, 167, 280);
  Panel_back.SetBevelLowered(true);
  Panel_back.SetColor(Color::Black());
  plate(bt_restore, 6, 128, 154, on(&Tfrm_main::bt_restoreClick));
  caption(bt_restore, l_restore, 31, 132, 103, "Restore character",
          on(&Tfrm_main::bt_restoreClick));
  plate(bt_backup, 6, 4, 154, on(&Tfrm_main::bt_backupClick));
  caption(bt_backup, l_backup, 31, 8, 102, "Backup character", on(&Tfrm_main::bt_backupClick));
  // No row is selected yet. The click handlers of the two lists enable these plates once one is.
  SetBackupEnabled(false);
  SetRestoreEnabled(false);

  l_asave.SetBounds(20, 259, 142, 13);
  l_asave.SetCaption("Auto backup on Mod Activate");
  l_asave.SetTransparent(true);
  l_asave.SetHint(kAutoSaveHint);
  l_asave.SetOnClick(on(&Tfrm_main::l_asaveClick));

  // The casts bring both lists to one pointer type, which the braced list needs to have a single
  // element type.
  for (platform::ListBox* list :
       {static_cast<platform::ListBox*>(&lb_back), static_cast<platform::ListBox*>(&lb_whereare)}) {
    list->SetBorder(false);
    list->SetColor(Color::Black());
    list->SetFont(kFieldFont);
    list->SetItemHeight(kItemHeight);
  }
  lb_back.SetBounds(1, 160, 158, 93);
  lb_back.SetSorted(true);
  lb_back.SetOnClick(on(&Tfrm_main::lb_backClick));
  lb_back.SetOnContextMenu(on(&Tfrm_main::lb_backContextMenu));
  lb_back.SetAccessibleName("Backed-up characters");
  lb_whereare.SetBounds(1, 33, 158, 89);
  lb_whereare.SetOnClick(on(&Tfrm_main::lb_whereareClick));
  lb_whereare.SetAccessibleName("Characters of the game");

  cb_asave.SetBounds(5, 258, 13, 14);
  // The default for a first start: RestoreAutoBackupChoices changes it only when a stored value
  // exists.
  cb_asave.SetChecked(false);
  cb_asave.SetHint(kAutoSaveHint);
  cb_asave.SetAccessibleLabel(l_asave);

  // The plates come after the fields and lists, in the order they were made, then the logo.
  SetTabOrder({&le_modpath, &bt_browse, &le_modname, &le_active, &lb_mod, &le_exepath,
               &bt_exebrowse, &lb_back, &lb_whereare, &cb_asave, &bt_exit, &bt_addtolist,
               &bt_activate, &bt_remph, &bt_remove, &bt_rungame, &bt_restore, &bt_backup, &btlogo});
}

// Plates and captions are switched together, here and in the two methods below, because a caption
// handles clicks itself: disabling the plate alone would leave its text to start the action.
void Tfrm_main::SetModActionsEnabled(bool enabled) {
  for (platform::Control* c : std::initializer_list<platform::Control*>{
           &bt_activate, &l_activate, &bt_remove, &l_remove, &bt_remph, &l_remph}) {
    c->SetEnabled(enabled);
  }
}

void Tfrm_main::SetBackupEnabled(bool enabled) {
  bt_backup.SetEnabled(enabled);
  l_backup.SetEnabled(enabled);
}

// Besides lb_backClick, the switching of character sets calls this with false, since the refilled
// backup list has no chosen row to restore.
void Tfrm_main::SetRestoreEnabled(bool enabled) {
  bt_restore.SetEnabled(enabled);
  l_restore.SetEnabled(enabled);
}

storage::CopyResult Tfrm_main::CopyWithFeedback(const std::string& source,
                                                const std::string& target,
                                                storage::ReplacedFiles* replaced,
                                                const std::string& note) {
  // Cuts the folder off, so that the progress window is named after the file alone: "mods/a.mpq"
  // gives "a.mpq".
  platform::CopyFeedback feedback(source.substr(storage::FolderPart(source).size()));
  const auto progress = [&feedback](std::uint64_t copied, std::uint64_t total) {
    feedback.Progress(copied, total);
  };
  if (note.empty()) return storage::CopyFileTold(source, target, progress, replaced);
  // A copy with a note goes as a batch of one file, so front() is its only result.
  return storage::CopyFiles({{source, target, 0}}, progress, replaced, note).front();
}

namespace {

// The files the window's copies replaced, let go on a thread of their own. Its end, as the
// program ends (also through exit()), waits until they are.
storage::ReleaseQueue& Releases() {
  // Made at the first use and shared by every caller, so it outlives the window whose copies fill
  // it.
  static storage::ReleaseQueue releases;
  return releases;
}

}  // namespace

// Takes the files over from the caller. Replace in the character panel calls it after its progress
// feedback has ended, so the player does not wait for the release.
void window::LetGoSoon(storage::ReplacedFiles replaced) { Releases().Add(std::move(replaced)); }

void window::FinishLettingGo() { Releases().Finish(); }

// Throws before FormCreate has made the store and after FormClose has let it go, where a plain
// dereference would be undefined behaviour.
storage::SettingsStore& Tfrm_main::Reg() {
  if (!reg) throw storage::StoreError("The settings store is not open");
  return *reg;
}

void Tfrm_main::FormCreate(Sender /*sender*/) {
  reg = storage::CreateUserStore(
      [](const std::string& problem) { platform::Dialogs().Error(problem); });
  // At a first start the "auto" subkey, which the character panel opens with creation below,
  // is made together with the main key: one write of the settings instead of two, and the same
  // settings.
  if (!reg->OpenKey(window::kMainKey, false)) reg->OpenKey(window::kAutoKey, true);
  // Closes whichever key the line above opened. From here to the next CloseKey the main key is
  // current, as CompleteInterruptedSteps needs.
  reg->CloseKey();
  reg->OpenKey(window::kMainKey, true);
  storage::CreateFolder(window::BackupFolder(program_folder_));
  storage::CreateFolder(window::BackupSavesFolder(program_folder_));
  CompleteInterruptedSteps();
  RefreshModList();
  // CharacterPanelStartUp opens the "auto" subkey itself and ends with the main key open again.
  reg->CloseKey();
  CharacterPanelStartUp();
  // Must follow the panel's start-up: it reads the active mod from the main key, and a switch
  // records the ticks of the set that goes out. With the list still empty, the ticks kept for that
  // set would be deleted.
  MatchCharactersToActiveMod();
  SetModActionsEnabled(false);
}

void Tfrm_main::CompleteInterruptedSteps() {
  // The copies of characters and of the game's archive that a kill (or a crash of the system)
  // cut short are completed from the files they had made ready, before any list is filled.
  CompleteInterruptedSwitches();
  // Needs the switches completed first: they decide which set is in the game, and BackupsInUse
  // derives its folder from that. They also leave the main key open for the reads below.
  storage::CompleteSteps(BackupsInUse());
  if (!reg->ValueExists(window::kExePath)) return;
  const std::string exe = reg->ReadString(window::kExePath);
  // An empty stored path counts as no game, as it does in bt_rungameClick.
  if (exe.empty()) return;
  storage::CompleteSteps(window::SavesFolder(exe));
  for (const std::string& note : storage::CompleteSteps(storage::FolderPart(exe))) {
    // An activation's record names the mod it made active.
    if (const std::optional<std::string> title = window::ActivatedTitle(note)) {
      // Written before MatchCharactersToActiveMod reads it, so the characters follow the mod whose
      // archive was completed. With several such notes the last one stands.
      reg->WriteString(window::kLastPatch, *title);
    }
  }
}

void Tfrm_main::FormClose(Sender /*sender*/) {
  try {
    CharacterPanelClose();
  } catch (const std::exception& e) {
    // The settings cannot be saved (a full disk, a folder that cannot be written): the player
    // hears why and may still close, knowing what is not kept.
    platform::Dialogs().Error(e.what());
    if (!platform::Dialogs().AskYesNo(kCloseWithoutSaving, "Tandrivel")) {
      // Returns before the store is let go, because in a window that stays open Reg() would
      // otherwise throw at the next use.
      RefuseClose();
      return;
    }
  }
  reg.reset();
}

void Tfrm_main::bt_exitClick(Sender /*sender*/) { Close(); }

void Tfrm_main::btlogoClick(Sender /*sender*/) {
  // Looks beside the program itself, not in program_folder_, which is where the backups are kept.
  const std::string documentation = window::DocumentationPath(storage::ProgramFolder());
  if (!documentation.empty()) platform::Shell().Open(documentation, "", 4);
}
