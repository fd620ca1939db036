// The character panel: backing up and restoring save files, the character and backup lists, the
// remembered check marks and switch in the "auto" subkey, and the backup before activation.

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>

#include "storage/files.h"
#include "support/scripted_dialogs.h"
#include "window/file_faults.h"
#include "window/window_fixture.h"

namespace {

using CharacterPanelTest = WindowTest;

using window::kAutoKey;

// Name -> content of every entry of a folder; a subfolder reads as "<folder>", and a missing
// folder as the single entry "<no folder>".
using Files = std::map<std::string, std::string>;

// Reads the top level only. An existing empty folder gives an empty map, which differs from the
// marker for a missing one, so a test can tell a call that creates a folder from one that leaves
// it absent. Comparing two results checks names and contents at once, and a file too many fails
// just as a file too few does.
Files ReadFolder(const std::string& folder) {
  if (!std::filesystem::is_directory(folder)) return {{"<no folder>", ""}};
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Whatever is not a folder is opened and read to its end, so a folder that holds a named pipe
    // must not be passed here: the read would wait for a writer.
    files[name] = entry.is_directory() ? "<folder>" : ReadFile(entry.path().string());
  }
  return files;
}

// Each name is appended to `folder` as plain text, so `folder` has to end with a separator:
// "save/" and "Hero.d2s" give "save/Hero.d2s". WriteFile makes missing parent folders and
// truncates a file that is there already; files not named in `files` stay, so calls in a row build
// a folder up. An empty map does nothing, not even create the folder.
void Lay(const std::string& folder, const Files& files) {
  for (const auto& [name, content] : files) WriteFile(folder + name, content);
}

// Takes a copy, so the caller's list keeps its order. Meant for lists whose order comes from the
// file system. Duplicates stay in, so a message shown twice still fails a comparison.
std::vector<std::string> Sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

// Replaces "{B}" with the backup saves folder and "{S}" with the game's saves folder.
std::string Expand(std::string text, const std::string& backups, const std::string& saves) {
  for (const auto& [token, value] : {std::pair<std::string, std::string>{"{B}", backups},
                                     std::pair<std::string, std::string>{"{S}", saves}}) {
    // The search goes on behind the inserted value, so a path that contains the token itself
    // cannot keep the loop running. With "/b/" for the backups, "{B}Hero.d2s to {S}Hero.d2s"
    // becomes "/b/Hero.d2s to {S}Hero.d2s" in the first pass, and `at` moves from 0 to 3 before
    // the next search.
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
      text.replace(at, token.size(), value);
      at += value.size();
    }
  }
  return text;
}

// The value names and string values of the "auto" subkey ("ASave" as "1" or "0").
std::map<std::string, std::string> AutoValues(const std::string& root) {
  // Reads the stored settings below `root` and not the state of a window, so it shows what a close
  // has really written.
  auto store = OpenSettings(root);
  std::map<std::string, std::string> values;
  // A missing subkey gives one marker entry, which no comparison can mistake for a subkey that
  // exists without values.
  if (!store->OpenKey(kAutoKey, false)) return {{"<no key>", ""}};
  std::vector<std::string> names;
  store->GetValueNames(names);
  for (const std::string& name : names) {
    // The switch is stored as a bool and the ticked characters as text, so the value's name
    // decides which way it is read.
    values[name] = name == "ASave" ? (store->ReadBool(name) ? "1" : "0") : store->ReadString(name);
  }
  return values;
}

// Hero has three files beside Hero2's two.
const Files kHeroAndHero2 = {{"Hero.d2s", "hero main"},
                             {"Hero.key", "hero keys"},
                             {"Hero.ma0", "hero map"},
                             {"Hero2.d2s", "second main"},
                             {"Hero2.key", "second keys"}};
// What ReadFolder gives for a missing folder. As an expected result it demands that the call did
// not create the folder on its way.
const Files kNoFolder = {{"<no folder>", ""}};
// Hero's part of kHeroAndHero2. A backup that matched by the prefix "Hero" would bring Hero2's two
// files along and fail the comparison.
const Files kHeroBackedUp = {
    {"Hero.d2s", "hero main"}, {"Hero.key", "hero keys"}, {"Hero.ma0", "hero map"}};

// ---------------------------------------------------------------------------------------------
// The save operations, one call each on a small saves folder.

struct SavesCase {
  // Becomes the last part of the GoogleTest name, so it has to be unique in the suite and made of
  // letters and digits. The initializers on the fields let a case name just those it needs;
  // designated initializers have to keep the order of declaration.
  const char* name = "";
  Files saves = {};                         // the game's saves folder before the call
  Files backups = {};                       // the backup saves folder before the call
  std::vector<std::string> read_only = {};  // below the test's root
  std::vector<std::string> folders = {};    // below the test's root
  std::vector<std::string> removed = {};  // folders below the test's root, removed before the call
  // A character's name, or one of two words that list instead of copying: "add" fills lb_whereare
  // and "isback" fills lb_back. The words count in exactly this spelling; the cases "Add",
  // "ISBACK" and "Isback" are ordinary names.
  std::string command = {};
  // 0 backs up and 1 restores; the case with 2 expects no copy. The cases for "isback" use both 0
  // and 1 and expect a listing from either.
  int mode = 0;
  // The whole folder after the call. Left out, it demands an empty folder; it does not switch the
  // check off.
  Files saves_after = {};
  Files backups_after = {};
  std::vector<std::string> messages = {};    // in any order; "{B}" and "{S}" stand for the folders
  std::vector<std::string> characters = {};  // lb_whereare afterwards, in any order
  std::vector<std::string> backed_up = {};   // lb_back afterwards
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type. Without it a failure would print the parameter as raw bytes instead of the case's
// name.
void PrintTo(const SavesCase& c, std::ostream* os) { *os << c.name; }

// GoogleTest makes a new fixture object for each parameter, so no case sees the window or the
// lists of another.
class SaveOperations : public CharacterPanelTest,
                       public ::testing::WithParamInterface<SavesCase> {};

// Starts the window on empty folders, fills them, makes a single ProcessSaves call and compares
// both folders, the messages and both lists. As the files arrive after the start, whatever the
// lists show in the end comes from that call.
TEST_P(SaveOperations, CopyAndListExactlyWhatTheCommandSays) {
  const SavesCase& c = GetParam();
  if (storage::kPathSeparator == '\\' && c.command.find_first_of("*?") != std::string::npos) {
    GTEST_SKIP() << "a Windows file name cannot hold * or ?";
  }
  Preset("Exe path", exe);
  Tfrm_main& win = Start();
  // Names listed at start-up would hide whether the call lists anything, so both lists have to be
  // empty here.
  ASSERT_EQ(win.lb_whereare.Count(), 0);
  ASSERT_EQ(win.lb_back.Count(), 0);

  // The order of these steps counts. Files are laid while everything can still be written, then
  // extra folders are made, then files are locked. Folders are removed last, because WriteFile
  // would create a removed folder again. `folders`, `read_only` and `removed` are paths below the
  // root, such as "program/backup/save/Hero.key", while Lay takes names inside the two saves
  // folders.
  Lay(saves, c.saves);
  Lay(backup_saves, c.backups);
  for (const std::string& folder : c.folders) std::filesystem::create_directories(root / folder);
  for (const std::string& file : c.read_only) {
    ASSERT_TRUE(MakeReadOnly(root / file)) << root / file;
  }
  for (const std::string& folder : c.removed) std::filesystem::remove_all(root / folder);

  // Goes straight to the operation, without a click, so neither a selection nor an enabled button
  // has a part in the result.
  WindowTestAccess::ProcessSaves(win, c.command, c.mode);

  EXPECT_EQ(ReadFolder(saves), c.saves_after);
  EXPECT_EQ(ReadFolder(backup_saves), c.backups_after);
  std::vector<std::string> expected_messages;
  for (const std::string& m : c.messages)
    expected_messages.push_back(Expand(m, backup_saves, saves));
  // Compares the first line of each message, without regard to order. The lines below it, which
  // explain a failure, are checked in RestoreFault and HistoryFailure.
  EXPECT_EQ(Sorted(FirstLines(dialogs.Messages())), Sorted(expected_messages));
  EXPECT_TRUE(dialogs.Errors().empty());
  // Only the window's side is sorted, so `characters` has to be written in byte order, capitals
  // before small letters: "Barb", "PALADIN", "sorc". The backup list below is compared as it
  // stands, so there the order itself is part of the check.
  EXPECT_EQ(Sorted(win.lb_whereare.Items()), c.characters);
  EXPECT_EQ(win.lb_back.Items(), c.backed_up);
}

// Entries of `more` win over entries of the same name: adding kHeroBackedUp to a folder with a
// damaged Hero.d2s gives "hero main" and leaves Hero2.d2s alone. `files` is a copy, so the shared
// constants can be passed.
Files With(Files files, const Files& more) {
  for (const auto& [name, content] : more) files[name] = content;
  return files;
}

// Two kinds of failure have to be kept apart. In
// AFailedBackupCopyIsReportedAndKeepsTheWholeOlderBackup the older Hero.key cannot be replaced, so
// Hero.d2s and Hero.ma0 are not copied either and three messages appear. In
// AnUnreadableSourceIsReportedAndTheOtherFilesCopied the folder Hero.dir cannot be read as a file;
// it alone is reported and Hero's three files are copied. A restore that succeeds shows a message,
// a backup that succeeds shows none.
INSTANTIATE_TEST_SUITE_P(
    ProcessSaves, SaveOperations,
    ::testing::Values(
        SavesCase{.name = "BackupCopiesEveryFileOfTheCharacterAndNoneOfHero2",
                  .saves = kHeroAndHero2,
                  .command = "Hero",
                  .mode = 0,
                  .saves_after = kHeroAndHero2,
                  .backups_after = kHeroBackedUp},
        SavesCase{.name = "BackupReplacesAnOlderBackupAndKeepsOthers",
                  .saves = kHeroAndHero2,
                  .backups = {{"Hero.d2s", "old main"}, {"Other.d2s", "other"}},
                  .command = "Hero",
                  .mode = 0,
                  .saves_after = kHeroAndHero2,
                  .backups_after = With(kHeroBackedUp, {{"Other.d2s", "other"}})},
        SavesCase{.name = "RestoreReplacesTheGamesFile",
                  .saves = {{"Hero.d2s", "damaged"}, {"Hero2.d2s", "second main"}},
                  .backups = {{"Hero.d2s", "hero main"}},
                  .command = "Hero",
                  .mode = 1,
                  .saves_after = {{"Hero.d2s", "hero main"}, {"Hero2.d2s", "second main"}},
                  .backups_after = {{"Hero.d2s", "hero main"}},
                  .messages = {"{B}Hero.d2s to {S}Hero.d2s"}},
        SavesCase{.name = "RestoreWithNothingBackedUpNamesTheTwoFoldersOnly",
                  .saves = {{"Hero.d2s", "hero main"}},
                  .backups = {{"Hero2.d2s", "second main"}},
                  .command = "Hero",
                  .mode = 1,
                  .saves_after = {{"Hero.d2s", "hero main"}},
                  .backups_after = {{"Hero2.d2s", "second main"}},
                  .messages = {"{B} to {S}"}},
        SavesCase{.name = "AddListsEveryCharacterOnceAndCopiesNothing",
                  .saves = kHeroAndHero2,
                  .command = "add",
                  .mode = 0,
                  .saves_after = kHeroAndHero2,
                  .characters = {"Hero", "Hero2"}},
        SavesCase{.name = "IsbackListsEveryBackupOnceAndCopiesNothing",
                  .backups = With(kHeroBackedUp, {{"Hero2.d2s", "second main"}}),
                  .command = "isback",
                  .mode = 1,
                  .backups_after = With(kHeroBackedUp, {{"Hero2.d2s", "second main"}}),
                  .backed_up = {"Hero", "Hero2"}},
        SavesCase{.name = "ACharacterNamedAddIsNeverBackedUp",
                  .saves = {{"add.d2s", "a"}, {"add.key", "k"}},
                  .command = "add",
                  .mode = 0,
                  .saves_after = {{"add.d2s", "a"}, {"add.key", "k"}},
                  .characters = {"add"}},
        SavesCase{.name = "ACharacterNamedIsbackIsNeverRestored",
                  .backups = {{"isback.d2s", "b"}},
                  .command = "isback",
                  .mode = 1,
                  .backups_after = {{"isback.d2s", "b"}},
                  .backed_up = {"isback"}},
        SavesCase{.name = "AddInOtherCaseIsAnOrdinaryName",
                  .saves = {{"Add.d2s", "a"}, {"Add.key", "k"}},
                  .command = "Add",
                  .mode = 0,
                  .saves_after = {{"Add.d2s", "a"}, {"Add.key", "k"}},
                  .backups_after = {{"Add.d2s", "a"}, {"Add.key", "k"}}},
        SavesCase{.name = "IsbackInCapitalsIsAnOrdinaryName",
                  .saves = {{"ISBACK.d2s", "b"}},
                  .command = "ISBACK",
                  .mode = 0,
                  .saves_after = {{"ISBACK.d2s", "b"}},
                  .backups_after = {{"ISBACK.d2s", "b"}}},
        SavesCase{.name = "IsbackInOtherCaseIsRestoredLikeAnyCharacter",
                  .backups = {{"Isback.d2s", "b"}},
                  .command = "Isback",
                  .mode = 1,
                  .saves_after = {{"Isback.d2s", "b"}},
                  .backups_after = {{"Isback.d2s", "b"}},
                  .messages = {"{B}Isback.d2s to {S}Isback.d2s"}},
        SavesCase{.name = "AModeOtherThanBackupOrRestoreCopiesNothing",
                  .saves = kHeroAndHero2,
                  .backups = {{"Hero.d2s", "old main"}},
                  .command = "Hero",
                  .mode = 2,
                  .saves_after = kHeroAndHero2,
                  .backups_after = {{"Hero.d2s", "old main"}}},
        SavesCase{.name = "AnEmptySavesFolderListsNothing", .command = "add", .mode = 0},
        SavesCase{.name = "AMissingSavesFolderListsNothing",
                  .removed = {"game/save"},
                  .command = "add",
                  .mode = 0,
                  .saves_after = kNoFolder},
        SavesCase{.name = "AMissingSavesFolderBacksUpNothing",
                  .backups = {{"Hero.d2s", "old main"}},
                  .removed = {"game/save"},
                  .command = "Hero",
                  .mode = 0,
                  .saves_after = kNoFolder,
                  .backups_after = {{"Hero.d2s", "old main"}}},
        SavesCase{.name = "AMissingBackupFolderListsNothing",
                  .removed = {"program/backup/save"},
                  .command = "isback",
                  .mode = 0,
                  .backups_after = kNoFolder},
        SavesCase{.name = "ARestoreIntoAMissingSavesFolderIsReported",
                  .backups = {{"Hero.d2s", "hero main"}},
                  .removed = {"game/save"},
                  .command = "Hero",
                  .mode = 1,
                  .saves_after = kNoFolder,
                  .backups_after = {{"Hero.d2s", "hero main"}},
                  .messages = {"Unable to restore {B}Hero.d2s to {S}Hero.d2s"}},
        // A character's files are backed up all of them or none.
        SavesCase{.name = "AFailedBackupCopyIsReportedAndKeepsTheWholeOlderBackup",
                  .saves = kHeroAndHero2,
                  .backups = {{"Hero.key", "old keys"}},
                  .read_only = {"program/backup/save/Hero.key"},
                  .command = "Hero",
                  .mode = 0,
                  .saves_after = kHeroAndHero2,
                  .backups_after = {{"Hero.key", "old keys"}},
                  .messages = {"Unable to back up {S}Hero.d2s to {B}Hero.d2s",
                               "Unable to back up {S}Hero.key to {B}Hero.key",
                               "Unable to back up {S}Hero.ma0 to {B}Hero.ma0"}},
        SavesCase{.name = "AnUnreadableSourceIsReportedAndTheOtherFilesCopied",
                  .saves = kHeroAndHero2,
                  .folders = {"game/save/Hero.dir"},
                  .command = "Hero",
                  .mode = 0,
                  .saves_after = With(kHeroAndHero2, {{"Hero.dir", "<folder>"}}),
                  .backups_after = kHeroBackedUp,
                  .messages = {"Unable to back up {S}Hero.dir to {B}Hero.dir"}},
        SavesCase{.name = "EveryFailedCopyIntoAMissingBackupFolderIsReported",
                  .saves = kHeroAndHero2,
                  .removed = {"program/backup/save"},
                  .command = "Hero",
                  .mode = 0,
                  .saves_after = kHeroAndHero2,
                  .backups_after = kNoFolder,
                  .messages = {"Unable to back up {S}Hero.d2s to {B}Hero.d2s",
                               "Unable to back up {S}Hero.key to {B}Hero.key",
                               "Unable to back up {S}Hero.ma0 to {B}Hero.ma0"}},
        SavesCase{
            .name = "ARestoredNameWithAStarIsTakenLiterally",
            .saves = {{"Abc.d2s", "abc now"}, {"Axe.d2s", "axe now"}},
            .backups = {{"A*.d2s", "star"}, {"Abc.d2s", "abc old"}, {"Axe.d2s", "axe old"}},
            .command = "A*",
            .mode = 1,
            .saves_after = {{"A*.d2s", "star"}, {"Abc.d2s", "abc now"}, {"Axe.d2s", "axe now"}},
            .backups_after = {{"A*.d2s", "star"}, {"Abc.d2s", "abc old"}, {"Axe.d2s", "axe old"}},
            .messages = {"{B}A*.d2s to {S}A*.d2s"}},
        SavesCase{.name = "ABackedUpNameWithAQuestionMarkIsTakenLiterally",
                  .saves = {{"H?ro.d2s", "odd"}, {"Hero.d2s", "hero main"}},
                  .command = "H?ro",
                  .mode = 0,
                  .saves_after = {{"H?ro.d2s", "odd"}, {"Hero.d2s", "hero main"}},
                  .backups_after = {{"H?ro.d2s", "odd"}}},
        SavesCase{.name = "AFileWithoutExtensionBelongsToItsCharacter",
                  .saves = {{"Hero", "no extension"}, {"Hero.d2s", "hero main"}},
                  .command = "Hero",
                  .mode = 0,
                  .saves_after = {{"Hero", "no extension"}, {"Hero.d2s", "hero main"}},
                  .backups_after = {{"Hero", "no extension"}, {"Hero.d2s", "hero main"}}},
        SavesCase{.name = "AFileNamedJustD2sIsNoCharacter",
                  .saves = {{".d2s", "no name"}, {".hidden", "h"}, {"Hero.d2s", "hero main"}},
                  .command = "add",
                  .mode = 0,
                  .saves_after = {{".d2s", "no name"}, {".hidden", "h"}, {"Hero.d2s", "hero main"}},
                  .characters = {"Hero"}},
        SavesCase{.name = "ABackupNamedJustD2sIsNoCharacter",
                  .backups = {{".d2s", "no name"}, {"Hero.d2s", "hero main"}},
                  .command = "isback",
                  .mode = 0,
                  .backups_after = {{".d2s", "no name"}, {"Hero.d2s", "hero main"}},
                  .backed_up = {"Hero"}},
        SavesCase{.name = "AnEmptyNameBacksUpNothing",
                  .saves = {{".d2s", "no name"}, {".hidden", "h"}},
                  .command = "",
                  .mode = 0,
                  .saves_after = {{".d2s", "no name"}, {".hidden", "h"}}},
        SavesCase{.name = "SaveNamesInAnyCaseAreListed",
                  .saves = {{"PALADIN.D2S", "p"}, {"Barb.d2s", "b"}, {"sorc.D2s", "s"}},
                  .command = "add",
                  .mode = 0,
                  .saves_after = {{"PALADIN.D2S", "p"}, {"Barb.d2s", "b"}, {"sorc.D2s", "s"}},
                  .characters = {"Barb", "PALADIN", "sorc"}},
        SavesCase{
            .name = "ABackupTakesEveryFileOfTheCharacterInAnyCase",
            .saves =
                {{"Barb.d2s", "b"}, {"barb.key", "k"}, {"BARB.MA0", "m"}, {"Barbara.d2s", "x"}},
            .backups = {{"BARB.KEY", "older keys"}},
            .command = "Barb",
            .mode = 0,
            .saves_after =
                {{"Barb.d2s", "b"}, {"barb.key", "k"}, {"BARB.MA0", "m"}, {"Barbara.d2s", "x"}},
            // The older backup is replaced under its own name, not kept beside a second one.
            .backups_after = {{"Barb.d2s", "b"}, {"BARB.KEY", "k"}, {"BARB.MA0", "m"}}},
        SavesCase{.name = "ARestoreReplacesTheGamesFileWhateverItsCase",
                  .saves = {{"barb.D2S", "played on"}, {"Barb2.d2s", "other"}},
                  .backups = {{"Barb.d2s", "b"}},
                  .command = "barb",
                  .mode = 1,
                  .saves_after = {{"barb.D2S", "b"}, {"Barb2.d2s", "other"}},
                  .backups_after = {{"Barb.d2s", "b"}},
                  .messages = {"{B}Barb.d2s to {S}barb.D2S"}},
        SavesCase{.name = "AFailedRestoreIsReportedInsteadOfTheRestoreMessage",
                  .saves = {{"Hero.d2s", "current"}},
                  .backups = {{"Hero.d2s", "hero main"}},
                  .read_only = {"game/save/Hero.d2s"},
                  .command = "Hero",
                  .mode = 1,
                  .saves_after = {{"Hero.d2s", "current"}},
                  .backups_after = {{"Hero.d2s", "hero main"}},
                  .messages = {"Unable to restore {B}Hero.d2s to {S}Hero.d2s"}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The restore message names the first file found, and only when that file was restored; every
// further file is copied without a message. The files are restored all of them or none: when one
// cannot be, each is reported.
struct RestoreOrderCase {
  const char* name;
  const char* read_only;  // a game file that cannot be replaced, or ""
};

void PrintTo(const RestoreOrderCase& c, std::ostream* os) { *os << c.name; }

class RestoreOfSeveralFiles : public CharacterPanelTest,
                              public ::testing::WithParamInterface<RestoreOrderCase> {};

// Takes the expected messages from the order in which the file system lists the backups, so the
// test holds on systems that list them differently.
TEST_P(RestoreOfSeveralFiles, ShowsOneMessageForTheFirstFileOrOneForEachFileNotRestored) {
  const RestoreOrderCase& c = GetParam();
  Preset("Exe path", exe);
  Tfrm_main& win = Start();
  // Hero's three files differ from their backups, so any one that is copied shows in the result.
  // Hero2.d2s has to come through unchanged.
  const Files game_before = {{"Hero.d2s", "damaged main"},
                             {"Hero.key", "damaged keys"},
                             {"Hero.ma0", "damaged map"},
                             {"Hero2.d2s", "second main"}};
  Lay(saves, game_before);
  Lay(backup_saves, kHeroBackedUp);
  // Held as a string, so that "" can be tested with empty() and a name can be appended to the
  // folder.
  const std::string read_only = c.read_only;
  if (!read_only.empty()) {
    ASSERT_TRUE(MakeReadOnly(saves + read_only)) << saves + read_only;
  }
  // The order in which the file system hands out the backups.
  const std::vector<std::string> order = storage::Enumerate(backup_saves + "Hero.*");
  // The expected messages are built from `order`; a list with a file missing would weaken the
  // checks below unnoticed.
  ASSERT_EQ(Sorted(order), (std::vector<std::string>{"Hero.d2s", "Hero.key", "Hero.ma0"}));

  WindowTestAccess::ProcessSaves(win, "Hero", 1);

  // One file that cannot be replaced keeps the character as it was: every file is reported.
  std::vector<std::string> expected;
  // With no locked file only the entry at 0 adds a line: for the order Hero.key, Hero.d2s,
  // Hero.ma0 one message is expected, about Hero.key. With a locked file all three entries add an
  // "Unable to restore" line, whichever of them is locked.
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string& entry = order[i];
    if (!read_only.empty()) {
      expected.push_back("Unable to restore " + backup_saves + entry + " to " + saves + entry);
    } else if (i == 0) {
      expected.push_back(backup_saves + entry + " to " + saves + entry);
    }
  }
  // Not sorted: the messages have to come in the order of the listing.
  EXPECT_EQ(FirstLines(dialogs.Messages()), expected);
  // All or nothing: either the three backups over the old state, with Hero2.d2s kept, or the old
  // state itself. A restore that stopped halfway would match neither.
  const Files game_after = read_only.empty() ? With(game_before, kHeroBackedUp) : game_before;
  EXPECT_EQ(ReadFolder(saves), game_after);
  EXPECT_EQ(ReadFolder(backup_saves), kHeroBackedUp);
}

// Locking each of the three files in turn keeps the result from depending on one place in the
// listing: a file that comes before the locked one must not be left restored.
INSTANTIATE_TEST_SUITE_P(ProcessSaves, RestoreOfSeveralFiles,
                         ::testing::Values(RestoreOrderCase{"AllRestored", ""},
                                           RestoreOrderCase{"MainFileLocked", "Hero.d2s"},
                                           RestoreOrderCase{"KeyFileLocked", "Hero.key"},
                                           RestoreOrderCase{"MapFileLocked", "Hero.ma0"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A failed restore names the file at fault, and says what to do about the game's folder only
// where that folder refused a file: a backup that cannot be read is none of its doing.
struct RestoreFaultCase {
  const char* name;
  bool backup_held;  // else the game's save is read-only
};

void PrintTo(const RestoreFaultCase& c, std::ostream* os) { *os << c.name; }

class RestoreFault : public CharacterPanelTest,
                     public ::testing::WithParamInterface<RestoreFaultCase> {};

// Makes a one-file restore fail on either side, the backup that is read or the save that is
// written, and checks which path the message names.
TEST_P(RestoreFault, NamesTheFileAtFaultAndAdvisesOnlyForTheGamesFolder) {
  const RestoreFaultCase& c = GetParam();
  if (c.backup_held && storage::kPathSeparator == '/') {
    GTEST_SKIP() << "a lock keeps no file from being read here";
  }
  Preset("Exe path", exe);
  Tfrm_main& win = Start();
  Lay(saves, {{"Hero.d2s", "current"}});
  Lay(backup_saves, {{"Hero.d2s", "hero main"}});
  // Optional, because just one of the two cases takes a lock, and because it can then be released
  // before the end of the test.
  std::optional<HeldFile> lock;
  if (c.backup_held) {
    lock.emplace(backup_saves + "Hero.d2s");
    ASSERT_TRUE(lock->held());
  } else {
    // The other side: the backup can be read, but the save it should replace refuses to be
    // written.
    ASSERT_TRUE(MakeReadOnly(saves + "Hero.d2s"));
  }

  WindowTestAccess::ProcessSaves(win, "Hero", 1);
  // Released right after the call, so the file is held during the restore and not during the
  // checks.
  lock.reset();

  ASSERT_EQ(dialogs.Messages().size(), 1u);
  const std::string shown = dialogs.Messages()[0];
  const std::string file = c.backup_held ? "It could not read " + backup_saves + "Hero.d2s."
                                         : "It could not write " + saves + "Hero.d2s.";
  // Cuts out the first two lines. The inner find gives the end of the first line, the outer one
  // the end of the second: for "a\nb\nc" these are 1 and 3, and substr(0, 3) is "a\nb". A message
  // of two lines only gives npos and is taken whole.
  EXPECT_EQ(shown.substr(0, shown.find('\n', shown.find('\n') + 1)),
            "Unable to restore " + backup_saves + "Hero.d2s to " + saves + "Hero.d2s\n" + file);
  // Checks both directions at once: the advice has to be there when the game's folder refused the
  // file, and must be absent when the backup could not be read.
  EXPECT_EQ(shown.find("Close the game if it is running") != std::string::npos, !c.backup_held)
      << shown;
  // In both cases the save keeps its old content, so a failed restore leaves no half-written file
  // behind.
  EXPECT_EQ(ReadFolder(saves), (Files{{"Hero.d2s", "current"}}));
}

INSTANTIATE_TEST_SUITE_P(ProcessSaves, RestoreFault,
                         ::testing::Values(RestoreFaultCase{"BackupHeldByAnotherProgram", true},
                                           RestoreFaultCase{"GameSaveReadOnly", false}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A game folder named in another encoding than UTF-8 (possible on Linux only): its characters are
// listed and backed up all the same.
TEST_F(CharacterPanelTest, AGameFolderWhoseNameIsNoUtf8IsFoundLikeAnyOther) {
  if (storage::kPathSeparator == '\\') GTEST_SKIP() << "Windows names are always Unicode";
  // The escape ends before "l", which is no hex digit. In UTF-8 the byte e4 opens a sequence of
  // three bytes and "l" cannot continue it, so the name is not valid UTF-8.
  const std::string odd = root / "Spiele \xe4lter/";
  const std::string odd_saves = odd + "save/";
  // Laid before the start, because the character list asserted below is filled when the window
  // starts with the stored path.
  Lay(odd_saves, {{"Hero.d2s", "hero main"}, {"Hero.key", "hero keys"}});
  WriteFile(odd + "Game.exe", "game");
  Preset("Exe path", odd + "Game.exe");
  Tfrm_main& win = Start();
  // The path has to come back from the settings byte for byte; a conversion that replaced the odd
  // byte would point to a folder that does not exist.
  EXPECT_EQ(win.le_exepath.Text(), odd + "Game.exe");
  ASSERT_EQ(win.lb_whereare.Items(), std::vector<std::string>{"Hero"});
  // The click selects the character, and the button then acts on the selection.
  win.lb_whereare.ClickItem(0);
  win.bt_backup.Click();
  EXPECT_EQ(ReadFolder(backup_saves),
            (Files{{"Hero.d2s", "hero main"}, {"Hero.key", "hero keys"}}));
  EXPECT_TRUE(dialogs.Messages().empty());
}

// Before a game executable is known there is no saves folder: a folder called "save" in the
// current folder is neither listed, nor read by a backup, nor written by a restore.
TEST_F(CharacterPanelTest, WithoutAGameExecutableNoSavesFolderIsReadOrWritten) {
  // An unknown game folder taken as an empty path would make the saves folder plain "save/", which
  // resolves against the current folder. This stray folder lies just there, to catch that.
  const std::string stray = root / "cwd/save/";
  // The contents differ from those of the backups laid below, so a copy in either direction would
  // change one of the two folders visibly.
  const Files stray_files = {{"Hero.d2s", "stray main"}, {"Hero.key", "stray keys"}};
  Lay(stray, stray_files);
  Lay(backup_saves, {{"Hero.d2s", "hero main"}, {"Hero.key", "hero keys"}});

  Tfrm_main& win = Start();
  // No "Exe path" was preset, and the field shows this text in its place.
  ASSERT_EQ(win.le_exepath.Text(), "UNKNOWN");
  EXPECT_EQ(win.lb_whereare.Count(), 0);
  EXPECT_EQ(win.lb_back.Items(), std::vector<std::string>{"Hero"});

  // Had the stray folder been read, "stray main" would now stand in the backup in place of "hero
  // main". The backup that finds no saves folder also shows no message, unlike the restore further
  // down.
  WindowTestAccess::ProcessSaves(win, "Hero", 0);
  EXPECT_EQ(ReadFolder(backup_saves),
            (Files{{"Hero.d2s", "hero main"}, {"Hero.key", "hero keys"}}));
  EXPECT_TRUE(FirstLines(dialogs.Messages()).empty());

  // A restore says, once, why it cannot run.
  win.lb_back.ClickItem(0);
  // The restore runs through the selection and the button here, so its single message is the one a
  // user would see.
  win.bt_restore.Click();
  ASSERT_EQ(FirstLines(dialogs.Messages()).size(), 1u);
  EXPECT_NE(FirstLines(dialogs.Messages())[0].find("No game executable has been chosen yet"),
            std::string::npos)
      << FirstLines(dialogs.Messages())[0];
  EXPECT_EQ(ReadFolder(stray), stray_files);
  EXPECT_EQ(win.lb_whereare.Count(), 0);
  // The fixture's own saves folder exists and has to stay empty: the expected value is an empty
  // map and not the marker for a missing folder.
  EXPECT_EQ(ReadFolder(saves), Files{});
  EXPECT_TRUE(dialogs.Errors().empty());
}

// A game executable named without a folder is a game in the current folder: its saves are in
// the "save" folder there.
TEST_F(CharacterPanelTest, AGameNamedWithoutAFolderHasItsSavesInTheCurrentFolder) {
  // The same place as the stray folder of the test before, but here it is the right one: a bare
  // file name is a known game without a folder part, which is not the same as no game at all.
  const std::string here = root / "cwd/save/";
  Lay(here, {{"Hero.d2s", "hero main"}, {"Hero.key", "hero keys"}});
  Preset("Exe path", "Game.exe");
  Tfrm_main& win = Start();
  ASSERT_EQ(win.le_exepath.Text(), "Game.exe");
  // The listing, and the backup below it, both have to find the folder from the bare name.
  EXPECT_EQ(win.lb_whereare.Items(), std::vector<std::string>{"Hero"});
  win.lb_whereare.ClickItem(0);
  win.bt_backup.Click();
  EXPECT_EQ(ReadFolder(backup_saves),
            (Files{{"Hero.d2s", "hero main"}, {"Hero.key", "hero keys"}}));
  EXPECT_EQ(win.lb_back.Items(), std::vector<std::string>{"Hero"});
  EXPECT_TRUE(FirstLines(dialogs.Messages()).empty());
}

// ---------------------------------------------------------------------------------------------
// The panel's handlers.

std::vector<platform::Control*> BackupGroup(Tfrm_main& w) { return {&w.bt_backup, &w.l_backup}; }
// An action consists of a button and its label, which have to be enabled together. The pointers
// lead into the window and are good only as long as it lives.
std::vector<platform::Control*> RestoreGroup(Tfrm_main& w) { return {&w.bt_restore, &w.l_restore}; }

// Goes through the four combinations of a selection in the two lists: none, characters only, both,
// backups only, and at last back to none. At each step the group of the other list has to keep its
// state.
TEST_F(CharacterPanelTest, EachActionGroupFollowsTheSelectionInItsOwnList) {
  Preset("Exe path", exe);
  Lay(saves, kHeroAndHero2);
  Lay(backup_saves, {{"Mage.d2s", "m"}});
  Tfrm_main& win = Start();
  ASSERT_EQ(win.lb_whereare.Count(), 2);
  ASSERT_EQ(win.lb_back.Count(), 1);
  // Collects the state of each control separately, so a group whose button and label disagree
  // equals neither `on` nor `off`.
  const auto enabled = [](const std::vector<platform::Control*>& group) {
    std::vector<bool> states;
    for (platform::Control* c : group) states.push_back(c->Enabled());
    return states;
  };
  const std::vector<bool> on{true, true};
  const std::vector<bool> off{false, false};
  EXPECT_EQ(enabled(BackupGroup(win)), off);
  EXPECT_EQ(enabled(RestoreGroup(win)), off);

  win.lb_whereare.ClickItem(1);
  EXPECT_EQ(enabled(BackupGroup(win)), on);
  EXPECT_EQ(enabled(RestoreGroup(win)), off);

  win.lb_back.ClickItem(0);
  EXPECT_EQ(enabled(BackupGroup(win)), on);
  EXPECT_EQ(enabled(RestoreGroup(win)), on);

  // An index of -1 leaves the list without a selection, and the group that belongs to it has to go
  // off again.
  win.lb_whereare.ClickItem(-1);
  EXPECT_EQ(enabled(BackupGroup(win)), off);
  EXPECT_EQ(enabled(RestoreGroup(win)), on);

  win.lb_back.ClickItem(-1);
  EXPECT_EQ(enabled(RestoreGroup(win)), off);
}

// Backs up one character through the label and another through the button, and checks the folder
// and the backup list after each.
TEST_F(CharacterPanelTest, BackupCharacterCopiesTheSelectedCharacterAndListsTheBackup) {
  Preset("Exe path", exe);
  Lay(saves, kHeroAndHero2);
  Lay(backup_saves, {{"Mage.d2s", "m"}});
  Tfrm_main& win = Start();
  // Looked up by name, because the order of this list is the file system's. A result of -1 would
  // make the calls below act on no row, hence the check.
  const int hero = win.lb_whereare.IndexOf("Hero");
  ASSERT_GE(hero, 0);
  // Ticked as well as selected: the two are separate states. The manual backup goes by the
  // selection, and the tick has to outlast it.
  win.lb_whereare.SetChecked(hero, true);

  win.lb_whereare.ClickItem(hero);
  win.l_backup.Click();

  // Hero2 is in the list but not selected, so none of its files may appear; Mage's older backup
  // stays.
  EXPECT_EQ(ReadFolder(backup_saves), With(kHeroBackedUp, {{"Mage.d2s", "m"}}));
  // Checked without sorting: the new name has to be put in its place before Mage, not at the end.
  EXPECT_EQ(win.lb_back.Items(), (std::vector<std::string>{"Hero", "Mage"}));
  // A backup leaves the character list and its marks alone.
  EXPECT_TRUE(win.lb_whereare.Checked(hero));
  EXPECT_TRUE(FirstLines(dialogs.Messages()).empty());

  // Hero2 through the plate itself.
  win.lb_whereare.ClickItem(win.lb_whereare.IndexOf("Hero2"));
  win.bt_backup.Click();
  EXPECT_EQ(win.lb_back.Items(), (std::vector<std::string>{"Hero", "Hero2", "Mage"}));
  EXPECT_EQ(ReadFile(backup_saves + "Hero2.key"), "second keys");
}

TEST_F(CharacterPanelTest, RestoreCharacterBringsTheCharacterBackIntoTheList) {
  Preset("Exe path", exe);
  Lay(saves, {{"Hero2.d2s", "second main"}});
  Lay(backup_saves, {{"Hero.d2s", "hero main"}, {"Mage.d2s", "mage main"}});
  Tfrm_main& win = Start();
  ASSERT_EQ(win.lb_whereare.Items(), std::vector<std::string>{"Hero2"});
  ASSERT_EQ(win.lb_back.Items(), (std::vector<std::string>{"Hero", "Mage"}));

  // Index 1 is Mage, by the list asserted above. Mage has no file in the game yet, so the restore
  // creates one and replaces nothing.
  win.lb_back.ClickItem(1);
  win.l_restore.Click();

  EXPECT_EQ(FirstLines(dialogs.Messages()),
            std::vector<std::string>{backup_saves + "Mage.d2s to " + saves + "Mage.d2s"});
  EXPECT_EQ(ReadFolder(saves), (Files{{"Hero2.d2s", "second main"}, {"Mage.d2s", "mage main"}}));
  // The character list has to be refreshed by the restore itself; nothing else in this test would
  // add Mage to it.
  EXPECT_EQ(Sorted(win.lb_whereare.Items()), (std::vector<std::string>{"Hero2", "Mage"}));
}

// A click on the label has to act like a click on the switch. Two clicks show that it toggles and
// does not merely switch on.
TEST_F(CharacterPanelTest, TheSwitchLabelTogglesTheSwitch) {
  Tfrm_main& win = Start();
  ASSERT_FALSE(win.cb_asave.Checked());
  win.l_asave.Click();
  EXPECT_TRUE(win.cb_asave.Checked());
  win.l_asave.Click();
  EXPECT_FALSE(win.cb_asave.Checked());
}

// ---------------------------------------------------------------------------------------------
// The check marks and the switch across a restart.

std::vector<std::string> CheckedNames(const Tfrm_main& w) {
  // The names are what can be compared between two windows, as the index of a character may
  // differ. They come back sorted, so an expected list has to be sorted too.
  std::vector<std::string> names;
  for (int i = 0; i < w.lb_whereare.Count(); ++i) {
    if (w.lb_whereare.Checked(i)) names.push_back(w.lb_whereare.Item(i));
  }
  return Sorted(names);
}

// Logging off or shutting down closes the window as Exit does: what was ticked in the session
// is there at the next start.
TEST_F(CharacterPanelTest, CheckMarksSurviveTheSessionsEnd) {
  Preset("Exe path", exe);
  Lay(saves, {{"Hero.d2s", "h"}, {"Mage.d2s", "m"}});
  Tfrm_main& win = Start();
  win.lb_whereare.SetChecked(win.lb_whereare.IndexOf("Mage"), true);
  win.cb_asave.SetChecked(true);

  // Ends the window through the end of the session, without a click on Exit, and expects 0 as the
  // result of the run.
  EXPECT_EQ(RunToTheSessionsEnd(), 0);

  EXPECT_TRUE(win.Closed());
  // Each ticked name is stored under its index in the list, beside the switch. With Mage at 1 that
  // gives "1" = "Mage" and "ASave" = "1"; the unticked Hero has no entry.
  EXPECT_EQ(AutoValues(root.path().string()),
            (std::map<std::string, std::string>{
                {std::to_string(win.lb_whereare.IndexOf("Mage")), "Mage"}, {"ASave", "1"}}));
  // A second window on the same program folder has nothing but the stored settings to take its
  // ticks from.
  Tfrm_main again(program);
  EXPECT_EQ(CheckedNames(again), std::vector<std::string>{"Mage"});
  EXPECT_TRUE(again.cb_asave.Checked());
}

TEST_F(CharacterPanelTest, CheckMarksAndTheSwitchSurviveARestart) {
  Preset("Exe path", exe);
  Lay(saves, {{"Hero.d2s", "h"}, {"Mage.d2s", "m"}, {"Rogue.d2s", "r"}});
  Tfrm_main& win = Start();
  ASSERT_EQ(win.lb_whereare.Count(), 3);
  // Nothing is stored yet, so no character may be ticked. This also shows that the ticks found
  // later come from the calls below.
  EXPECT_EQ(CheckedNames(win), std::vector<std::string>{});
  // Kept now, because the indexes are needed after the close as the expected value names.
  const int hero = win.lb_whereare.IndexOf("Hero");
  const int rogue = win.lb_whereare.IndexOf("Rogue");
  win.lb_whereare.SetChecked(hero, true);
  win.lb_whereare.SetChecked(rogue, true);
  win.cb_asave.SetChecked(true);

  win.l_exit.Click();
  ASSERT_TRUE(win.Closed());

  // Read after the close, which is what writes the ticks. Mage, unticked, must have no entry under
  // its index.
  EXPECT_EQ(AutoValues(root.path().string()),
            (std::map<std::string, std::string>{
                {std::to_string(hero), "Hero"}, {std::to_string(rogue), "Rogue"}, {"ASave", "1"}}));

  Tfrm_main again(program);
  EXPECT_EQ(CheckedNames(again), (std::vector<std::string>{"Hero", "Rogue"}));
  EXPECT_TRUE(again.cb_asave.Checked());

  // Switched off and nothing checked: the subkey keeps only the switch.
  again.lb_whereare.SetChecked(again.lb_whereare.IndexOf("Hero"), false);
  again.lb_whereare.SetChecked(again.lb_whereare.IndexOf("Rogue"), false);
  again.l_asave.Click();
  again.l_exit.Click();
  EXPECT_EQ(AutoValues(root.path().string()), (std::map<std::string, std::string>{{"ASave", "0"}}));
  // The third window starts from a subkey that holds the switch alone, stored as off, and has to
  // show both.
  Tfrm_main third(program);
  EXPECT_EQ(CheckedNames(third), std::vector<std::string>{});
  EXPECT_FALSE(third.cb_asave.Checked());
}

TEST_F(CharacterPanelTest, StoredMarksAreMatchedByExactNameInTheFirst51SlotsOnly) {
  Preset("Exe path", exe);
  Lay(saves, {{"Hero.d2s", "h"}, {"Mage.d2s", "m"}, {"Rogue.d2s", "r"}, {"Monk.d2s", "k"}});
  {
    // The store goes out of scope at the end of this block, before the window starts and reads the
    // same subkey.
    auto store = OpenStore(kAutoKey);
    store->WriteString("7", "Hero");   // moved in the list since it was stored
    store->WriteString("50", "Monk");  // the last slot looked at
    store->WriteString("51", "Mage");  // beyond the slots looked at
    store->WriteString("1", "rogue");  // another letter case
    store->WriteString("3", "Ghost");  // no save file any more
    // A value whose name is no slot number. The close at the end of the test has to drop it.
    store->WriteString("Note", "kept?");
    store->WriteBool("ASave", true);
  }

  Tfrm_main& win = Start();
  // A slot is just a place to find a name in, not the row to tick: Hero is stored under 7 although
  // four characters are listed. Slots 0 to 50 make 51, so Monk under 50 counts and Mage under 51
  // does not. "rogue" does not match Rogue, and Ghost matches no row.
  EXPECT_EQ(CheckedNames(win), (std::vector<std::string>{"Hero", "Monk"}));
  EXPECT_TRUE(win.cb_asave.Checked());

  win.l_exit.Click();
  // The close writes the subkey anew. Hero and Monk stand under their present rows, somewhere from
  // 0 to 3, so the old slots 7, 50 and 51 are gone, and so is "Note".
  EXPECT_EQ(
      AutoValues(root.path().string()),
      (std::map<std::string, std::string>{{std::to_string(win.lb_whereare.IndexOf("Hero")), "Hero"},
                                          {std::to_string(win.lb_whereare.IndexOf("Monk")), "Monk"},
                                          {"ASave", "1"}}));
}

// A save file named only ".d2s" is no character; the slots that were never stored read as empty
// text all the same, and check nothing.
TEST_F(CharacterPanelTest, SlotsNeverStoredCheckNothing) {
  Preset("Exe path", exe);
  Lay(saves, {{".d2s", "no name"}, {"Hero.d2s", "h"}});
  // Writing the switch alone makes the subkey exist without a single slot in it.
  OpenStore(kAutoKey)->WriteBool("ASave", true);
  Tfrm_main& win = Start();
  // An empty slot text would match a character with an empty name. ".d2s" would be that character
  // if it were listed, so the list has to hold Hero only.
  ASSERT_EQ(win.lb_whereare.Items(), (std::vector<std::string>{"Hero"}));
  EXPECT_EQ(CheckedNames(win), std::vector<std::string>{});
}

// A named pipe counts among the character's files by its name but cannot be copied. The backup has
// to report it and still copy the save beside it.
TEST_F(CharacterPanelTest, APipeAmongTheSavesFailsAtOnceAndTheRestIsBackedUp) {
  Preset("Exe path", exe);
  Lay(saves, {{"Hero.d2s", "hero main"}});
  // Opening a pipe for reading waits until a writer opens it too, and here there is none. A backup
  // that opened it in the plain way would hang the test, not fail it.
  if (!MakePipe(saves + "Hero.pipe")) GTEST_SKIP() << "no named pipes among files here";
  Tfrm_main& win = Start();
  win.lb_whereare.ClickItem(0);
  win.bt_backup.Click();
  EXPECT_EQ(FirstLines(dialogs.Messages()),
            std::vector<std::string>{"Unable to back up " + saves + "Hero.pipe to " + backup_saves +
                                     "Hero.pipe"});
  // A source that cannot be read costs only that one file, whereas an older backup that cannot be
  // replaced holds back the whole character. The saves folder is not read here, since ReadFolder
  // would wait on the pipe.
  EXPECT_EQ(ReadFolder(backup_saves), (Files{{"Hero.d2s", "hero main"}}));
}

// A restore fills the character list again, which would lose the ticks unless they were carried
// over by name. The test looks at them right after the restore and once more after the close.
TEST_F(CharacterPanelTest, ARestoreKeepsTheMarksAndTheCloseStoresThem) {
  Preset("Exe path", exe);
  Lay(saves, {{"Hero.d2s", "h"}, {"Mage.d2s", "m"}});
  Lay(backup_saves, {{"Hero.d2s", "older h"}});
  {
    // Stored before the window starts, which takes both ticks from here; the store is released at
    // the end of the block.
    auto store = OpenStore(kAutoKey);
    store->WriteString("0", "Hero");
    store->WriteString("1", "Mage");
  }
  Tfrm_main& win = Start();
  ASSERT_EQ(CheckedNames(win), (std::vector<std::string>{"Hero", "Mage"}));
  win.cb_asave.SetChecked(true);

  // Hero is the only backup, so it is at 0.
  win.lb_back.ClickItem(0);
  win.bt_restore.Click();

  EXPECT_EQ(ReadFile(saves + "Hero.d2s"), "older h");
  // Still two: the restored Hero replaces its own row and is not listed a second time.
  EXPECT_EQ(win.lb_whereare.Count(), 2);
  // The list is rebuilt, and the automatic backup still backs up both characters.
  EXPECT_EQ(CheckedNames(win), (std::vector<std::string>{"Hero", "Mage"}));
  win.l_exit.Click();
  std::map<std::string, std::string> stored = AutoValues(root.path().string());
  // Operator [] adds an empty entry for a missing key, so an absent switch fails this line. The
  // entry is then removed, which leaves just the slots.
  EXPECT_EQ(stored["ASave"], "1");
  stored.erase("ASave");
  std::vector<std::string> names;
  // Only the names are compared. Their slots follow the order of the rebuilt list, which comes
  // from the file system.
  for (const auto& [slot, name] : stored) names.push_back(name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Hero", "Mage"}));
}

TEST_F(CharacterPanelTest, MarksSetInARunThatMustEndAreNotStored) {
  Preset("Exe path", exe);
  // No archive is created at this path. A start that meets such a mod ends the run, as the
  // assertion on Terminated() confirms.
  Preset("Lost mod", (root / "mods/lost.mpq"));
  Lay(saves, {{"Hero.d2s", "h"}, {"Mage.d2s", "m"}});
  OpenStore(kAutoKey)->WriteString("0", "Mage");
  // Taken before the window exists, so that both its start and its end fall between the two
  // readings.
  const auto before = AutoValues(root.path().string());
  {
    // Made directly and in a block of its own, so that its destruction is over too before the
    // settings are read again.
    Tfrm_main win(program);
    ASSERT_TRUE(Terminated());
    win.lb_whereare.SetChecked(win.lb_whereare.IndexOf("Hero"), true);
    win.cb_asave.SetChecked(true);
  }
  EXPECT_EQ(AutoValues(root.path().string()), before);
  // Pins down `before` itself. Without this line two equally empty readings would agree and the
  // test would show nothing.
  EXPECT_EQ(before, (std::map<std::string, std::string>{{"0", "Mage"}}));
}

// ---------------------------------------------------------------------------------------------
// The backup of the checked characters before an activation.

// Scripted dialogs that also note, at every plain message, what the game's patch archive and the
// backup saves folder hold at that moment.
class WatchingDialogs : public platform::ScriptedDialogs {
 public:
  // The state at one message, held as copies of the contents, so changes on the disk afterwards do
  // not reach it.
  struct Moment {
    std::string message;
    std::string patch;
    Files backups;
  };
  // Takes paths, not contents: both are read again at each message. `backups` is passed to
  // ReadFolder and `patch` to ReadFile.
  WatchingDialogs(std::string patch, std::string backups)
      : patch_(std::move(patch)), backups_(std::move(backups)) {}
  // The program cannot go on until this returns, so the reading shows the disk exactly as it was
  // when the message came up. The call to the base class keeps Messages() working as with plain
  // scripted dialogs.
  void Message(const std::string& text) override {
    moments.push_back({text, ReadFile(patch_), ReadFolder(backups_)});
    ScriptedDialogs::Message(text);
  }
  std::vector<Moment> moments;

 private:
  std::string patch_, backups_;
};

struct PreStepCase {
  // The four cases that succeed combine the switch with a first or a later activation; the fifth
  // makes one backup fail.
  const char* name = "";
  bool switch_on = false;
  bool reserve_copy_present = false;  // else the first activation asks for the original patch first
  bool old_key_read_only = false;     // Hero.key's older backup cannot be replaced
  // What the game's patch archive holds at the first message: the original one when that message
  // comes before the activation's copy.
  std::string patch_at_first_message = {};
  // The backup saves folder at the first message, when the backups are all made by then.
  std::optional<Files> backups_before_patch = {};
  // First lines, with the tokens of SavesCase. The activation's own message has to be the last
  // entry, because the test compares that one by its place.
  std::vector<std::string> messages = {};
  Files backups_after = {};
};

void PrintTo(const PreStepCase& c, std::ostream* os) { *os << c.name; }

class ActivationPreStep : public CharacterPanelTest,
                          public ::testing::WithParamInterface<PreStepCase> {};

// Uses the messages as a clock. What the archive and the backup folder hold when the first one
// appears tells whether the backups ran before the archive was replaced, which the state at the
// end could not show.
TEST_P(ActivationPreStep, BacksUpTheCheckedCharactersBeforeThePatchArchiveIsReplaced) {
  const PreStepCase& c = GetParam();
  Preset("Exe path", exe);
  Preset("Zeta", MakeMod("mods/zeta/Patch_D2.mpq", "zeta patch"));
  if (c.reserve_copy_present) {
    // With this entry and its archive in place the reserve copy exists already, and the activation
    // does not ask for the original patch.
    Preset("Original Diablo patch", MakeMod("program/backup/Patch_D2.mpq", "original patch"));
  }
  Lay(saves, {{"Hero.d2s", "hero main"},
              {"Hero.key", "hero keys"},
              {"Mage.d2s", "mage main"},
              {"Rogue.d2s", "rogue main"}});
  // An older backup of a single file separates the outcomes: "old keys" stays when nothing is
  // backed up and turns into "hero keys" when Hero is.
  Lay(backup_saves, {{"Hero.key", "old keys"}});
  if (c.old_key_read_only) {
    ASSERT_TRUE(MakeReadOnly(backup_saves + "Hero.key")) << backup_saves + "Hero.key";
  }

  Tfrm_main& win = Start();
  // Hero and Mage are ticked and Rogue is not, so a file of Rogue among the backups would mean
  // that the ticks were ignored.
  win.lb_whereare.SetChecked(win.lb_whereare.IndexOf("Hero"), true);
  win.lb_whereare.SetChecked(win.lb_whereare.IndexOf("Mage"), true);
  win.cb_asave.SetChecked(c.switch_on);
  // A backup that appears after start-up is listed by the activation's refresh.
  Lay(backup_saves, {{"Old.d2s", "old main"}});
  // Neither backup is listed yet: Hero.key has no .d2s beside it, and Old.d2s came after the
  // start. Finding Old in the list later proves the refresh.
  ASSERT_EQ(win.lb_back.Items(), std::vector<std::string>{});

  // Made after the start, so it sees the messages of the activation alone; from here on the checks
  // ask `watch` and not the fixture's dialogs.
  WatchingDialogs watch(game + "Patch_D2.mpq", backup_saves);
  // A first activation asks where the original patch is; the script answers with the game's own
  // archive, which still holds it.
  if (!c.reserve_copy_present) watch.AnswerOpenFile(game + "Patch_D2.mpq");
  win.lb_mod.ClickItem(win.lb_mod.IndexOf("Zeta"));
  win.l_activate.Click();

  // front() on an empty vector is undefined, so the test has to stop here if no message came.
  ASSERT_FALSE(watch.moments.empty());
  // "zeta patch" means that the mod was already copied when the first message appeared, "original
  // patch" that it was not yet.
  EXPECT_EQ(watch.moments.front().patch, c.patch_at_first_message);
  // In a first activation this check and the one above prove the order together: the archive is
  // still the original one while the backups are complete.
  if (c.backups_before_patch) {
    EXPECT_EQ(watch.moments.front().backups, *c.backups_before_patch);
  }
  std::vector<std::string> expected_messages;
  for (const std::string& m : c.messages)
    expected_messages.push_back(Expand(m, backup_saves, saves));
  // The failures come first, in the order of the character's files, then the activation's message.
  const std::vector<std::string> shown = FirstLines(watch.Messages());
  // back() below needs a message on each side. In the failure case there are three: two about Hero
  // and then the success.
  ASSERT_EQ(shown.size(), expected_messages.size());
  // Only the place of the last message is fixed; the failures before it may come in either order,
  // so the full lists are compared sorted.
  EXPECT_EQ(shown.back(), expected_messages.back());
  EXPECT_EQ(Sorted(shown), Sorted(expected_messages));
  EXPECT_TRUE(watch.Errors().empty());
  EXPECT_EQ(ReadFile(game + "Patch_D2.mpq"), "zeta patch");
  EXPECT_EQ(ReadFolder(backup_saves), c.backups_after);
  std::vector<std::string> listed;
  for (const auto& [file, content] : c.backups_after) {
    // The list shows the names of .d2s files without these four characters. A size above 4 is
    // demanded so that ".d2s" alone does not give an empty name. kCheckedBackedUp yields Hero,
    // Mage and Old; Hero.key yields nothing. The map runs in the order of names, as the list does.
    if (file.size() > 4 && file.substr(file.size() - 4) == ".d2s") {
      listed.push_back(file.substr(0, file.size() - 4));
    }
  }
  EXPECT_EQ(win.lb_back.Items(), listed);
  EXPECT_EQ(win.le_active.Text(), "Zeta");
}

// The backup folder as the test lays it, and what has to remain of it when the switch is off.
const Files kOnlyOldBackups = {{"Hero.key", "old keys"}, {"Old.d2s", "old main"}};
// The folder with the switch on: Hero.key is replaced, Hero.d2s and Mage.d2s are new, Old.d2s is
// left alone and Rogue is absent.
const Files kCheckedBackedUp = {{"Hero.d2s", "hero main"},
                                {"Hero.key", "hero keys"},
                                {"Mage.d2s", "mage main"},
                                {"Old.d2s", "old main"}};

// In the last case the read-only Hero.key holds back all of Hero, so two messages appear and only
// Mage gains a backup. They come before the mod is copied, which is why the archive is still the
// original at the first one. `backups_before_patch` is empty there, and that skips the check.
INSTANTIATE_TEST_SUITE_P(
    Activation, ActivationPreStep,
    ::testing::Values(PreStepCase{.name = "SwitchOn",
                                  .switch_on = true,
                                  .reserve_copy_present = true,
                                  .patch_at_first_message = "zeta patch",
                                  .backups_before_patch = kCheckedBackedUp,
                                  .messages = {"Zeta mod has been successfully activated"},
                                  .backups_after = kCheckedBackedUp},
                      PreStepCase{.name = "SwitchOff",
                                  .switch_on = false,
                                  .reserve_copy_present = true,
                                  .patch_at_first_message = "zeta patch",
                                  .backups_before_patch = kOnlyOldBackups,
                                  .messages = {"Zeta mod has been successfully activated"},
                                  .backups_after = kOnlyOldBackups},
                      // The first activation asks for the original patch before it copies anything
                      // over the game's patch archive: by then the pre-step has run.
                      PreStepCase{.name = "SwitchOnFirstActivation",
                                  .switch_on = true,
                                  .reserve_copy_present = false,
                                  .patch_at_first_message = "original patch",
                                  .backups_before_patch = kCheckedBackedUp,
                                  .messages = {"Show me original patch path (for reserve copy).",
                                               "Zeta mod has been successfully activated"},
                                  .backups_after = kCheckedBackedUp},
                      PreStepCase{.name = "SwitchOffFirstActivation",
                                  .switch_on = false,
                                  .reserve_copy_present = false,
                                  .patch_at_first_message = "original patch",
                                  .backups_before_patch = kOnlyOldBackups,
                                  .messages = {"Show me original patch path (for reserve copy).",
                                               "Zeta mod has been successfully activated"},
                                  .backups_after = kOnlyOldBackups},
                      // The failure is reported once the batch of backups is made.
                      PreStepCase{.name = "AFailedCopyIsReportedAndTheActivationStillRuns",
                                  .switch_on = true,
                                  .reserve_copy_present = true,
                                  .old_key_read_only = true,
                                  .patch_at_first_message = "original patch",
                                  .backups_before_patch = std::nullopt,
                                  .messages = {"Unable to back up {S}Hero.d2s to {B}Hero.d2s",
                                               "Unable to back up {S}Hero.key to {B}Hero.key",
                                               "Zeta mod has been successfully activated"},
                                  .backups_after = {{"Hero.key", "old keys"},
                                                    {"Mage.d2s", "mage main"},
                                                    {"Old.d2s", "old main"}}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The automatic backup of several characters has to follow the same rule on names as a single one:
// the content comes from the game's file, the spelling from the backup that is there.
TEST_F(CharacterPanelTest, TheBatchReplacesAnOlderBackupUnderItsOwnLetterCase) {
  Preset("Exe path", exe);
  Lay(saves, {{"Barb.d2s", "b"}, {"barb.key", "k"}, {"Mage.d2s", "m"}});
  Lay(backup_saves, {{"BARB.KEY", "older keys"}});
  Tfrm_main& win = Start();
  for (const char* name : {"Barb", "Mage"}) {
    win.lb_whereare.SetChecked(win.lb_whereare.IndexOf(name), true);
  }
  win.cb_asave.SetChecked(true);
  // No mod is selected, so the handler runs the backups and the refresh without activating
  // anything.
  win.bt_activateClick(&win.bt_activate);
  EXPECT_EQ(FirstLines(dialogs.Messages()), std::vector<std::string>{});
  // A second file "barb.key" beside "BARB.KEY" would make a fourth entry. Files without an older
  // backup take the name they have in the game.
  EXPECT_EQ(ReadFolder(backup_saves),
            (Files{{"BARB.KEY", "k"}, {"Barb.d2s", "b"}, {"Mage.d2s", "m"}}));
}

// Two characters fail and one succeeds in the same run. A failure must neither stop the batch nor
// be reported with another character's files.
TEST_F(CharacterPanelTest, TheBatchOfCheckedCharactersReportsEachFailureInListOrder) {
  Preset("Exe path", exe);
  Lay(saves, {{"Hero.d2s", "hero main"},
              {"Hero.key", "hero keys"},
              {"Mage.d2s", "mage main"},
              {"Mage.key", "mage keys"},
              {"Rogue.d2s", "rogue main"}});
  Lay(backup_saves, {{"Hero.key", "old hero keys"}, {"Mage.d2s", "old mage main"}});
  // One older backup each of Hero and Mage is locked; for Mage it is the main file, for Hero the
  // key file. Rogue has no backup that could be in the way.
  MakeReadOnly(backup_saves + "Hero.key");
  MakeReadOnly(backup_saves + "Mage.d2s");
  Tfrm_main& win = Start();
  for (const char* name : {"Hero", "Mage", "Rogue"}) {
    win.lb_whereare.SetChecked(win.lb_whereare.IndexOf(name), true);
  }
  win.cb_asave.SetChecked(true);
  win.bt_activateClick(&win.bt_activate);  // no mod selected: the backups and the list only

  // The characters in the list's order, each one's files in the saves folder's order (both are
  // the file system's): a character one of whose files cannot be backed up keeps its older
  // backup whole, and each of its files is reported.
  std::vector<std::string> expected;
  // Hero and Mage give two lines each, four in all. Mage.key has no older backup at all but is
  // reported too, since it shares the fate of Mage.d2s. CharacterFiles supplies the order within a
  // character.
  for (const std::string& name : win.lb_whereare.Items()) {
    if (name == "Rogue") continue;
    for (const std::string& entry : storage::CharacterFiles(saves, name)) {
      expected.push_back("Unable to back up " + saves + entry + " to " + backup_saves + entry);
    }
  }
  EXPECT_EQ(FirstLines(dialogs.Messages()), expected);
  EXPECT_EQ(ReadFolder(backup_saves), (Files{{"Hero.key", "old hero keys"},
                                             {"Mage.d2s", "old mage main"},
                                             {"Rogue.d2s", "rogue main"}}));
  // Hero is not listed: of Hero there is still only a .key file. Mage is listed through the older
  // Mage.d2s that was kept.
  EXPECT_EQ(win.lb_back.Items(), (std::vector<std::string>{"Mage", "Rogue"}));
}

// ---------------------------------------------------------------------------------------------
// The history: what a backup or a restore replaces is kept in backup/history/<character>/.

// The sets in the history folder `folder_name` of a character, in the order of their names: each
// as the files it holds.
std::vector<Files> Sets(const std::string& history, const std::string& folder_name) {
  // The names of sets are times in digits of fixed width, from the year down to the milliseconds,
  // as in "2026-12-20_09-58-10.123Z". Sorting them as text therefore sorts them by time.
  const std::string folder = history + folder_name + "/";
  // A character without a history folder counts as having no sets, so both compare equal to an
  // empty list.
  if (!std::filesystem::is_directory(folder)) return {};
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::vector<Files> sets;
  // An entry that is a file instead of a folder comes back as the marker for a missing folder, so
  // something stray among the sets fails the comparison and is not passed over.
  for (const std::string& name : Sorted(names)) sets.push_back(ReadFolder(folder + name + "/"));
  return sets;
}

struct HistoryStep {
  // The first two kinds only lay files and use `files`; the other three act on the character of
  // the case and leave it empty.
  enum Kind { kGame, kBackups, kBackUp, kRestore, kAutomaticBackUp } kind;
  Files files = {};  // laid into the saves folder (kGame) or the backup saves folder (kBackups)
};

// The constants share their names with the enumerators, which belong to HistoryStep. A table can
// therefore write kBackUp for the whole step, while the switch in the test names
// HistoryStep::kBackUp for its kind.
const HistoryStep kBackUp{HistoryStep::kBackUp};
const HistoryStep kRestore{HistoryStep::kRestore};
// The character ticked, the switch on, and an activation with no mod selected.
const HistoryStep kAutomaticBackUp{HistoryStep::kAutomaticBackUp};
// Game and Backups wrap files into a step, so that a case reads as a sequence: game files, backup,
// changed game files, backup.
HistoryStep Game(Files files) { return {HistoryStep::kGame, std::move(files)}; }
HistoryStep Backups(Files files) { return {HistoryStep::kBackups, std::move(files)}; }

struct HistoryCase {
  const char* name = "";
  // Used as the command for ProcessSaves and as the row to tick in the automatic backup.
  std::string character = "Hero";
  // Differs from `character` where the name could not serve as a folder on every system: "Con" is
  // kept under "%43on".
  std::string folder = "Hero";  // the character's folder in the history
  std::vector<HistoryStep> steps = {};
  // Left out, it demands that no set was made at all.
  std::vector<Files> sets = {};  // oldest first
  Files saves_after = {};
  Files backups_after = {};
  bool names_differ_in_case_only = false;  // two names that only a case-sensitive system keeps
};

void PrintTo(const HistoryCase& c, std::ostream* os) { *os << c.name; }

// Each case begins without any history, so the sets found at the end were made by its own steps.
class SaveHistory : public CharacterPanelTest, public ::testing::WithParamInterface<HistoryCase> {
 protected:
  // Appended as text, so `program` has to end with a separator, and so does the result, which Sets
  // extends by the character's folder.
  std::string history() const { return program + "backup/history/"; }
};

// Runs the steps of a case one after the other in a single window and compares only the end state:
// the sets, the saves and the backups.
TEST_P(SaveHistory, KeepsWhatEachBackupAndRestoreReplaces) {
  const HistoryCase& c = GetParam();
  if (storage::kPathSeparator == '\\' && c.character == "Con") {
    GTEST_SKIP() << "Windows has no file named after a device, so no such character";
  }
  if (storage::kPathSeparator == '\\' && c.names_differ_in_case_only) {
    GTEST_SKIP() << "Windows keeps no two names that differ only in letter case";
  }
  Preset("Exe path", exe);
  Tfrm_main& win = Start();
  for (const HistoryStep& step : c.steps) {
    switch (step.kind) {
      case HistoryStep::kGame:
        Lay(saves, step.files);
        break;
      case HistoryStep::kBackups:
        Lay(backup_saves, step.files);
        break;
      case HistoryStep::kBackUp:
        WindowTestAccess::ProcessSaves(win, c.character, 0);
        break;
      case HistoryStep::kRestore:
        WindowTestAccess::ProcessSaves(win, c.character, 1);
        break;
      case HistoryStep::kAutomaticBackUp:
        // The files were laid after the start, so the character is not in the list yet. Listing
        // with "add" comes first; otherwise IndexOf would find no row to tick.
        WindowTestAccess::ProcessSaves(win, "add", 0);
        win.lb_whereare.SetChecked(win.lb_whereare.IndexOf(c.character), true);
        win.cb_asave.SetChecked(true);
        win.bt_activateClick(&win.bt_activate);
        break;
    }
  }
  EXPECT_EQ(Sets(history(), c.folder), c.sets);
  EXPECT_EQ(ReadFolder(saves), c.saves_after);
  EXPECT_EQ(ReadFolder(backup_saves), c.backups_after);
  // A successful restore shows a message of its own, so messages are allowed here. Only a report
  // of a failed copy must not be among them.
  for (const std::string& message : FirstLines(dialogs.Messages())) {
    EXPECT_EQ(message.find("Unable"), std::string::npos) << message;
  }
}

// A first backup replaces nothing and adds no set.
// RestoresAndBackupsShareOneHistoryInTheOrderTheyRan, step by step: v1 is backed up; the restore
// keeps the game's v2 and brings v1 back; the last backup writes v3 over the backup v1 and keeps
// that. The sets are v2, then v1. In folder names a character is written as "%" and its ASCII code
// in hex: "C" is 43, ":" is 3A and "." is 2E, so "Ali:Ba." becomes "Ali%3ABa%2E".
INSTANTIATE_TEST_SUITE_P(
    ProcessSaves, SaveHistory,
    ::testing::Values(
        HistoryCase{.name = "ABackupAfterAChangeKeepsTheFirstVersion",
                    .steps = {Game({{"Hero.d2s", "v1"}, {"Hero.key", "k1"}}), kBackUp,
                              Game({{"Hero.d2s", "v2"}}), kBackUp},
                    .sets = {{{"Hero.d2s", "v1"}, {"Hero.key", "k1"}}},
                    .saves_after = {{"Hero.d2s", "v2"}, {"Hero.key", "k1"}},
                    .backups_after = {{"Hero.d2s", "v2"}, {"Hero.key", "k1"}}},
        // A backup file that the game no longer has is not replaced and stays where it is.
        HistoryCase{.name = "ABackupKeepsTheFilesItReplacesOnly",
                    .steps = {Backups({{"Hero.d2s", "old"}, {"Hero.ma1", "old map"}}),
                              Game({{"Hero.d2s", "new"}, {"Hero.key", "new keys"}}), kBackUp},
                    .sets = {{{"Hero.d2s", "old"}}},
                    .saves_after = {{"Hero.d2s", "new"}, {"Hero.key", "new keys"}},
                    .backups_after = {{"Hero.d2s", "new"},
                                      {"Hero.key", "new keys"},
                                      {"Hero.ma1", "old map"}}},
        HistoryCase{.name = "ARestoreKeepsEveryCurrentFileOfTheCharacterInTheGame",
                    .steps = {Backups({{"Hero.d2s", "old"}, {"Hero.key", "old keys"}}),
                              Game({{"Hero.d2s", "current"},
                                    {"Hero.key", "current keys"},
                                    {"Hero.ma0", "current map"},
                                    {"Hero2.d2s", "other"}}),
                              kRestore},
                    .sets = {{{"Hero.d2s", "current"},
                              {"Hero.key", "current keys"},
                              {"Hero.ma0", "current map"}}},
                    .saves_after = {{"Hero.d2s", "old"},
                                    {"Hero.key", "old keys"},
                                    {"Hero.ma0", "current map"},
                                    {"Hero2.d2s", "other"}},
                    .backups_after = {{"Hero.d2s", "old"}, {"Hero.key", "old keys"}}},
        HistoryCase{.name = "AnUnchangedCharacterAddsNoSet",
                    .steps = {Game({{"Hero.d2s", "v1"}, {"Hero.key", "k1"}}), kBackUp, kBackUp,
                              kRestore, kBackUp},
                    .saves_after = {{"Hero.d2s", "v1"}, {"Hero.key", "k1"}},
                    .backups_after = {{"Hero.d2s", "v1"}, {"Hero.key", "k1"}}},
        HistoryCase{.name = "AChangeBackedUpTwiceAddsOneSet",
                    .steps = {Game({{"Hero.d2s", "v1"}}), kBackUp, Game({{"Hero.d2s", "v2"}}),
                              kBackUp, kBackUp},
                    .sets = {{{"Hero.d2s", "v1"}}},
                    .saves_after = {{"Hero.d2s", "v2"}},
                    .backups_after = {{"Hero.d2s", "v2"}}},
        // The game's v1 that the restore replaces is the newest set already.
        HistoryCase{.name = "ASetEqualToTheNewestIsNotStoredAgain",
                    .steps = {Game({{"Hero.d2s", "v1"}}), kBackUp, Game({{"Hero.d2s", "v2"}}),
                              kBackUp, Game({{"Hero.d2s", "v1"}}), kRestore},
                    .sets = {{{"Hero.d2s", "v1"}}},
                    .saves_after = {{"Hero.d2s", "v2"}},
                    .backups_after = {{"Hero.d2s", "v2"}}},
        HistoryCase{.name = "RestoresAndBackupsShareOneHistoryInTheOrderTheyRan",
                    .steps = {Game({{"Hero.d2s", "v1"}}), kBackUp, Game({{"Hero.d2s", "v2"}}),
                              kRestore, Game({{"Hero.d2s", "v3"}}), kBackUp},
                    .sets = {{{"Hero.d2s", "v2"}}, {{"Hero.d2s", "v1"}}},
                    .saves_after = {{"Hero.d2s", "v3"}},
                    .backups_after = {{"Hero.d2s", "v3"}}},
        // What is replaced is kept under the name it has in the folder being replaced, whatever
        // the letter case of the file that replaces it.
        HistoryCase{.name = "ABackupKeepsAnOlderBackupSpelledInAnotherCase",
                    .steps = {Backups({{"HERO.D2S", "old"}}), Game({{"Hero.d2s", "new"}}), kBackUp},
                    .sets = {{{"HERO.D2S", "old"}}},
                    .saves_after = {{"Hero.d2s", "new"}},
                    .backups_after = {{"HERO.D2S", "new"}},
                    .names_differ_in_case_only = true},
        HistoryCase{
            .name = "TheAutomaticBackupKeepsAnOlderBackupSpelledInAnotherCase",
            .steps = {Backups({{"HERO.D2S", "old"}, {"hero.KEY", "old keys"}}),
                      Game({{"Hero.d2s", "new"}, {"Hero.key", "new keys"}}), kAutomaticBackUp},
            .sets = {{{"HERO.D2S", "old"}, {"hero.KEY", "old keys"}}},
            .saves_after = {{"Hero.d2s", "new"}, {"Hero.key", "new keys"}},
            .backups_after = {{"HERO.D2S", "new"}, {"hero.KEY", "new keys"}},
            .names_differ_in_case_only = true},
        HistoryCase{
            .name = "ARestoreKeepsTheGamesFileSpelledInAnotherCase",
            .steps = {Game({{"hero.d2s", "current"}}), Backups({{"Hero.d2s", "old"}}), kRestore},
            .sets = {{{"hero.d2s", "current"}}},
            .saves_after = {{"hero.d2s", "old"}},
            .backups_after = {{"Hero.d2s", "old"}},
            .names_differ_in_case_only = true},
        // Two characters whose names differ only in case: each file goes to its own name.
        HistoryCase{
            .name = "ARestoreGivesEachOfTwoNamesInOtherCasesItsOwnBackup",
            .steps = {Game({{"Hero.d2s", "hero now"}, {"HERO.d2s", "HERO now"}}),
                      Backups({{"Hero.d2s", "hero then"}, {"HERO.d2s", "HERO then"}}), kRestore},
            .sets = {{{"HERO.d2s", "HERO now"}, {"Hero.d2s", "hero now"}}},
            .saves_after = {{"HERO.d2s", "HERO then"}, {"Hero.d2s", "hero then"}},
            .backups_after = {{"HERO.d2s", "HERO then"}, {"Hero.d2s", "hero then"}},
            .names_differ_in_case_only = true},
        HistoryCase{
            .name = "ARestoreWritesNoNamesBackupOverAnotherName",
            .steps = {Game({{"Hero.d2s", "hero now"}}),
                      Backups({{"Hero.d2s", "hero then"}, {"HERO.d2s", "HERO then"}}), kRestore},
            .sets = {{{"Hero.d2s", "hero now"}}},
            .saves_after = {{"HERO.d2s", "HERO then"}, {"Hero.d2s", "hero then"}},
            .backups_after = {{"HERO.d2s", "HERO then"}, {"Hero.d2s", "hero then"}},
            .names_differ_in_case_only = true},
        HistoryCase{
            .name = "ADeviceNameOfWindowsGetsAFolderNameThatIsNone",
            .character = "Con",
            .folder = "%43on",
            .steps = {Game({{"Con.d2s", "c1"}}), kBackUp, Game({{"Con.d2s", "c2"}}), kBackUp},
            .sets = {{{"Con.d2s", "c1"}}},
            .saves_after = {{"Con.d2s", "c2"}},
            .backups_after = {{"Con.d2s", "c2"}}},
        HistoryCase{.name = "ACharacterNotAllowedInAFolderNameIsWrittenInHex",
                    .character = "Ali:Ba.",
                    .folder = "Ali%3ABa%2E",
                    .steps = {Game({{"Ali:Ba..d2s", "a1"}}), kBackUp, Game({{"Ali:Ba..d2s", "a2"}}),
                              kBackUp},
                    .sets = {{{"Ali:Ba..d2s", "a1"}}},
                    .saves_after = {{"Ali:Ba..d2s", "a2"}},
                    .backups_after = {{"Ali:Ba..d2s", "a2"}}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The inode number identifies a file within its file system. It stays the same when the file is
// renamed and is a different one for a copy made beside it, so it can tell a move from a copy.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  // A failed stat is recorded without ending the test. `st` starts zeroed, so the number returned
  // is then 0 and not left undefined.
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

TEST_F(CharacterPanelTest, ABackupMovesTheReplacedFileIntoTheHistoryWithoutCopyingIt) {
  Preset("Exe path", exe);
  Lay(saves, {{"Hero.d2s", "new main"}});
  Lay(backup_saves, {{"Hero.d2s", "old main"}});
  // Taken before the backup, because afterwards the same path leads to the new file.
  const ino_t old_backup = InodeOf(backup_saves + "Hero.d2s");
  Tfrm_main& win = Start();
  WindowTestAccess::ProcessSaves(win, "Hero", 0);

  const std::string sets = program + "backup/history/Hero/";
  ASSERT_EQ(Sets(program + "backup/history/", "Hero"),
            (std::vector<Files>{{{"Hero.d2s", "old main"}}}));
  // The assertion above proved that there is exactly one set, so the first entry of the folder
  // exists and is that set.
  const auto set = std::filesystem::directory_iterator(sets)->path().string() + "/";
  // The same number means that the older backup itself now lies in the set. Its content alone,
  // checked before, could have come from a copy as well.
  EXPECT_EQ(InodeOf(set + "Hero.d2s"), old_backup);
  // A count of 1 shows that the file has this one name only. A second link in the backup folder
  // would let a later write there change the history too.
  EXPECT_EQ(std::filesystem::hard_link_count(set + "Hero.d2s"), 1u);
  EXPECT_EQ(ReadFile(backup_saves + "Hero.d2s"), "new main");
}

TEST_F(CharacterPanelTest, TheEleventhSetRemovesTheOldest) {
  Preset("Exe path", exe);
  Tfrm_main& win = Start();
  // Twelve backups in a row, most of them within the same second: eleven sets.
  std::vector<Files> kept;
  for (int version = 1; version <= 12; ++version) {
    const Files files = {{"Hero.d2s", "v" + std::to_string(version)}};
    Lay(saves, files);
    WindowTestAccess::ProcessSaves(win, "Hero", 0);
    // The backup of version n keeps version n - 1: eleven sets, and v1 is removed again.
    if (version >= 3) kept.push_back({{"Hero.d2s", "v" + std::to_string(version - 1)}});
  }
  // `kept` holds v2 to v11, ten sets. As Sets goes by name, this also demands that the names of
  // sets made within one second rise in the order in which they were made.
  EXPECT_EQ(Sets(program + "backup/history/", "Hero"), kept);
  EXPECT_TRUE(FirstLines(dialogs.Messages()).empty());
}

// A history that cannot take a set stops the restore, and the backup, with the messages of a
// failed copy; the files that would have been replaced stay as they were.
struct HistoryFailureCase {
  const char* name;
  const char* in_the_way;  // below backup/, a file where a folder should be; "" for a read-only
                           // history folder
};

void PrintTo(const HistoryFailureCase& c, std::ostream* os) { *os << c.name; }

class HistoryFailure : public CharacterPanelTest,
                       public ::testing::WithParamInterface<HistoryFailureCase> {};

// Puts something in the way of the history and then tries a restore and a backup. Neither may
// overwrite a file whose old content could not be kept first.
TEST_P(HistoryFailure, StopsTheRestoreAndTheBackupWithTheirMessages) {
  const HistoryFailureCase& c = GetParam();
  const std::string history = program + "backup/history";
  if (std::string(c.in_the_way).empty()) {
    std::filesystem::create_directories(history);
    // Mode 0555 lets the folder be read and entered, but nothing can be created in it.
    ASSERT_EQ(::chmod(history.c_str(), 0555), 0);
    // Permission bits do not hold back root, for whom the folder would stay writable and the case
    // would have nothing to show.
    if (::access(history.c_str(), W_OK) == 0) {
      GTEST_SKIP() << "this user writes into read-only folders (root); the other cases stand in";
    }
  } else {
    // A file stands where a folder is needed: "history" blocks the history of all characters,
    // "history/Hero" only that of Hero.
    WriteFile(program + "backup/" + c.in_the_way, "in the way");
  }
  Preset("Exe path", exe);
  const Files current = {{"Hero.d2s", "current main"}, {"Hero.key", "current keys"}};
  const Files backed_up = {{"Hero.d2s", "older main"}, {"Hero.key", "older keys"}};
  Lay(saves, current);
  Lay(backup_saves, backed_up);
  Tfrm_main& win = Start();

  // The restore comes first. It has to leave both folders as they were, so the backup below starts
  // from the same state.
  WindowTestAccess::ProcessSaves(win, "Hero", 1);
  EXPECT_EQ(ReadFolder(saves), current);
  std::vector<std::string> expected;
  for (const char* file : {"Hero.d2s", "Hero.key"}) {
    expected.push_back("Unable to restore " + backup_saves + file + " to " + saves + file);
  }
  // `expected` is in sorted order already, since its two lines differ first at "Hero.d2s" and
  // "Hero.key".
  EXPECT_EQ(Sorted(FirstLines(dialogs.Messages())), expected);

  WindowTestAccess::ProcessSaves(win, "Hero", 0);
  EXPECT_EQ(ReadFolder(backup_saves), backed_up);
  // The dialogs still hold the messages of the restore, so the two lines of the backup are added
  // to the list instead of starting a new one. Four have to match.
  for (const char* file : {"Hero.d2s", "Hero.key"}) {
    expected.push_back("Unable to back up " + saves + file + " to " + backup_saves + file);
  }
  EXPECT_EQ(Sorted(FirstLines(dialogs.Messages())), Sorted(expected));
  EXPECT_TRUE(dialogs.Errors().empty());
  // Each says what the history could not write, below the backup folder, and why.
  for (const std::string& message : dialogs.Messages()) {
    std::vector<std::string> lines;
    std::istringstream text(message);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // The lines are the failed copy, the statement that nothing was replaced, the path that could
    // not be written and the reason. The assertion guards the access to the third and the fourth.
    ASSERT_GE(lines.size(), 4u) << message;
    // With a start of 0, rfind tries the beginning of the line only, so this tests for a prefix.
    EXPECT_EQ(lines[2].rfind("It could not ", 0), 0u) << message;
    EXPECT_NE(lines[2].find(program + "backup"), std::string::npos) << message;
    EXPECT_FALSE(lines[3].empty()) << message;
  }
  ::chmod(history.c_str(), 0755);
}

TEST_F(CharacterPanelTest, AFullDiskStopsTheRestoreWithTheFileTheHistoryCouldNotKeep) {
  Preset("Exe path", exe);
  Lay(saves, {{"Hero.d2s", "current main"}});
  Lay(backup_saves, {{"Hero.d2s", "older main"}});
  Tfrm_main& win = Start();
  {
    // The limit lasts as long as this object, so it ends with the block and does not disturb the
    // checks. "current main" has 12 bytes, and its copy in the history cannot fit into 4.
    const std::unique_ptr<FileSizeLimit> limit = LimitFileSize(4);
    if (limit == nullptr) GTEST_SKIP() << "this system has no file size limit";
    WindowTestAccess::ProcessSaves(win, "Hero", 1);
  }
  EXPECT_EQ(ReadFile(saves + "Hero.d2s"), "current main");
  // The whole message is compared, not just its first line: it has to name the game's file that
  // could not be kept, and the cause.
  EXPECT_EQ(dialogs.Messages(),
            std::vector<std::string>{"Unable to restore " + backup_saves + "Hero.d2s to " + saves +
                                     "Hero.d2s\nThe save history could not keep the files that "
                                     "this would replace, so nothing of the character was "
                                     "replaced.\nIt could not keep " +
                                     saves + "Hero.d2s.\nThe disk is full."});
}

// A restore that finds one file already equal and fails on another has partly "worked". The
// message for success must not come from the file that needed no change.
TEST_F(CharacterPanelTest, ARestoreThatCannotReplaceEveryFileNeverSaysItSucceeded) {
  Preset("Exe path", exe);
  // The first file holds the backup's bytes already; the second cannot be replaced.
  Lay(saves, {{"Hero.d2s", "same main"}, {"Hero.key", "current keys"}});
  Lay(backup_saves, {{"Hero.d2s", "same main"}, {"Hero.key", "older keys"}});
  Tfrm_main& win = Start();
  // Locked only after the start, and just before the call.
  ASSERT_TRUE(MakeReadOnly(saves + "Hero.key"));
  WindowTestAccess::ProcessSaves(win, "Hero", 1);
  // Writable again before the checks, so the lock covers the restore alone.
  ASSERT_TRUE(MakeWritable(saves + "Hero.key"));
  EXPECT_EQ(ReadFile(saves + "Hero.key"), "current keys");
  const std::vector<std::string> lines = FirstLines(dialogs.Messages());
  // Counts the success line for Hero.d2s. That file does hold the backup's content, but the line
  // would tell the user that the character had been restored.
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), backup_saves + "Hero.d2s to " + saves + "Hero.d2s"),
      0);
  // Exactly once: neither missing nor repeated for the file that was really refused.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Unable to restore " + backup_saves + "Hero.key to " + saves + "Hero.key"),
            1);
}

TEST_F(CharacterPanelTest, ABackupUnderAnotherLetterCaseKeepsTheCharactersOneHistoryFolder) {
  Preset("Exe path", exe);
  const std::string history = program + "backup/history/";
  Lay(saves, {{"hero.d2s", "current"}});
  Lay(backup_saves, {{"Hero.d2s", "older"}});
  // An older set laid by hand under the spelling "Hero", so the history folder exists before the
  // game's "hero" is backed up.
  Lay(history + "Hero/2026-12-20_09-58-10.123Z/", {{"Hero.d2s", "oldest"}});
  Tfrm_main& win = Start();
  WindowTestAccess::ProcessSaves(win, "hero", 0);
  // The content is new and the name is that of the older backup.
  EXPECT_EQ(ReadFolder(backup_saves), (Files{{"Hero.d2s", "current"}}));
  std::vector<std::string> folders;
  for (const auto& entry : std::filesystem::directory_iterator(history)) {
    folders.push_back(entry.path().filename().string());
  }
  // Where letter case tells names apart, a second folder "hero" would split the history of one
  // character in two, and neither part would hold all its sets.
  EXPECT_EQ(folders, std::vector<std::string>{"Hero"});
  // The set laid by hand comes first and the backup just replaced is added behind it, in the same
  // folder.
  EXPECT_EQ(Sets(history, "Hero"),
            (std::vector<Files>{{{"Hero.d2s", "oldest"}}, {{"Hero.d2s", "older"}}}));
}

TEST_F(CharacterPanelTest, TheAutomaticBackupKeepsEachCharactersHistoryAndStopsOnlyWhereItFails) {
  Preset("Exe path", exe);
  Lay(saves, {{"Hero.d2s", "current hero"}, {"Mage.d2s", "current mage"}, {"Mage.key", "keys"}});
  Lay(backup_saves, {{"Hero.d2s", "older hero"}, {"Mage.d2s", "older mage"}});
  // Blocks the history of Hero alone. Mage's folder can still be made beside this file.
  WriteFile(program + "backup/history/Hero", "in the way of Hero's sets");
  Tfrm_main& win = Start();
  for (const char* name : {"Hero", "Mage"}) {
    win.lb_whereare.SetChecked(win.lb_whereare.IndexOf(name), true);
  }
  win.cb_asave.SetChecked(true);
  win.bt_activateClick(&win.bt_activate);

  // A single message: Hero has one file, and Mage must not be drawn into the failure.
  EXPECT_EQ(FirstLines(dialogs.Messages()),
            std::vector<std::string>{"Unable to back up " + saves + "Hero.d2s to " + backup_saves +
                                     "Hero.d2s"});
  // Hero keeps the older backup, because its content could not be put into the history. Mage is
  // backed up in full, including Mage.key.
  EXPECT_EQ(
      ReadFolder(backup_saves),
      (Files{{"Hero.d2s", "older hero"}, {"Mage.d2s", "current mage"}, {"Mage.key", "keys"}}));
  // Mage.key had no older backup, so nothing of it was replaced and the set holds Mage.d2s alone.
  const std::vector<Files> mage_sets = {Files{{"Mage.d2s", "older mage"}}};
  EXPECT_EQ(Sets(program + "backup/history/", "Mage"), mage_sets);
}

// An empty second value selects the branch with the read-only folder; the other two name the file
// that is put in the way.
INSTANTIATE_TEST_SUITE_P(ProcessSaves, HistoryFailure,
                         ::testing::Values(HistoryFailureCase{"ReadOnlyHistoryFolder", ""},
                                           HistoryFailureCase{"HistoryFolderIsAFile", "history"},
                                           HistoryFailureCase{"CharacterFolderIsAFile",
                                                              "history/Hero"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
