// Start-up, the mod list refresh, and the close sequence of the main window.
#include <sys/stat.h>

#include "build_config.h"
#include "support/scripted_dialogs.h"
#include "window/window_fixture.h"

namespace {

using Kind = platform::ScriptedDialogs::Shown::Kind;

// The refresh's message is compared whole, so the CR LF and both full stops belong to it:
// NotFound("Beta") gives "File of Beta mod was not found.", then "Please restart program." on a
// line of its own.
std::string NotFound(const std::string& title) {
  return "File of " + title + " mod was not found.\r\nPlease restart program.";
}

// A plate and its caption label are separate controls with their own enabled state, so both of
// each pair are returned. The pointers are good while this window lives; the next Start() replaces
// it.
std::vector<platform::Control*> ModActions(Tfrm_main& w) {
  return {&w.bt_activate, &w.l_activate, &w.bt_remove, &w.l_remove, &w.bt_remph, &w.l_remph};
}

TEST_F(WindowTest, FirstRunShowsAnEmptyCatalogueAndCreatesTheBackupFolders) {
  Tfrm_main& win = Start();

  EXPECT_EQ(win.lb_mod.Count(), 0);
  EXPECT_EQ(win.lb_back.Count(), 0);
  EXPECT_EQ(win.le_exepath.Text(), "UNKNOWN");
  EXPECT_EQ(win.le_active.Text(), "UNKNOWN");
  for (platform::Control* c : ModActions(win)) EXPECT_FALSE(c->Enabled());
  for (platform::Control* c : std::vector<platform::Control*>{&win.bt_backup, &win.l_backup,
                                                              &win.bt_restore, &win.l_restore}) {
    EXPECT_FALSE(c->Enabled());
  }
  EXPECT_TRUE(std::filesystem::is_directory(program + "backup"));
  EXPECT_TRUE(std::filesystem::is_directory(backup_saves));
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_FALSE(Terminated());
  // The main key exists in the settings from the first run on.
  auto store = OpenSettings(root.path().string());
  // OpenKey is called with false so that the check does not make the key it looks for; OpenStore
  // passes true and would prove nothing here.
  EXPECT_TRUE(store->OpenKey("Software\\Kelvasto\\Orrikan", false));
}

// A first start makes the main key and its "auto" subkey, both empty, and nothing else; a second
// start finds them and leaves the settings as they are.
TEST_F(WindowTest, StartUpMakesTheMainKeyAndItsSubkeyOnceAndNothingElse) {
  const std::string main_key = "Software\\Kelvasto\\Orrikan";
  std::string first_file;
  struct stat first_stat {};
  for (const char* start : {"first start", "second start"}) {
    SCOPED_TRACE(start);
    // The second Start() builds the new window before the first one is destroyed, because the
    // assignment in the fixture evaluates its right side first.
    Start();
    auto store = OpenSettings(root.path().string());
    std::vector<std::string> names;
    for (const std::string& key : {main_key, main_key + "\\auto"}) {
      EXPECT_TRUE(store->OpenKey(key, false)) << key;
      store->GetValueNames(names);
      EXPECT_EQ(names, std::vector<std::string>{}) << key;
      store->CloseKey();
      // Where a key opened from the one already open would have landed.
      EXPECT_FALSE(store->OpenKey(key + "\\Software", false)) << key;
    }
    if (StorePath().empty()) continue;  // the registry: no file to look at
    struct stat now {};
    ASSERT_EQ(::stat(StorePath().c_str(), &now), 0);
    if (first_file.empty()) {
      first_file = ReadFile(StorePath());
      first_stat = now;
    } else {
      EXPECT_EQ(ReadFile(StorePath()), first_file);
      // Equal text would not reveal the same content saved to a new file put in the old one's
      // place; a changed inode number would.
      EXPECT_EQ(now.st_ino, first_stat.st_ino) << "the settings file was written again";
    }
  }
}

TEST_F(WindowTest, WindowMakeUp) {
  Tfrm_main& win = Start();
  EXPECT_EQ(win.Caption(), "Tandrivel v3.0");
  EXPECT_EQ(win.Bounds().width, 701);
  EXPECT_EQ(win.Bounds().height, 338);

  struct Row {
    platform::Control* control;
    platform::Control* parent;
    platform::Rect bounds;
  };
  Tfrm_main* form = &win;
  // Bounds are left, top, width and height, counted from the parent's corner: lb_mod at {1, 1}
  // inside Panel at {282, 12} stands at 283, 13 in the form. Moving a control to another panel
  // therefore changes both its parent and its numbers here.
  const Row rows[] = {
      {&win.bg, form, {0, 0, 701, 338}},
      {&win.bt_exit, form, {6, 233, 260, 26}},
      {&win.l_exit, form, {127, 237, 23, 16}},
      {&win.bt_addtolist, form, {6, 101, 260, 26}},
      {&win.bt_activate, form, {6, 138, 260, 26}},
      {&win.btlogo, form, {15, 284, 125, 47}},
      {&win.Panel, form, {282, 12, 242, 318}},
      {&win.bt_remph, &win.Panel, {4, 286, 234, 26}},
      {&win.bt_remove, &win.Panel, {4, 255, 233, 26}},
      {&win.le_active, &win.Panel, {3, 231, 236, 16}},
      {&win.lb_mod, &win.Panel, {1, 1, 240, 202}},
      {&win.le_modpath, form, {6, 32, 185, 21}},
      {&win.bt_browse, form, {200, 32, 65, 21}},
      {&win.le_modname, form, {6, 72, 260, 21}},
      {&win.Panel_run, form, {3, 172, 268, 54}},
      {&win.bt_rungame, &win.Panel_run, {4, 4, 260, 26}},
      {&win.le_exepath, &win.Panel_run, {74, 35, 143, 14}},
      {&win.bt_exebrowse, &win.Panel_run, {225, 34, 40, 14}},
      {&win.Panel_back, form, {528, 12, 167, 280}},
      {&win.bt_restore, &win.Panel_back, {6, 128, 154, 26}},
      {&win.bt_backup, &win.Panel_back, {6, 4, 154, 26}},
      {&win.lb_back, &win.Panel_back, {1, 160, 158, 93}},
      {&win.lb_whereare, &win.Panel_back, {1, 33, 158, 89}},
      {&win.cb_asave, &win.Panel_back, {5, 258, 13, 14}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.control->Parent(), row.parent);
    EXPECT_EQ(row.control->Bounds(), row.bounds)
        << row.bounds.left << "," << row.bounds.top << " " << row.bounds.width;
  }
  EXPECT_TRUE(win.le_exepath.ReadOnly());
  EXPECT_TRUE(win.le_active.ReadOnly());
  EXPECT_FALSE(win.le_modpath.ReadOnly());
  EXPECT_TRUE(win.lb_mod.Sorted());
  EXPECT_TRUE(win.lb_back.Sorted());
  EXPECT_FALSE(win.lb_whereare.Sorted());
  EXPECT_EQ(win.GetFont().family, "MS Sans Serif");
  EXPECT_EQ(win.GetFont().pixel_height, 11);
  EXPECT_EQ(win.l_activate.GetFont().family, "Tahora");
  EXPECT_EQ(win.le_exepath.LabelCaption(), "Exe-file Path");
}

// A screen reader names every plate by its caption, and every field by its label.
TEST_F(WindowTest, PlatesAndFieldsAreNamedByTheirCaptions) {
  Tfrm_main& win = Start();
  const std::pair<platform::Plate*, platform::PlateLabel*> plates[] = {
      {&win.bt_exit, &win.l_exit},         {&win.bt_addtolist, &win.l_addtolist},
      {&win.bt_activate, &win.l_activate}, {&win.bt_remph, &win.l_remph},
      {&win.bt_remove, &win.l_remove},     {&win.bt_rungame, &win.l_rungame},
      {&win.bt_restore, &win.l_restore},   {&win.bt_backup, &win.l_backup},
  };
  for (const auto& [plate, caption] : plates) {
    // Without this check a plate and a caption that are both empty would compare equal and pass.
    EXPECT_FALSE(caption->Caption().empty());
    EXPECT_EQ(plate->AccessibleName(), caption->Caption());
  }
  for (platform::LabelledEdit* edit :
       {&win.le_modpath, &win.le_modname, &win.le_active, &win.le_exepath}) {
    EXPECT_EQ(edit->AccessibleName(), edit->LabelCaption());
  }
}

// Settings and mods share one key: "Exe path" and "Last patch" are the program's own settings, and
// the other names are mod titles whose values are archive paths. Five values are stored, so three
// titles reach the list. "Exe path" has to be there, since without it "Last patch" is taken for a
// mod.
TEST_F(WindowTest, RefreshHidesSettingsAndShowsThemInTheirFields) {
  Preset("Exe path", exe);
  Preset("Last patch", "Zeta");
  Preset("Zeta", MakeMod("mods/zeta/Patch_D2.mpq", "zeta"));
  Preset("alpha", MakeMod("mods/alpha/Patch_D2.mpq", "alpha"));
  Preset("Original Diablo patch", MakeMod("program/backup/Patch_D2.mpq", "original"));

  Tfrm_main& win = Start();

  // The sort ignores letter case: by character codes "Original Diablo patch" (O is 79) would come
  // before "alpha" (a is 97).
  EXPECT_EQ(win.lb_mod.Items(),
            (std::vector<std::string>{"alpha", "Original Diablo patch", "Zeta"}));
  EXPECT_EQ(win.le_exepath.Text(), exe);
  EXPECT_EQ(win.le_active.Text(), "Zeta");
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_FALSE(Terminated());
}

// One case of the missing-files test. The name does double duty: it becomes the test's name and
// also picks extra set-up in the test body, so renaming a case can change what it sets up.
struct MissingCase {
  const char* name;
  bool exe_path_stored;
  std::vector<std::pair<std::string, bool>> mods;  // title, file present
  // Titles in the order the messages appear, which is the list's order and not that of the stored
  // mods.
  std::vector<std::string> reported;
  std::vector<std::string> listed;
};

class MissingModFiles : public WindowTest, public ::testing::WithParamInterface<MissingCase> {};

// Each title is stored with a path, but the file behind it is written only when its flag is true.
// In OneMissing, Alpha and Beta are both stored and Beta's file is absent: one message, Beta gone
// from list and settings, Alpha kept in both, and the program set to terminate.
TEST_P(MissingModFiles, AreReportedForgottenAndEndTheProgram) {
  const MissingCase& c = GetParam();
  if (c.exe_path_stored) Preset("Exe path", exe);
  for (const auto& [title, present] : c.mods) {
    const std::string path = root / ("mods/" + title + ".mpq");
    if (present) WriteFile(path, title);
    Preset(title, path);
  }
  // Puts a folder at the very path stored for Dir, so something exists there but is no file. The
  // std::string makes this a comparison of text; two plain char pointers would be compared by
  // address.
  if (std::string(c.name) == "FolderCountsAsMissing") {
    std::filesystem::create_directories(root / "mods/Dir.mpq");
  }

  Tfrm_main& win = Start();

  std::vector<std::string> expected_messages;
  for (const std::string& title : c.reported) expected_messages.push_back(NotFound(title));
  // The whole vector is compared, so order counts: TwoMissing stores Delta first, yet the list
  // runs alpha, bravo, Charlie, Delta, and Charlie is reported first.
  EXPECT_EQ(dialogs.Messages(), expected_messages);
  EXPECT_EQ(win.lb_mod.Items(), c.listed);
  for (const std::string& title : c.reported) EXPECT_FALSE(Has(title)) << title;
  for (const std::string& title : c.listed) EXPECT_TRUE(Has(title)) << title;
  EXPECT_EQ(Terminated(), !c.reported.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Refresh, MissingModFiles,
    ::testing::Values(
        MissingCase{"AllPresent", true, {{"Alpha", true}, {"Beta", true}}, {}, {"Alpha", "Beta"}},
        MissingCase{"OneMissing", true, {{"Alpha", true}, {"Beta", false}}, {"Beta"}, {"Alpha"}},
        // Two neighbours missing: each is checked, in list order.
        MissingCase{"TwoMissing",
                    true,
                    {{"Delta", false}, {"alpha", true}, {"Charlie", false}, {"bravo", true}},
                    {"Charlie", "Delta"},
                    {"alpha", "bravo"}},
        MissingCase{"FolderCountsAsMissing", true, {{"Dir", false}}, {"Dir"}, {}}),
    [](const ::testing::TestParamInfo<MissingCase>& param) {
      return std::string(param.param.name);
    });

// An entry whose value is no path is reported where it stands in the list: the entries before
// it are checked, and the refresh stops there, forgetting nothing after it.
TEST_F(WindowTest, AnEntryThatIsNoTextStopsTheRefreshWhereItStands) {
  // The sorted list is Alpha, bravo, Charlie, Delta. Alpha's file is missing, so it is reported
  // and forgotten; bravo passes; Charlie's value is no text and raises the error. Delta's file is
  // missing too, but the refresh does not get that far, which is why Delta must still be stored
  // and listed.
  Preset("Exe path", exe);
  Preset("Delta", root / "mods/gone.mpq");
  Preset("Alpha", root / "mods/also gone.mpq");
  OpenStore()->WriteBool("Charlie", true);
  Preset("bravo", MakeMod("mods/bravo.mpq", "b"));

  Tfrm_main& win = Start();

  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{NotFound("Alpha")});
  ASSERT_EQ(dialogs.Errors().size(), 1u);
  EXPECT_NE(dialogs.Errors()[0].find("\"Charlie\""), std::string::npos) << dialogs.Errors()[0];
  EXPECT_FALSE(Has("Alpha"));
  EXPECT_TRUE(Has("Charlie"));
  EXPECT_TRUE(Has("Delta"));
  EXPECT_EQ(win.lb_mod.Items(), (std::vector<std::string>{"bravo", "Charlie", "Delta"}));
}

// With no "Exe path" stored, the value of "Last patch" is taken for an archive's path. "Alpha" is
// a title, and as a path it would lie in the empty current folder that the fixture set, so no file
// is found; the real Alpha entry passes.
TEST_F(WindowTest, LastPatchWithoutExePathIsCheckedLikeAModAndForgotten) {
  Preset("Last patch", "Alpha");
  Preset("Alpha", MakeMod("mods/alpha.mpq", "a"));

  Tfrm_main& win = Start();

  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{NotFound("Last patch")});
  EXPECT_FALSE(Has("Last patch"));
  EXPECT_EQ(win.lb_mod.Items(), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(win.le_active.Text(), "UNKNOWN");
  EXPECT_TRUE(Terminated());
}

TEST_F(WindowTest, ExitRunsTheCloseSequence) {
  Preset("Exe path", exe);
  Tfrm_main& win = Start();
  // Start-up alone must not write "ASave", so finding it after the click shows that the close
  // sequence stored it.
  EXPECT_FALSE(Has("ASave", "Software\\Kelvasto\\Orrikan\\auto"));

  win.l_exit.Click();

  EXPECT_TRUE(win.Closed());
  EXPECT_TRUE(Has("ASave", "Software\\Kelvasto\\Orrikan\\auto"));
  EXPECT_TRUE(dialogs.Errors().empty());
}

TEST_F(WindowTest, AClosingThatCannotSaveTheSettingsAsksWhetherToCloseAnyway) {
  if (StorePath().empty()) GTEST_SKIP() << "the settings are the registry here, not a file";
  WriteFile(saves + "Hero.d2s", "hero");
  Preset("Exe path", exe);
  Tfrm_main& win = Start();
  win.lb_whereare.SetChecked(0, true);
  // A file where the settings' folder was: nothing can be saved any more.
  const std::string folder = storage::FolderPart(StorePath());
  // FolderPart leaves the separator at the end; it is cut off because the same path must now name
  // a file.
  const std::string in_the_way = folder.substr(0, folder.size() - 1);
  std::filesystem::remove_all(in_the_way);
  WriteFile(in_the_way, "in the way");

  // No, the default, keeps the window open with what it holds.
  dialogs.AnswerYesNo(false);
  win.l_exit.Click();
  EXPECT_FALSE(win.Closed());
  ASSERT_EQ(dialogs.Errors().size(), 1u);
  EXPECT_NE(dialogs.Errors()[0].find("Cannot save"), std::string::npos) << dialogs.Errors()[0];
  // The last dialog shown is the question, so the error came before it and the user knows the
  // cause when asked.
  ASSERT_EQ(dialogs.shown.back().kind, platform::ScriptedDialogs::Shown::Kind::YesNo);
  EXPECT_NE(dialogs.shown.back().text.find("characters ticked for the automatic backup"),
            std::string::npos)
      << dialogs.shown.back().text;
  EXPECT_TRUE(win.lb_whereare.Checked(0));

  // Yes closes without saving.
  dialogs.AnswerYesNo(true);
  win.l_exit.Click();
  EXPECT_TRUE(win.Closed());
  EXPECT_EQ(dialogs.Errors().size(), 2u);
  EXPECT_TRUE(dialogs.unanswered.empty());
  EXPECT_EQ(ReadFile(in_the_way), "in the way");
}

// The logo opens the program's own documentation, a file that is there, without activating it.
TEST_F(WindowTest, LogoOpensTheProgramsDocumentationWithoutActivatingIt) {
  Tfrm_main& win = Start();
  win.btlogo.Click();
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0].what, "open");
  const std::filesystem::path opened(shell.calls[0].target);
  EXPECT_TRUE(opened.is_absolute()) << opened;
  EXPECT_TRUE(std::filesystem::is_regular_file(opened)) << opened;
  EXPECT_EQ(opened.filename().string().rfind("README.", 0), 0u) << opened;
  EXPECT_EQ(shell.calls[0].verb, "");
  EXPECT_EQ(shell.calls[0].show, 4);
}

// The documentation is the README beside the program (the Windows download's, or one beside a
// portable copy), else the one installed with it below its bin folder's parent, else the
// sources' README.
TEST(Documentation, IsTheReadmeBesideTheProgramElseTheInstalledOne) {
  struct Case {
    const char* what;
    std::vector<std::string> present;  // below the test's folder
    std::string expected;              // below the test's folder; "sources" for the sources'
  };
  const std::vector<Case> cases = {
      {"the download's",
       {"usr/bin/README.txt", "usr/share/doc/tandrivel/README.md"},
       "usr/bin/README.txt"},
      {"one beside a portable copy",
       {"usr/bin/README.md", "usr/share/doc/tandrivel/README.md"},
       "usr/bin/README.md"},
      {"the installed one",
       {"usr/share/doc/tandrivel/README.md", "usr/README.md"},
       "usr/share/doc/tandrivel/README.md"},
      {"a folder of that name is none",
       {"usr/bin/README.txt/", "usr/share/doc/tandrivel/README.md"},
       "usr/share/doc/tandrivel/README.md"},
      {"the sources'", {"usr/share/doc/other/README.md"}, "sources"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const std::string& name : c.present) {
      if (name.back() == '/') {
        std::filesystem::create_directories(dir / name);
      } else {
        WriteFile(dir / name, "read me");
      }
    }
    const std::string folder = (dir / "usr/bin") + storage::kPathSeparator;
    std::filesystem::create_directories(folder);
    const std::string found = window::DocumentationPath(folder);
    if (c.expected == "sources") {
      // A Windows program has none: it runs where its sources are not.
      EXPECT_EQ(found, build::kSourceReadme);
      EXPECT_TRUE(found.empty() || std::filesystem::is_regular_file(found)) << found;
    } else {
      EXPECT_EQ(found, dir / c.expected);
    }
  }
}

TEST_F(WindowTest, AStoreFailureDuringStartUpIsShownAndTheWindowStillOpens) {
  // "Exe path" holding a number cannot be read as a path.
  OpenStore()->WriteBool("Exe path", true);
  Tfrm_main& win = Start();
  // Start() returning at all shows that the store's failure did not leave the constructor; the
  // field then falls back to "UNKNOWN" as on a first run.
  ASSERT_EQ(dialogs.Errors().size(), 1u);
  EXPECT_NE(dialogs.Errors()[0].find("Exe path"), std::string::npos) << dialogs.Errors()[0];
  EXPECT_EQ(win.le_exepath.Text(), "UNKNOWN");
  EXPECT_FALSE(win.Closed());
}

TEST_F(WindowTest, AFailureInTheAutoSubkeyStillLeavesTheMainKeyOpen) {
  const std::string auto_key = "Software\\Kelvasto\\Orrikan\\auto";
  WriteFile(saves + "Hero.d2s", "hero");
  Preset("Exe path", exe);
  OpenStore(auto_key)->WriteString("ASave", "1");  // a text where a number belongs
  Tfrm_main& win = Start();
  ASSERT_EQ(dialogs.Errors().size(), 1u);
  EXPECT_NE(dialogs.Errors()[0].find("ASave"), std::string::npos) << dialogs.Errors()[0];

  // The handlers work on the main key: a mod added lands there, not in the subkey.
  const std::string alpha = MakeMod("mods/alpha.mpq", "a");
  win.le_modpath.SetText(alpha);
  win.le_modname.SetText("Alpha");
  win.bt_addtolist.Click();
  EXPECT_EQ(Stored("Alpha"), alpha);
  EXPECT_FALSE(Has("Alpha", auto_key));
  EXPECT_EQ(win.lb_mod.Items(), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(dialogs.Errors().size(), 1u);
}

TEST_F(WindowTest, WithNoCharactersTheStoredSlotsAreNotRead) {
  const std::string auto_key = "Software\\Kelvasto\\Orrikan\\auto";
  Preset("Exe path", exe);
  // The saves folder is empty in this test. Reading slot "0" as a name should raise an error like
  // the one for "ASave" in the test before, so no error means that the slot was skipped. "ASave"
  // itself is still read, as the tick in cb_asave shows.
  OpenStore(auto_key)->WriteBool("0", true);  // a number where a name belongs
  OpenStore(auto_key)->WriteBool("ASave", true);
  Tfrm_main& win = Start();
  EXPECT_TRUE(dialogs.Errors().empty());
  EXPECT_TRUE(win.cb_asave.Checked());
  EXPECT_FALSE(win.bt_activate.Enabled());
}

// A first start that cannot save the settings says so where the start-up stops, and the window
// opens.
TEST_F(WindowTest, AFirstStartThatCannotSaveTheSettingsSaysSoAndStillOpens) {
  if (StorePath().empty()) GTEST_SKIP() << "the settings are the registry here, not a file";
  const std::string folder = storage::FolderPart(StorePath());
  const std::string in_the_way = folder.substr(0, folder.size() - 1);
  // This happens before Start(), so the store already meets the obstacle when it opens the
  // settings; in the closing test it appears only afterwards. Hence two errors here, one for
  // reading and one for saving.
  std::filesystem::remove_all(in_the_way);
  std::filesystem::create_directories(storage::FolderPart(in_the_way));
  WriteFile(in_the_way, "in the way");  // a file where the settings' folder goes

  Tfrm_main& win = Start();

  // What the store found while it opened the settings, then the save that failed, in that order.
  const std::vector<std::string> errors = dialogs.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("cannot be read"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("Cannot save"), std::string::npos) << errors[1];
  for (const std::string& error : errors) {
    EXPECT_NE(error.find(StorePath()), std::string::npos) << error;
  }
  EXPECT_FALSE(win.Closed());
  EXPECT_FALSE(std::filesystem::exists(backup_saves));  // the start-up stopped at the failure
  EXPECT_EQ(ReadFile(in_the_way), "in the way");
}

TEST_F(WindowTest, ADamagedSettingsFileIsReportedKeptAndTheRestRead) {
  if (StorePath().empty()) GTEST_SKIP() << "the settings are the registry here, not a file";
  Preset("Alpha", MakeMod("mods/alpha.mpq", "a"));
  std::string text = ReadFile(StorePath());
  // The file is valid up to here, with Alpha in it; the one bad line must not cost the entries
  // before it.
  text += "this line is not a setting\n";
  WriteFile(StorePath(), text);

  Tfrm_main& win = Start();

  ASSERT_FALSE(dialogs.Errors().empty());
  EXPECT_NE(dialogs.Errors()[0].find(StorePath()), std::string::npos) << dialogs.Errors()[0];
  EXPECT_EQ(win.lb_mod.Items(), std::vector<std::string>{"Alpha"});
  bool copy_kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(root / "config/Kelvasto")) {
    // The copy's name is left open: a file beside Orrikan.reg counts when it holds the damaged
    // text unchanged, bad line included.
    if (entry.path().filename() != "Orrikan.reg" && ReadFile(entry.path().string()) == text) {
      copy_kept = true;
    }
  }
  EXPECT_TRUE(copy_kept);
}

// What the store finds wrong is shown whenever it finds it: at start-up and later, when another
// program damaged the settings file while this one ran.
TEST_F(WindowTest, ADamagedSettingsFileIsReportedWhenItIsFoundAfterStartUpToo) {
  if (StorePath().empty()) GTEST_SKIP() << "the settings are the registry here, not a file";
  Preset("Alpha", MakeMod("mods/alpha.mpq", "a"));
  Tfrm_main& win = Start();
  ASSERT_TRUE(dialogs.Errors().empty());

  // Written past the window's own store, as another program would do it; the window learns of it
  // at its next reading.
  WriteFile(StorePath(), ReadFile(StorePath()) + "this line is not a setting either\n");
  win.bt_addtolist.Click();  // with empty fields: only the list refresh, which reads the settings

  ASSERT_EQ(dialogs.Errors().size(), 1u);
  EXPECT_NE(dialogs.Errors()[0].find(StorePath()), std::string::npos) << dialogs.Errors()[0];
  EXPECT_NE(dialogs.Errors()[0].find("damaged"), std::string::npos) << dialogs.Errors()[0];
  EXPECT_EQ(win.lb_mod.Items(), std::vector<std::string>{"Alpha"});
}

}  // namespace
