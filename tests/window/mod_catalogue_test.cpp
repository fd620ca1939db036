// The mod catalogue: picking, adding, showing, forgetting and deleting mods, and activation with
// the reserve copy of the original patch, driven through the window's controls.

#include <algorithm>
#include <optional>
#include <set>

#include "platform/progress.h"
#include "support/scripted_dialogs.h"
#include "window/file_faults.h"
#include "window/window_fixture.h"

namespace {

using Kind = platform::ScriptedDialogs::Shown::Kind;
using Names = std::vector<std::string>;

constexpr const char* kAskOriginal = "Show me original patch path (for reserve copy).";
constexpr const char* kModDialogTitle = "Show mod file (e.g. patch_d2.mpq)";
constexpr const char* kOriginal = "Original Diablo patch";

std::string NotFound(const std::string& title) {
  return "File of " + title + " mod was not found.\r\nPlease restart program.";
}
std::string Activated(const std::string& title) {
  return title + " mod has been successfully activated";
}
std::string SameAsMod(const std::string& title) {
  return "The chosen file holds the same bytes as " + title +
         " mod: it is no original patch. Nothing was copied.";
}

// The names in a folder, sorted; a temporary file left behind shows up here.
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class ModCatalogue : public WindowTest {
 protected:
  std::string GamePatch() const { return game + "Patch_D2.mpq"; }
  std::string ReserveCopy() const { return program + Native("backup/Patch_D2.mpq"); }

  // A catalogue that has been used before: the game is known, the original patch has its
  // reserve copy and is the active one.
  void PresetUsedCatalogue() {
    Preset("Exe path", exe);
    Preset(kOriginal, MakeMod("program/backup/Patch_D2.mpq", "original patch"));
    Preset("Last patch", kOriginal);
  }

  void Select(const std::string& title) {
    const int index = w().lb_mod.IndexOf(title);
    ASSERT_GE(index, 0) << title << " is not listed";
    w().lb_mod.ClickItem(index);
    ASSERT_EQ(w().lb_mod.ItemIndex(), index);
  }

  std::vector<platform::Control*> ModActions() {
    return {&w().bt_activate, &w().l_activate, &w().bt_remove,
            &w().l_remove,    &w().bt_remph,   &w().l_remph};
  }
  void ExpectModActions(bool enabled) {
    for (platform::Control* c : ModActions()) EXPECT_EQ(c->Enabled(), enabled);
  }

  Names StoredNames() {
    Names names;
    OpenStore()->GetValueNames(names);
    std::sort(names.begin(), names.end());
    return names;
  }

  Names YesNoQuestions() const {
    Names asked;
    for (const auto& s : dialogs.shown) {
      if (s.kind == Kind::YesNo) asked.push_back(s.text + " | " + s.caption);
    }
    return asked;
  }
};

// --- Picking a mod file ---------------------------------------------------------------------

TEST_F(ModCatalogue, BrowseStartsAtTheTypedTextAndKeepsTheLastChosenName) {
  const std::string chosen = MakeMod("downloads/first/Patch_D2.mpq", "first");
  Tfrm_main& win = Start();

  // Nothing typed, nothing chosen: the dialog opens without a start folder, the field stays.
  dialogs.AnswerOpenFile(std::nullopt);
  win.bt_browse.Click();
  EXPECT_EQ(win.le_modpath.Text(), "");

  dialogs.AnswerOpenFile(chosen);
  win.bt_browse.Click();
  EXPECT_EQ(win.le_modpath.Text(), chosen);

  // The whole typed text, not its folder, is where the dialog starts; a cancel puts the last
  // chosen name back into the field.
  const std::string typed = root / "downloads/second/my mod.mpq";
  win.le_modpath.SetText(typed);
  dialogs.AnswerOpenFile(std::nullopt);
  win.bt_browse.Click();
  EXPECT_EQ(win.le_modpath.Text(), chosen);

  ASSERT_EQ(dialogs.file_requests.size(), 3u);
  for (const platform::FileDialogRequest& r : dialogs.file_requests) {
    EXPECT_EQ(r.title, kModDialogTitle);
    EXPECT_EQ(r.filter, "Diablo 2 mod file (*.mpq)|*.mpq");
  }
  EXPECT_EQ(dialogs.file_requests[0].initial_dir, "");
  EXPECT_EQ(dialogs.file_requests[0].file_name, "");
  EXPECT_EQ(dialogs.file_requests[2].initial_dir, typed);
  EXPECT_EQ(dialogs.file_requests[2].file_name, chosen);
  EXPECT_TRUE(dialogs.unanswered.empty());
  EXPECT_TRUE(dialogs.Messages().empty());
  EXPECT_EQ(win.lb_mod.Count(), 0);  // browsing adds nothing
}

// --- Adding ---------------------------------------------------------------------------------

struct AddCase {
  const char* name;
  std::string path;   // below the test's root when it starts with "mods/", else as typed
  std::string title;  // as typed
  std::optional<std::string> stored_as;  // the value that must then hold the path
  Names listed;
  Names messages;
};
void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class AddToTheList : public ModCatalogue, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddToTheList, WritesTheTypedPairAndRefreshes) {
  const AddCase& c = GetParam();
  Preset("Exe path", exe);
  const std::string alpha = MakeMod("mods/alpha.mpq", "alpha");
  Preset("Alpha", alpha);
  MakeMod("mods/beta.mpq", "beta");
  Tfrm_main& win = Start();
  Select("Alpha");
  // Written from outside after start-up: it is listed only if the list is rebuilt.
  Preset("Outside", MakeMod("mods/outside.mpq", "outside"));
  const Names names_before = StoredNames();

  const std::string path = c.path.rfind("mods/", 0) == 0 ? root / c.path : c.path;
  win.le_modpath.SetText(path);
  win.le_modname.SetText(c.title);
  win.l_addtolist.Click();

  EXPECT_EQ(win.lb_mod.Items(), c.listed);
  if (c.stored_as) {
    EXPECT_EQ(Stored(*c.stored_as), path);
  } else {
    EXPECT_EQ(StoredNames(), names_before);
  }
  EXPECT_EQ(win.le_exepath.Text(), Stored("Exe path"));
  EXPECT_EQ(dialogs.Messages(), c.messages);
  EXPECT_EQ(Terminated(), !c.messages.empty());
  EXPECT_TRUE(dialogs.Errors().empty());
  // The fields keep their text; the refresh drops the selection and the mod actions.
  EXPECT_EQ(win.le_modpath.Text(), path);
  EXPECT_EQ(win.le_modname.Text(), c.title);
  EXPECT_EQ(win.lb_mod.ItemIndex(), -1);
  ExpectModActions(false);
  EXPECT_EQ(ReadFile(alpha), "alpha");
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, AddToTheList,
    ::testing::Values(
        AddCase{"NewTitle", "mods/beta.mpq", "Beta", "Beta", {"Alpha", "Beta", "Outside"}, {}},
        // Stored exactly as typed: the spaces stay part of the title and sort it first.
        AddCase{"SpacesAroundTheTitleKept",
                "mods/beta.mpq",
                "  Beta ",
                "  Beta ",
                {"  Beta ", "Alpha", "Outside"},
                {}},
        AddCase{"TitleInAnotherCaseReplacesTheMod",
                "mods/beta.mpq",
                "ALPHA",
                "Alpha",
                {"Alpha", "Outside"},
                {}},
        AddCase{"BlankTitleWritesNothing", "mods/beta.mpq", " \t ", {}, {"Alpha", "Outside"}, {}},
        AddCase{"BlankPathWritesNothing", " \t\r\n", "Beta", {}, {"Alpha", "Outside"}, {}},
        AddCase{"BothEmptyWriteNothing", "", "", {}, {"Alpha", "Outside"}, {}},
        // Not checked when added: the refresh reports it, forgets it and ends the program.
        AddCase{"PathOfNoFile",
                "mods/none.mpq",
                "Gamma",
                {},
                {"Alpha", "Outside"},
                {NotFound("Gamma")}},
        // A title that names a setting replaces that setting.
        AddCase{"TitleNamingTheExePathSetting",
                "mods/beta.mpq",
                "EXE PATH",
                "Exe path",
                {"Alpha", "Outside"},
                {}}),
    [](const auto& row) { return std::string(row.param.name); });

// --- Selection ------------------------------------------------------------------------------

TEST_F(ModCatalogue, SelectingShowsTheModAndEnablesItsActions) {
  PresetUsedCatalogue();
  const std::string alpha = MakeMod("mods/alpha/Patch_D2.mpq", "alpha");
  Preset("Alpha", alpha);
  Tfrm_main& win = Start();
  ExpectModActions(false);

  Select("Alpha");
  EXPECT_EQ(win.le_modpath.Text(), alpha);
  EXPECT_EQ(win.le_modname.Text(), "Alpha");
  ExpectModActions(true);

  Select(kOriginal);
  EXPECT_EQ(win.le_modpath.Text(), ReserveCopy());
  EXPECT_EQ(win.le_modname.Text(), kOriginal);
  ExpectModActions(true);

  // A click that leaves no row selected takes the actions away and leaves the fields.
  win.lb_mod.SetItemIndex(-1);
  win.lb_mod.Click();
  ExpectModActions(false);
  EXPECT_EQ(win.le_modpath.Text(), ReserveCopy());
  EXPECT_EQ(win.le_modname.Text(), kOriginal);
  EXPECT_TRUE(dialogs.shown.empty());
}

// The mod list has no menu: a right-click, or the menu key, selects nothing and leaves what the
// player typed into the fields.
TEST_F(ModCatalogue, ARightClickOnTheModListKeepsTheTypedPathAndTitle) {
  PresetUsedCatalogue();
  Preset("Alpha", MakeMod("mods/alpha/Patch_D2.mpq", "alpha"));
  Tfrm_main& win = Start();
  Select("Alpha");
  const std::string typed = root / "downloads/beta.mpq";
  win.le_modpath.SetText(typed);
  win.le_modname.SetText("Beta");

  // The menu of the row right-clicked, then of the selected one; both closed without a choice.
  win.lb_mod.ContextMenu(win.lb_mod.IndexOf(kOriginal), platform::Point{20, 5});
  win.lb_mod.ContextMenu(-1, platform::Point{});

  ASSERT_EQ(menus.shown.size(), 2u);
  EXPECT_EQ(menus.shown[0].name, kOriginal);
  EXPECT_EQ(menus.shown[1].name, "Alpha");
  for (const auto& menu : menus.shown) {
    EXPECT_EQ(menu.items, std::vector{platform::MenuItem::Check("Own characters", false)});
  }
  EXPECT_EQ(win.le_modpath.Text(), typed);
  EXPECT_EQ(win.le_modname.Text(), "Beta");
  EXPECT_EQ(win.lb_mod.ItemIndex(), win.lb_mod.IndexOf("Alpha"));
  ExpectModActions(true);
  EXPECT_TRUE(dialogs.shown.empty());
}

// --- Forgetting and deleting ----------------------------------------------------------------

// The list is alphabetical as the system's own sorted lists are (the tests run in a locale of no
// language, for which English stands in): letter case aside, accented letters beside their base
// letter; a title is still found in another letter case.
TEST_F(ModCatalogue, TheListIsAlphabeticalAndATitleIsFoundInAnyCase) {
  PresetUsedCatalogue();
  const Names titles = {"Zeta", "Über", "apple", "~tilde", "Éclair", "_under", "Beta"};
  for (std::size_t i = 0; i < titles.size(); ++i) {
    Preset(titles[i], MakeMod("mods/" + std::to_string(i) + ".mpq", titles[i]));
  }
  Tfrm_main& win = Start();
  EXPECT_EQ(win.lb_mod.Items(),
            (Names{"_under", "~tilde", "apple", "Beta", "Éclair", kOriginal, "Über", "Zeta"}));

  const int found = win.lb_mod.IndexOf("éCLAIR");
  ASSERT_EQ(found, 4);
  win.lb_mod.ClickItem(found);
  EXPECT_EQ(win.le_modname.Text(), "Éclair");
  EXPECT_EQ(ReadFile(win.le_modpath.Text()), "Éclair");
  EXPECT_EQ(win.lb_mod.IndexOf("BETA"), 3);
  EXPECT_EQ(win.lb_mod.IndexOf("üBER"), 6);
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ModCatalogue, RemoveFromTheListForgetsTheSelectedModOnly) {
  Preset("Exe path", exe);
  const std::string alpha = MakeMod("mods/alpha/Patch_D2.mpq", "alpha");
  const std::string beta = MakeMod("mods/beta/Patch_D2.mpq", "beta");
  Preset("Alpha", alpha);
  Preset("Beta", beta);
  Tfrm_main& win = Start();
  Select("Alpha");

  win.l_remove.Click();

  EXPECT_FALSE(Has("Alpha"));
  EXPECT_EQ(Stored("Beta"), beta);
  EXPECT_EQ(Stored("Exe path"), exe);
  EXPECT_EQ(win.lb_mod.Items(), Names{"Beta"});
  EXPECT_EQ(ReadFile(alpha), "alpha");  // the file is not touched
  EXPECT_EQ(win.lb_mod.ItemIndex(), -1);
  ExpectModActions(false);
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ModCatalogue, TheNextHandlerSeesWhatAnotherRunningCopyStored) {
  Preset("Exe path", exe);
  Preset("Alpha", MakeMod("mods/alpha/Patch_D2.mpq", "alpha"));
  Tfrm_main& win = Start();
  // Another copy of the program, running at the same time, adds a mod; "Add to the list" with
  // empty fields only lists the catalogue again.
  const std::string beta = MakeMod("mods/beta/Patch_D2.mpq", "beta");
  Preset("Beta", beta);
  win.l_addtolist.Click();
  EXPECT_EQ(win.lb_mod.Items(), (Names{"Alpha", "Beta"}));

  // It adds one more, whose file is gone, while a mod is forgotten here.
  Preset("Gamma", game + "gone.mpq");
  Select("Alpha");
  win.l_remove.Click();

  EXPECT_EQ(win.lb_mod.Items(), Names{"Beta"});
  EXPECT_EQ(dialogs.Messages(), Names{NotFound("Gamma")});
  EXPECT_EQ(StoredNames(), (Names{"Beta", "Exe path"}));
  EXPECT_TRUE(Terminated());
}

TEST_F(ModCatalogue, WithNoRowSelectedRemoveDoesNothingAndRemovePhisicallyOnlyDeletesTheFile) {
  // Without a stored game path the refresh leaves the mod actions as they are, so they stay
  // usable after the selection is gone.
  const std::string alpha = MakeMod("mods/alpha/Patch_D2.mpq", "alpha");
  const std::string loose = MakeMod("mods/loose/Patch_D2.mpq", "loose");
  Preset("Alpha", alpha);
  Tfrm_main& win = Start();
  Select("Alpha");
  win.le_modname.SetText("");
  win.bt_addtolist.Click();  // refreshes: no row selected any more
  ASSERT_EQ(win.lb_mod.ItemIndex(), -1);
  ExpectModActions(true);

  win.bt_remove.Click();
  EXPECT_EQ(Stored("Alpha"), alpha);
  EXPECT_EQ(win.lb_mod.Items(), Names{"Alpha"});

  win.le_modpath.SetText(loose);
  dialogs.AnswerYesNo(true);
  win.bt_remph.Click();
  EXPECT_FALSE(std::filesystem::exists(loose));
  EXPECT_FALSE(std::filesystem::exists(root / "mods/loose"));
  EXPECT_EQ(Stored("Alpha"), alpha);
  EXPECT_EQ(ReadFile(alpha), "alpha");
  EXPECT_EQ(win.lb_mod.Items(), Names{"Alpha"});
  EXPECT_TRUE(dialogs.Messages().empty());
}

enum class PathField { kSelectedMod, kMissingFile, kFolder, kAnotherFile };

struct RemphCase {
  const char* name;
  bool yes;
  bool other_file_beside;  // the mod's folder holds another file too
  PathField field;
  bool reports_failure;
  bool forgotten;
  bool mod_file_kept;
  bool mod_folder_kept;
};
void PrintTo(const RemphCase& c, std::ostream* os) { *os << c.name; }

class RemovePhisically : public ModCatalogue, public ::testing::WithParamInterface<RemphCase> {};

TEST_P(RemovePhisically, AsksThenDeletesTheFileInThePathField) {
  const RemphCase& c = GetParam();
  Preset("Exe path", exe);
  const std::string alpha = MakeMod("mods/alpha/Patch_D2.mpq", "alpha");
  const std::string beta = MakeMod("mods/beta/Patch_D2.mpq", "beta");
  const std::string other = MakeMod("mods/other/Other.mpq", "other");
  if (c.other_file_beside) MakeMod("mods/alpha/readme.txt", "read me");
  Preset("Alpha", alpha);
  Preset("Beta", beta);
  Tfrm_main& win = Start();
  Select("Alpha");
  switch (c.field) {
    case PathField::kSelectedMod:
      break;
    case PathField::kMissingFile:
      win.le_modpath.SetText(root / "mods/alpha/Gone.mpq");
      break;
    case PathField::kFolder:
      win.le_modpath.SetText(root / "mods/alpha");
      break;
    case PathField::kAnotherFile:
      win.le_modpath.SetText(other);
      break;
  }
  dialogs.AnswerYesNo(c.yes);

  win.l_remph.Click();

  EXPECT_EQ(YesNoQuestions(),
            Names{"Are you sure to delete specified mod file? | Delete patch file"});
  // The failure says its cause on the line after it.
  EXPECT_EQ(FirstLines(dialogs.Messages()),
            c.reports_failure ? Names{"Unable to delete file"} : Names{});
  // It names the file it could not delete, then says why.
  for (const std::string& message : dialogs.Messages()) {
    const std::string file = "\nIt could not delete " + win.le_modpath.Text() + ".\n";
    const std::size_t at = message.find(file);
    ASSERT_NE(at, std::string::npos) << message;
    const std::string cause = message.substr(at + file.size());
    EXPECT_TRUE(cause.find("not found") != std::string::npos ||
                cause.find("not a file") != std::string::npos)
        << message;
  }
  EXPECT_EQ(Has("Alpha"), !c.forgotten);
  EXPECT_EQ(win.lb_mod.Items(), (c.forgotten ? Names{"Beta"} : Names{"Alpha", "Beta"}));
  EXPECT_EQ(ReadFile(alpha), c.mod_file_kept ? "alpha" : "<missing>");
  EXPECT_EQ(std::filesystem::is_directory(root / "mods/alpha"), c.mod_folder_kept);
  if (c.other_file_beside) {
    EXPECT_EQ(ReadFile(root / "mods/alpha/readme.txt"), "read me");
  }
  const bool other_deleted = c.yes && c.field == PathField::kAnotherFile;
  EXPECT_EQ(ReadFile(other), other_deleted ? "<missing>" : "other");
  EXPECT_EQ(std::filesystem::exists(root / "mods/other"), !other_deleted);
  EXPECT_EQ(Stored("Beta"), beta);
  EXPECT_EQ(ReadFile(beta), "beta");
  EXPECT_TRUE(dialogs.Errors().empty());
  EXPECT_FALSE(Terminated());
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, RemovePhisically,
    ::testing::Values(RemphCase{"NoChangesNothing", false, false, PathField::kSelectedMod, false,
                                false, true, true},
                      RemphCase{"TheOnlyFileGoesWithItsFolder", true, false,
                                PathField::kSelectedMod, false, true, false, false},
                      RemphCase{"AFolderHoldingMoreStays", true, true, PathField::kSelectedMod,
                                false, true, false, true},
                      RemphCase{"AMissingFileCannotBeDeleted", true, false, PathField::kMissingFile,
                                true, false, true, true},
                      RemphCase{"AFolderIsNoFileToDelete", true, false, PathField::kFolder, true,
                                false, true, true},
                      // The field may have been edited since the selection: its file goes, the
                      // selected entry is forgotten.
                      RemphCase{"TheEditedPathIsWhatGoes", true, false, PathField::kAnotherFile,
                                false, true, true, true}),
    [](const auto& row) { return std::string(row.param.name); });

// --- Activation -----------------------------------------------------------------------------

TEST_F(ModCatalogue, FirstActivationTakesTheReserveCopyThenActivatesTheMod) {
  Preset("Exe path", exe);
  const std::string alpha = MakeMod("mods/alpha/Patch_D2.mpq", "alpha archive");
  Preset("Alpha", alpha);
  Tfrm_main& win = Start();
  Select("Alpha");
  // The dialog comes back until a file is chosen.
  dialogs.AnswerOpenFile(std::nullopt);
  dialogs.AnswerOpenFile(std::nullopt);
  dialogs.AnswerOpenFile(GamePatch());

  win.l_activate.Click();

  EXPECT_EQ(dialogs.Messages(), (Names{kAskOriginal, Activated("Alpha")}));
  ASSERT_EQ(dialogs.file_requests.size(), 3u);
  for (const auto& r : dialogs.file_requests) EXPECT_EQ(r.title, kModDialogTitle);
  EXPECT_TRUE(dialogs.unanswered.empty());
  EXPECT_EQ(ReadFile(ReserveCopy()), "original patch");
  EXPECT_EQ(ReadFile(GamePatch()), "alpha archive");
  EXPECT_EQ(ReadFile(alpha), "alpha archive");
  EXPECT_EQ(Stored(kOriginal), ReserveCopy());
  EXPECT_EQ(Stored("Last patch"), "Alpha");
  EXPECT_EQ(win.le_active.Text(), "Alpha");
  EXPECT_EQ(win.lb_mod.Items(), (Names{"Alpha", kOriginal}));
  // The selection is made again, with the fields and actions that go with it.
  EXPECT_EQ(win.lb_mod.ItemIndex(), win.lb_mod.IndexOf("Alpha"));
  EXPECT_EQ(WindowTestAccess::SelTitle(win), "Alpha");
  EXPECT_EQ(win.le_modpath.Text(), alpha);
  EXPECT_EQ(win.le_modname.Text(), "Alpha");
  ExpectModActions(true);
  EXPECT_EQ(Entries(game), (std::set<std::string>{"Game.exe", "Patch_D2.mpq", "save"}));
  EXPECT_TRUE(dialogs.Errors().empty());
  EXPECT_FALSE(Terminated());
}

TEST_F(ModCatalogue, AModPickedWithBrowseIsNeverTakenForTheOriginal) {
  Preset("Exe path", exe);
  const std::string alpha = MakeMod("mods/alpha/Patch_D2.mpq", "alpha");
  Preset("Alpha", alpha);
  Tfrm_main& win = Start();
  dialogs.AnswerOpenFile(alpha);
  win.bt_browse.Click();
  Select("Alpha");
  // Escape on the original-patch question: it asks again, and takes only what is picked.
  dialogs.AnswerOpenFile(std::nullopt);
  dialogs.AnswerOpenFile(GamePatch());

  win.bt_activate.Click();

  ASSERT_EQ(dialogs.file_requests.size(), 3u);
  for (std::size_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dialogs.file_requests[i].title, kModDialogTitle);
    EXPECT_EQ(dialogs.file_requests[i].file_name, "");  // nothing filled in
    EXPECT_EQ(dialogs.file_requests[i].initial_dir, game);
  }
  EXPECT_EQ(ReadFile(ReserveCopy()), "original patch");
  EXPECT_EQ(ReadFile(GamePatch()), "alpha");
  EXPECT_EQ(dialogs.Messages(), (Names{kAskOriginal, Activated("Alpha")}));
  // "..." still remembers the mod.
  EXPECT_EQ(win.OpenDialog.FileName(), alpha);
  dialogs.AnswerOpenFile(std::nullopt);
  win.bt_browse.Click();
  EXPECT_EQ(dialogs.file_requests.back().file_name, alpha);
}

TEST_F(ModCatalogue, WithoutAKnownGameTheOriginalPatchQuestionStartsWhereTheDialogLikes) {
  const std::string alpha = MakeMod("mods/alpha.mpq", "alpha");
  Preset("Alpha", alpha);
  Tfrm_main& win = Start();
  Select("Alpha");
  dialogs.AnswerOpenFile(GamePatch());
  win.bt_activate.Click();
  ASSERT_EQ(dialogs.file_requests.size(), 1u);
  EXPECT_EQ(dialogs.file_requests[0].initial_dir, "");
  EXPECT_EQ(dialogs.file_requests[0].file_name, "");
  EXPECT_EQ(ReadFile(ReserveCopy()), "original patch");
}

// A copy that takes long (here: a clock that moves on 300 ms whenever it is read) shows its
// progress window with the archive's name; the activation goes on as ever.
TEST_F(ModCatalogue, ALongActivationShowsItsProgress) {
  PresetUsedCatalogue();
  const std::string big(16 << 20, 'b');
  Preset("Big", MakeMod("mods/big/Big mod.mpq", big));
  std::chrono::milliseconds now{0};
  std::vector<std::string> seen;
  platform::SetFeedbackClock([&] {
    const std::string text = platform::ProgressWindowText();
    if (!text.empty() && (seen.empty() || seen.back() != text)) seen.push_back(text);
    return now += std::chrono::milliseconds(300);
  });
  Tfrm_main& win = Start();
  Select("Big");

  win.bt_activate.Click();
  platform::SetFeedbackClock(nullptr);

  EXPECT_EQ(seen, std::vector<std::string>{"Copying Big mod.mpq"});
  EXPECT_EQ(platform::ProgressWindowText(), "");
  EXPECT_TRUE(ReadFile(GamePatch()) == big);
  EXPECT_EQ(dialogs.Messages(), Names{Activated("Big")});
}

TEST_F(ModCatalogue, ModsAndTheOriginalActivateInTurn) {
  Preset("Exe path", exe);
  Preset("Alpha", MakeMod("mods/alpha.mpq", "alpha archive"));
  Preset("Beta", MakeMod("mods/beta.mpq", "beta archive"));
  Tfrm_main& win = Start();
  Select("Alpha");
  dialogs.AnswerOpenFile(GamePatch());
  win.bt_activate.Click();
  ASSERT_EQ(ReadFile(GamePatch()), "alpha archive");

  // The active mod activates again: copied anew, reported anew.
  WriteFile(GamePatch(), "changed by the game");
  win.bt_activate.Click();
  EXPECT_EQ(ReadFile(GamePatch()), "alpha archive");

  Select("Beta");
  win.bt_activate.Click();
  EXPECT_EQ(ReadFile(GamePatch()), "beta archive");
  EXPECT_EQ(win.le_active.Text(), "Beta");

  Select(kOriginal);
  win.bt_activate.Click();
  EXPECT_EQ(ReadFile(GamePatch()), "original patch");
  EXPECT_EQ(ReadFile(ReserveCopy()), "original patch");
  EXPECT_EQ(Stored("Last patch"), kOriginal);
  EXPECT_EQ(win.le_active.Text(), kOriginal);
  EXPECT_EQ(win.lb_mod.ItemIndex(), win.lb_mod.IndexOf(kOriginal));

  EXPECT_EQ(dialogs.Messages(), (Names{kAskOriginal, Activated("Alpha"), Activated("Alpha"),
                                       Activated("Beta"), Activated(kOriginal)}));
  EXPECT_EQ(dialogs.file_requests.size(), 1u);  // asked for the original only once
  EXPECT_EQ(Entries(game), (std::set<std::string>{"Game.exe", "Patch_D2.mpq", "save"}));
}

TEST_F(ModCatalogue, WithoutAStoredGamePathTheTargetIsPatchD2InTheCurrentFolder) {
  Preset(kOriginal, MakeMod("program/backup/Patch_D2.mpq", "original patch"));
  Preset("Alpha", MakeMod("mods/alpha.mpq", "alpha archive"));
  Tfrm_main& win = Start();
  Select("Alpha");

  win.bt_activate.Click();

  EXPECT_EQ(dialogs.Messages(), Names{Activated("Alpha")});
  EXPECT_EQ(ReadFile(root / "cwd/Patch_D2.mpq"), "alpha archive");
  EXPECT_EQ(ReadFile(GamePatch()), "original patch");
  EXPECT_EQ(Stored("Last patch"), "Alpha");
  EXPECT_EQ(win.le_active.Text(), "Alpha");
}

// The replaced archive can take the file system a while to free: it is let go on a thread of its
// own, with no event handled for it (a message box's loop would run that before painting the
// box), so that the message does not wait for it.
TEST_F(ModCatalogue, TheReplacedArchiveIsLetGoWithoutTheEventLoop) {
  PresetUsedCatalogue();
  Preset("Alpha", MakeMod("mods/alpha/Patch_D2.mpq", "alpha archive"));
  Tfrm_main& win = Start();
  if (HeldReplacedFiles(game) < 0) GTEST_SKIP() << "this system frees a replaced file at once";
  Select("Alpha");
  win.bt_activate.Click();
  EXPECT_EQ(dialogs.Messages(), Names{Activated("Alpha")});
  EXPECT_EQ(Stored("Last patch"), "Alpha");
  window::FinishLettingGo();
  EXPECT_EQ(HeldReplacedFiles(game), 0) << "the replaced archive waits for the event loop";
  EXPECT_EQ(ReadFile(GamePatch()), "alpha archive");
}

TEST_F(ModCatalogue, ActivationWithNoRowSelectedDoesNothingButThePreStep) {
  const std::string alpha = MakeMod("mods/alpha.mpq", "alpha");
  Preset("Alpha", alpha);
  Preset("Exe path", exe);
  WriteFile(saves + "Hero.d2s", "hero");
  Tfrm_main& win = Start();
  Select("Alpha");
  // Back in a state where the action is usable but nothing is selected.
  win.lb_mod.SetItemIndex(-1);
  ASSERT_TRUE(win.bt_activate.Enabled());
  ASSERT_EQ(win.lb_whereare.Items(), Names{"Hero"});
  win.lb_whereare.SetChecked(0, true);
  win.cb_asave.SetChecked(true);

  win.bt_activate.Click();

  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(ReadFile(GamePatch()), "original patch");
  EXPECT_FALSE(Has("Last patch"));
  EXPECT_FALSE(Has(kOriginal));
  EXPECT_EQ(win.le_active.Text(), "UNKNOWN");
  // The pre-step ran: the checked character is backed up and listed.
  EXPECT_EQ(ReadFile(backup_saves + "Hero.d2s"), "hero");
  EXPECT_EQ(win.lb_back.Items(), Names{"Hero"});
}

TEST_F(ModCatalogue, ASelectedModWhoseFileVanishedEndsTheFirstActivationAfterTheReserveCopy) {
  Preset("Exe path", exe);
  const std::string alpha = MakeMod("mods/alpha.mpq", "alpha");
  Preset("Alpha", alpha);
  Tfrm_main& win = Start();
  Select("Alpha");
  std::filesystem::remove(alpha);
  dialogs.AnswerOpenFile(GamePatch());

  win.bt_activate.Click();

  // The refresh in the middle forgets the mod; with its row gone there is nothing to activate.
  EXPECT_EQ(dialogs.Messages(), (Names{kAskOriginal, NotFound("Alpha")}));
  EXPECT_TRUE(Terminated());
  EXPECT_FALSE(Has("Alpha"));
  EXPECT_EQ(Stored(kOriginal), ReserveCopy());
  EXPECT_EQ(Stored("Last patch"), kOriginal);
  EXPECT_EQ(win.lb_mod.Items(), Names{kOriginal});
  EXPECT_EQ(ReadFile(GamePatch()), "original patch");
}

enum class ReserveGone { kFileDeletedOutside, kForgottenFromTheList, kRemovedPhisically };

struct ReserveGoneCase {
  const char* name;
  ReserveGone how;
};
void PrintTo(const ReserveGoneCase& c, std::ostream* os) { *os << c.name; }

class ReserveCopyGone : public ModCatalogue,
                        public ::testing::WithParamInterface<ReserveGoneCase> {};

TEST_P(ReserveCopyGone, TheNextActivationAsksForTheOriginalAgain) {
  PresetUsedCatalogue();
  WriteFile(ReserveCopy(), "older reserve");
  Preset("Alpha", MakeMod("mods/alpha.mpq", "alpha archive"));
  Tfrm_main& win = Start();
  switch (GetParam().how) {
    case ReserveGone::kFileDeletedOutside:
      std::filesystem::remove(ReserveCopy());
      break;
    case ReserveGone::kForgottenFromTheList:
      Select(kOriginal);
      win.bt_remove.Click();
      ASSERT_FALSE(Has(kOriginal));
      ASSERT_EQ(ReadFile(ReserveCopy()), "older reserve");
      break;
    case ReserveGone::kRemovedPhisically:
      Select(kOriginal);
      dialogs.AnswerYesNo(true);
      win.bt_remph.Click();
      ASSERT_FALSE(Has(kOriginal));
      ASSERT_FALSE(std::filesystem::exists(ReserveCopy()));
      // The backup folder still holds the saves folder, so it stays.
      EXPECT_TRUE(std::filesystem::is_directory(program + Native("backup/save")));
      break;
  }
  EXPECT_TRUE(dialogs.Messages().empty());
  Select("Alpha");
  // The copy still on disk is offered; the player shows the original instead.
  if (GetParam().how == ReserveGone::kForgottenFromTheList) dialogs.AnswerYesNo(false);
  dialogs.AnswerOpenFile(GamePatch());

  win.bt_activate.Click();

  EXPECT_TRUE(dialogs.unanswered.empty());
  EXPECT_EQ(dialogs.Messages(), (Names{kAskOriginal, Activated("Alpha")}));
  EXPECT_EQ(ReadFile(ReserveCopy()), "original patch");
  EXPECT_EQ(Stored(kOriginal), ReserveCopy());
  EXPECT_EQ(ReadFile(GamePatch()), "alpha archive");
  EXPECT_EQ(Stored("Last patch"), "Alpha");
  EXPECT_EQ(win.le_active.Text(), "Alpha");
  EXPECT_EQ(win.lb_mod.Items(), (Names{"Alpha", kOriginal}));
  EXPECT_FALSE(Terminated());
  // A reserve copy that was still on disk is kept beside the new one, never overwritten.
  if (GetParam().how == ReserveGone::kForgottenFromTheList) {
    EXPECT_EQ(ReadFile(program + "backup/Patch_D2.1.mpq"), "older reserve");
  } else {
    EXPECT_FALSE(std::filesystem::exists(program + "backup/Patch_D2.1.mpq"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Activation, ReserveCopyGone,
    ::testing::Values(ReserveGoneCase{"FileDeletedOutside", ReserveGone::kFileDeletedOutside},
                      ReserveGoneCase{"ForgottenFromTheList", ReserveGone::kForgottenFromTheList},
                      ReserveGoneCase{"RemovedPhisically", ReserveGone::kRemovedPhisically}),
    [](const auto& row) { return std::string(row.param.name); });

// The original patch's entry forgotten while a mod is active: the reserve copy is still in
// backup/, and the next activation offers it before it asks for the original, which the game's
// archive (holding the mod now) cannot be.
enum class Shows { kNothing, kTheOriginalFromElsewhere, kTheGamesArchive };

struct ForgottenCase {
  const char* name;
  bool kept_copy_is_a_mod;     // a mod was taken for the original once, before
  std::optional<bool> answer;  // to the offer; nullopt: no offer is made
  Shows shows;                 // when asked for the original
  Names messages;              // after Alpha's activation
  const char* reserve_copy;    // its content afterwards
  const char* numbered_copy;   // backup/Patch_D2.1.mpq's
  bool activated;              // Beta is the active mod
};
void PrintTo(const ForgottenCase& c, std::ostream* os) { *os << c.name; }

class ForgottenOriginal : public ModCatalogue,
                          public ::testing::WithParamInterface<ForgottenCase> {};

TEST_P(ForgottenOriginal, TheReserveCopyIsOfferedAndNoModIsTakenForTheOriginal) {
  const ForgottenCase& c = GetParam();
  PresetUsedCatalogue();
  Preset("Alpha", MakeMod("mods/alpha.mpq", "alpha archive"));
  Preset("Beta", MakeMod("mods/beta.mpq", "beta archive"));
  const std::string elsewhere = MakeMod("cd/Patch_D2.mpq", "original from the CD");
  Tfrm_main& win = Start();
  Select("Alpha");
  win.bt_activate.Click();
  ASSERT_EQ(ReadFile(GamePatch()), "alpha archive");
  Select(kOriginal);
  win.bt_remove.Click();
  ASSERT_FALSE(Has(kOriginal));
  if (c.kept_copy_is_a_mod) WriteFile(ReserveCopy(), "alpha archive");
  Select("Beta");
  if (c.answer) dialogs.AnswerYesNo(*c.answer);
  switch (c.shows) {
    case Shows::kNothing:
      break;
    case Shows::kTheOriginalFromElsewhere:
      dialogs.AnswerOpenFile(elsewhere);
      break;
    case Shows::kTheGamesArchive:
      dialogs.AnswerOpenFile(GamePatch());
      break;
  }
  const Names before = dialogs.Messages();

  win.bt_activate.Click();

  const std::string question = "A reserve copy of the original patch is already kept in\n" +
                               ReserveCopy() +
                               "\nUse it as Original Diablo patch? With No, you show the original "
                               "patch again, and this copy is kept beside the new one under a "
                               "numbered name. | Reserve copy";
  EXPECT_EQ(YesNoQuestions(), c.answer ? Names{question} : Names{});
  for (const auto& s : dialogs.shown) {
    if (s.kind == Kind::YesNo) {
      EXPECT_EQ(s.default_answer, platform::YesNoDefault::kYes);
    }
  }
  EXPECT_EQ(dialogs.file_requests.size(), c.shows == Shows::kNothing ? 0u : 1u);
  EXPECT_TRUE(dialogs.unanswered.empty());
  Names messages = dialogs.Messages();
  messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(before.size()));
  EXPECT_EQ(messages, c.messages);
  EXPECT_EQ(ReadFile(ReserveCopy()), c.reserve_copy);
  EXPECT_EQ(ReadFile(program + "backup/Patch_D2.1.mpq"), c.numbered_copy);
  EXPECT_FALSE(std::filesystem::exists(program + "backup/Patch_D2.2.mpq"));
  EXPECT_EQ(ReadFile(GamePatch()), c.activated ? "beta archive" : "alpha archive");
  EXPECT_EQ(Stored("Last patch"), c.activated ? "Beta" : "Alpha");
  EXPECT_EQ(win.le_active.Text(), c.activated ? "Beta" : "Alpha");
  EXPECT_EQ(Has(kOriginal), c.activated);
  EXPECT_EQ(win.lb_mod.Items(),
            c.activated ? (Names{"Alpha", "Beta", kOriginal}) : (Names{"Alpha", "Beta"}));
  EXPECT_FALSE(Terminated());
  if (!c.activated) return;
  // The entry stands for the reserve copy again: activating it brings back what it holds.
  EXPECT_EQ(Stored(kOriginal), ReserveCopy());
  Select(kOriginal);
  win.bt_activate.Click();
  EXPECT_EQ(ReadFile(GamePatch()), c.reserve_copy);
}

INSTANTIATE_TEST_SUITE_P(
    Activation, ForgottenOriginal,
    ::testing::Values(
        ForgottenCase{"YesTakesTheKeptCopy",
                      false,
                      true,
                      Shows::kNothing,
                      {Activated("Beta")},
                      "original patch",
                      "<missing>",
                      true},
        ForgottenCase{"NoAsksForTheOriginalAndKeepsTheCopyBeside",
                      false,
                      false,
                      Shows::kTheOriginalFromElsewhere,
                      {kAskOriginal, Activated("Beta")},
                      "original from the CD",
                      "original patch",
                      true},
        ForgottenCase{"NoThenTheGamesArchiveHoldingAModIsRefused",
                      false,
                      false,
                      Shows::kTheGamesArchive,
                      {kAskOriginal, SameAsMod("Alpha")},
                      "original patch",
                      "<missing>",
                      false},
        // A copy that is a mod is not offered as the original; it is kept beside as ever.
        ForgottenCase{"AKeptCopyThatIsAModIsNotOffered",
                      true,
                      std::nullopt,
                      Shows::kTheOriginalFromElsewhere,
                      {kAskOriginal, Activated("Beta")},
                      "original from the CD",
                      "alpha archive",
                      true}),
    [](const auto& row) { return std::string(row.param.name); });

// The first activation: a mod's own file shown as the original is refused, and nothing of it
// stays behind; asked again, the real one is taken.
TEST_F(ModCatalogue, AModsFileShownAsTheOriginalIsRefused) {
  Preset("Exe path", exe);
  const std::string alpha = MakeMod("mods/alpha/Patch_D2.mpq", "alpha archive");
  Preset("Alpha", alpha);
  Preset("Beta", MakeMod("mods/beta/Patch_D2.mpq", "beta archive"));
  Tfrm_main& win = Start();
  Select("Beta");
  dialogs.AnswerOpenFile(alpha);

  win.bt_activate.Click();

  EXPECT_EQ(dialogs.Messages(), (Names{kAskOriginal, SameAsMod("Alpha")}));
  EXPECT_FALSE(Has(kOriginal));
  EXPECT_FALSE(Has("Last patch"));
  EXPECT_FALSE(std::filesystem::exists(ReserveCopy()));
  EXPECT_EQ(ReadFile(GamePatch()), "original patch");
  EXPECT_EQ(ReadFile(alpha), "alpha archive");
  EXPECT_EQ(win.lb_mod.Items(), (Names{"Alpha", "Beta"}));
  EXPECT_EQ(win.le_active.Text(), "UNKNOWN");

  dialogs.AnswerOpenFile(GamePatch());
  win.bt_activate.Click();
  EXPECT_EQ(dialogs.Messages(),
            (Names{kAskOriginal, SameAsMod("Alpha"), kAskOriginal, Activated("Beta")}));
  EXPECT_EQ(ReadFile(ReserveCopy()), "original patch");
  EXPECT_EQ(ReadFile(GamePatch()), "beta archive");
  EXPECT_TRUE(dialogs.unanswered.empty());
}

// --- Failures -------------------------------------------------------------------------------

enum class Fault {
  kTargetReadOnly,
  kTargetLocked,
  kGameFolderMissing,
  kWriteFailsPartWay,
  kModFileMissing,
  kModPathIsAFolder,
  kModArchiveHeld,
};

// The file a failure message names.
enum class Named { kNone, kModArchive, kGameArchive };

struct FailureCase {
  const char* name;
  Fault fault;
  const char* message;  // the first line
  const char* cause;    // in the lines after it; "" for none
  bool advice;          // a last line that says what to do about the game's folder
  Named named;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ActivationFailure : public ModCatalogue, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ActivationFailure, IsReportedAndChangesNothing) {
  const FailureCase& c = GetParam();
  PresetUsedCatalogue();
  if (c.fault == Fault::kGameFolderMissing) Preset("Exe path", root / "gone/Game.exe");
  // Large enough that a write limit cuts the copy off part-way.
  const std::string big(1 << 20, 'm');
  const std::string mod = MakeMod("mods/big/Patch_D2.mpq", big);
  Preset("Big", mod);
  Tfrm_main& win = Start();
  Select("Big");
  ASSERT_EQ(win.le_active.Text(), kOriginal);
  const std::set<std::string> game_entries = Entries(game);

  std::optional<HeldFile> lock;
  std::unique_ptr<FileSizeLimit> limit;
  switch (c.fault) {
    case Fault::kTargetReadOnly:
      ASSERT_TRUE(MakeReadOnly(GamePatch()));
      break;
    case Fault::kTargetLocked:
      lock.emplace(GamePatch());
      ASSERT_TRUE(lock->held());
      break;
    case Fault::kGameFolderMissing:
      break;
    case Fault::kWriteFailsPartWay:
      limit = LimitFileSize(64 * 1024);
      if (limit == nullptr) GTEST_SKIP() << "no limit on a file's size to set here";
      break;
    case Fault::kModFileMissing:
      std::filesystem::remove(mod);
      break;
    case Fault::kModPathIsAFolder:
      std::filesystem::remove(mod);
      std::filesystem::create_directories(mod);
      break;
    case Fault::kModArchiveHeld:
      if (storage::kPathSeparator == '/')
        GTEST_SKIP() << "a lock keeps no file from being read here";
      lock.emplace(mod);
      ASSERT_TRUE(lock->held());
      break;
  }

  win.bt_activate.Click();
  limit.reset();
  lock.reset();

  // On Windows a patch archive held open so stops the activation before any copy, and the
  // message says which file is held (and by which program, where the system tells); it is not
  // the game, which does not run. On Linux a lock that this program holds is none of another's.
  if (c.fault == Fault::kTargetLocked && storage::kPathSeparator == '\\') {
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    const std::string said = dialogs.Messages()[0];
    EXPECT_TRUE(
        said.ends_with(" holds " + GamePatch() + " open. Close it first: nothing was copied."))
        << said;
    EXPECT_EQ(ReadFile(GamePatch()), "original patch");
    return;
  }
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  const std::string shown = dialogs.Messages()[0];
  EXPECT_EQ(shown.substr(0, shown.find('\n')), c.message);
  const std::string cause =
      shown.find('\n') == std::string::npos ? std::string() : shown.substr(shown.find('\n') + 1);
  EXPECT_EQ(cause.empty(), std::string(c.cause).empty()) << shown;
  EXPECT_NE(cause.find(c.cause), std::string::npos) << shown;
  EXPECT_EQ(cause.find("Close the game if it is running") != std::string::npos, c.advice) << shown;
  const std::string game_archive =
      storage::FolderPart(Stored("Exe path")) + std::string("Patch_D2.mpq");
  EXPECT_EQ(cause.find("It could not read " + mod + ".") != std::string::npos,
            c.named == Named::kModArchive)
      << shown;
  EXPECT_EQ(cause.find("It could not write " + game_archive + ".") != std::string::npos,
            c.named == Named::kGameArchive)
      << shown;
  EXPECT_EQ(Stored("Last patch"), kOriginal);
  EXPECT_EQ(win.le_active.Text(), kOriginal);
  EXPECT_EQ(ReadFile(GamePatch()), "original patch");
  EXPECT_EQ(Entries(game), game_entries);
  EXPECT_FALSE(std::filesystem::exists(root / "gone"));
  EXPECT_EQ(Entries(root / "cwd"), std::set<std::string>{});
  EXPECT_EQ(ReadFile(ReserveCopy()), "original patch");
  EXPECT_TRUE(dialogs.file_requests.empty());
  EXPECT_TRUE(dialogs.Errors().empty());
  EXPECT_FALSE(Terminated());
}

INSTANTIATE_TEST_SUITE_P(
    Activation, ActivationFailure,
    ::testing::Values(
        FailureCase{"TargetReadOnly", Fault::kTargetReadOnly, "Error while mod activation",
                    "Access is denied", true, Named::kGameArchive},
        FailureCase{"TargetLockedByAnotherProgram", Fault::kTargetLocked,
                    "Error while mod activation", "in use by another program", true,
                    Named::kGameArchive},
        FailureCase{"GameFolderMissing", Fault::kGameFolderMissing, "Error while mod activation",
                    "not found", false, Named::kGameArchive},
        FailureCase{"WriteFailsPartWay", Fault::kWriteFailsPartWay, "Error while mod activation",
                    "The disk is full", false, Named::kGameArchive},
        // The game's folder is not at fault: no advice for it.
        FailureCase{"ModArchiveHeldByAnotherProgram", Fault::kModArchiveHeld,
                    "Error while mod activation", "in use by another program", false,
                    Named::kModArchive},
        FailureCase{"ModFileMissing", Fault::kModFileMissing,
                    "There is no mod file at the specified directory", "", false, Named::kNone},
        FailureCase{"ModPathNamesAFolder", Fault::kModPathIsAFolder,
                    "There is no mod file at the specified directory", "", false, Named::kNone}),
    [](const auto& row) { return std::string(row.param.name); });

enum class ReserveFault { kOlderCopyReadOnly, kOlderCopyLocked, kOriginalMissing };

struct ReserveFailureCase {
  const char* name;
  ReserveFault fault;
  const char* cause;
};
void PrintTo(const ReserveFailureCase& c, std::ostream* os) { *os << c.name; }

class ReserveCopyFailure : public ModCatalogue,
                           public ::testing::WithParamInterface<ReserveFailureCase> {};

TEST_P(ReserveCopyFailure, KeepsTheOlderCopyRecordsNothingAndAsksAgainNextTime) {
  const ReserveFault fault = GetParam().fault;
  Preset("Exe path", exe);
  Preset("Last patch", "Alpha");
  Preset("Alpha", MakeMod("mods/alpha.mpq", "alpha archive"));
  // A reserve copy from before, no longer in the catalogue.
  WriteFile(ReserveCopy(), "older reserve");
  Tfrm_main& win = Start();
  Select("Alpha");
  const std::set<std::string> backup_entries = Entries(program + "backup");

  std::optional<HeldFile> lock;
  std::string original = GamePatch();
  switch (fault) {
    case ReserveFault::kOlderCopyReadOnly:
      ASSERT_TRUE(MakeReadOnly(ReserveCopy()));
      break;
    case ReserveFault::kOlderCopyLocked:
      lock.emplace(ReserveCopy());
      ASSERT_TRUE(lock->held());
      break;
    case ReserveFault::kOriginalMissing:
      original = root / "nowhere/Patch_D2.mpq";
      break;
  }
  // The older copy is offered; the player shows the original instead.
  dialogs.AnswerYesNo(false);
  dialogs.AnswerOpenFile(original);

  win.bt_activate.Click();
  lock.reset();

  EXPECT_EQ(FirstLines(dialogs.Messages()),
            (Names{kAskOriginal, "Error while reserve copy process"}));
  // It names the file it could not read or write, says why, and gives no advice for the game's
  // folder, which is not at fault.
  ASSERT_EQ(dialogs.Messages().size(), 2u);
  // On Windows a held older copy cannot be kept beside under a numbered name (it has no second
  // name, and cannot be read to copy); elsewhere its new name is a second link to it.
  const bool not_kept = fault == ReserveFault::kOlderCopyLocked && storage::kPathSeparator == '\\';
  const std::string file =
      fault == ReserveFault::kOriginalMissing ? "It could not read " + original + "."
      : not_kept ? "It could not keep " + ReserveCopy() + " under a numbered name."
                 : "It could not write " + ReserveCopy() + ".";
  const std::string shown = dialogs.Messages()[1];
  EXPECT_EQ(shown.substr(0, shown.find('\n', shown.find('\n') + 1)),
            "Error while reserve copy process\n" + file);
  if (!not_kept) {
    EXPECT_NE(shown.find(GetParam().cause), std::string::npos) << shown;
  }
  EXPECT_EQ(shown.find("Close the game if it is running"), std::string::npos) << shown;
  EXPECT_EQ(ReadFile(ReserveCopy()), "older reserve");
  EXPECT_EQ(Entries(program + "backup"), backup_entries);
  EXPECT_FALSE(Has(kOriginal));
  EXPECT_EQ(Stored("Last patch"), "Alpha");
  EXPECT_EQ(ReadFile(GamePatch()), "original patch");
  EXPECT_EQ(win.lb_mod.Items(), Names{"Alpha"});
  EXPECT_TRUE(dialogs.Errors().empty());

  // Once the copy can be made, the next activation asks again and goes through.
  MakeWritable(ReserveCopy());
  dialogs.AnswerYesNo(false);
  dialogs.AnswerOpenFile(GamePatch());
  win.bt_activate.Click();
  EXPECT_TRUE(dialogs.unanswered.empty());
  EXPECT_EQ(FirstLines(dialogs.Messages()), (Names{kAskOriginal, "Error while reserve copy process",
                                                   kAskOriginal, Activated("Alpha")}));
  EXPECT_EQ(ReadFile(ReserveCopy()), "original patch");
  EXPECT_EQ(ReadFile(GamePatch()), "alpha archive");
  EXPECT_EQ(ReadFile(program + "backup/Patch_D2.1.mpq"), "older reserve");
}

INSTANTIATE_TEST_SUITE_P(
    Activation, ReserveCopyFailure,
    ::testing::Values(ReserveFailureCase{"OlderCopyReadOnly", ReserveFault::kOlderCopyReadOnly,
                                         "Access is denied"},
                      ReserveFailureCase{"OlderCopyLocked", ReserveFault::kOlderCopyLocked,
                                         "in use by another program"},
                      ReserveFailureCase{"OriginalMissing", ReserveFault::kOriginalMissing,
                                         "not found"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
