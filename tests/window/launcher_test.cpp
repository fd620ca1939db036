// The game launcher: choosing the game executable, the path hint, and starting the game.
#include "window/window_fixture.h"

namespace {

using LauncherTest = WindowTest;

using window::kAutoKey;
// The message is compared in full by the run without a stored path and by the browse button, so
// both must show exactly this text before the file dialog.
constexpr const char* kAskForExe = "Show me game executing file path.";

// A start of the game `target`, which starts in the game's own folder.
void ExpectCall(const RecordingShell::Call& call, const std::string& what,
                const std::string& target, const std::string& verb, int show) {
  EXPECT_EQ(call.what, what);
  EXPECT_EQ(call.target, target);
  EXPECT_EQ(call.verb, verb);
  EXPECT_EQ(call.show, show);
  // The folder keeps its trailing separator, so "/r/game/Game.exe" must start in "/r/game/". A
  // target with no separator gives npos + 1, which wraps to 0, and so an empty folder.
  const std::string folder = target.substr(0, target.find_last_of(storage::kPathSeparator) + 1);
  EXPECT_EQ(call.folder, folder) << "the game does not start in its own folder";
}

// ---------------------------------------------------------------------------------------------
// "Run Diablo II" with a stored path: the desktop's opener, the plain start when it fails, and
// the close in any case.

struct LaunchCase {
  // Names the case in the test's name and, through PrintTo, in failure output.
  const char* name;
  const char* exe;  // below the test's root
  // What the recorded opener is made to return. A result of 33 or more counts as started; 32 or
  // less makes the window try the plain start.
  int open_result;
  // Whether a second call, the plain start, must follow the opener's.
  bool started_directly;
};

// GoogleTest finds this overload by its name and argument type, and prints the row's name instead
// of the raw bytes of the struct.
void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

class RunWithAStoredPath : public LauncherTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(RunWithAStoredPath, StartsTheGameAndCloses) {
  const LaunchCase& c = GetParam();
  if (storage::kPathSeparator == '\\' && std::string(c.exe).find('"') != std::string::npos) {
    GTEST_SKIP() << "a Windows file name cannot hold a double quote";
  }
  const std::string path = root / c.exe;
  WriteFile(path, "game");
  Preset("Exe path", path);
  Tfrm_main& win = Start();
  // Nothing has written this value yet, so finding it after the click proves that the close
  // sequence ran and saved the settings.
  ASSERT_FALSE(Has("ASave", kAutoKey));
  shell.open_result = c.open_result;

  win.l_rungame.Click();

  // An ASSERT, since the lines below index into the calls and would read past the end if one were
  // missing.
  ASSERT_EQ(shell.calls.size(), c.started_directly ? 2u : 1u);
  ExpectCall(shell.calls[0], "open", path, "open", 1);
  // The plain start is told apart from the opener by its empty verb and show value 0, against
  // "open" and 1. Both get the same target and folder.
  if (c.started_directly) ExpectCall(shell.calls[1], "start", path, "", 0);
  EXPECT_TRUE(win.Closed());
  EXPECT_TRUE(Has("ASave", kAutoKey));
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(Stored("Exe path"), path);
}

// Results 33 and 32 sit on either side of the limit, so a comparison off by one fails one of them.
// The row with spaces and quotes uses 5, a failure, so that the path must arrive unchanged through
// both the opener and the plain start.
INSTANTIATE_TEST_SUITE_P(
    Launcher, RunWithAStoredPath,
    ::testing::Values(LaunchCase{"OpenerSucceeds", "game/Game.exe", 42, false},
                      LaunchCase{"OpenerJustAboveTheFailureLimit", "game/Game.exe", 33, false},
                      LaunchCase{"OpenerAtTheFailureLimit", "game/Game.exe", 32, true},
                      LaunchCase{"OpenerFails", "game/Game.exe", 2, true},
                      LaunchCase{"OpenerReportsNothing", "game/Game.exe", 0, true},
                      LaunchCase{"PathWithSpacesAndQuotes", "Diablo II/it's \"the\" Game.exe", 5,
                                 true}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// ---------------------------------------------------------------------------------------------
// "Run Diablo II" with no usable stored path: the message, the dialog until a file is chosen,
// the path stored, then the game started and the program closed.

struct FirstRunCase {
  const char* name;
  bool empty_path_stored;
  int cancels;  // dialogs cancelled before a file is chosen
  std::string initial_dir;
};

void PrintTo(const FirstRunCase& c, std::ostream* os) { *os << c.name; }

class RunWithoutAStoredPath : public LauncherTest,
                              public ::testing::WithParamInterface<FirstRunCase> {};

TEST_P(RunWithoutAStoredPath, AsksForTheExecutableThenStartsTheGame) {
  const FirstRunCase& c = GetParam();
  // A value that is stored but empty is a different state from no value at all; either way the
  // click must ask for the executable.
  if (c.empty_path_stored) Preset("Exe path", "");
  Tfrm_main& win = Start();
  // Answers are queued before the click and used in order: the cancels first, then the file that
  // ends the asking.
  for (int i = 0; i < c.cancels; ++i) dialogs.AnswerOpenFile(std::nullopt);
  dialogs.AnswerOpenFile(exe);

  win.bt_rungame.Click();

  // The message comes once, however many times the dialog is cancelled.
  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{kAskForExe});
  // One request for each cancel and one for the choice: two cancels give three.
  ASSERT_EQ(dialogs.file_requests.size(), static_cast<std::size_t>(c.cancels + 1));
  for (const platform::FileDialogRequest& request : dialogs.file_requests) {
    EXPECT_EQ(request.title, "Show the file that starts the game");
    EXPECT_EQ(request.filter, "Exe files|*.exe");
    EXPECT_EQ(request.initial_dir, c.initial_dir);
  }
  EXPECT_TRUE(dialogs.unanswered.empty());
  EXPECT_TRUE(dialogs.Errors().empty());
  EXPECT_EQ(Stored("Exe path"), exe);
  EXPECT_EQ(win.le_exepath.Text(), exe);
  // The opener's result is left at the fixture's default, which counts as a success, so no plain
  // start follows.
  ASSERT_EQ(shell.calls.size(), 1u);
  ExpectCall(shell.calls[0], "open", exe, "open", 1);
  EXPECT_TRUE(win.Closed());
  EXPECT_TRUE(Has("ASave", kAutoKey));
}

INSTANTIATE_TEST_SUITE_P(Launcher, RunWithoutAStoredPath,
                         ::testing::Values(FirstRunCase{"NothingStored", false, 0, ""},
                                           FirstRunCase{"CancelledTwice", false, 2, ""},
                                           // The field then shows the empty text, which is not
                                           // the placeholder: the dialog starts there.
                                           FirstRunCase{"EmptyPathStored", true, 1, ""}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(LauncherTest, ChoosingAnExecutableStartsInTheKnownOneAndStoresTheNewOneAtOnce) {
  Preset("Exe path", exe);
  const std::string other = MakeMod("other game/Other.exe", "other");
  Tfrm_main& win = Start();
  dialogs.AnswerOpenFile(other);

  win.bt_exebrowse.Click();

  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{kAskForExe});
  ASSERT_EQ(dialogs.file_requests.size(), 1u);
  // The whole path of the executable, not its folder.
  EXPECT_EQ(dialogs.file_requests[0].initial_dir, exe);
  EXPECT_EQ(Stored("Exe path"), other);
  EXPECT_EQ(win.le_exepath.Text(), other);
  // Choosing a file only stores it; neither the start nor the close may come with it.
  EXPECT_FALSE(win.Closed());
  EXPECT_TRUE(shell.calls.empty());

  // The next run starts the new one.
  win.l_rungame.Click();
  ASSERT_EQ(shell.calls.size(), 1u);
  ExpectCall(shell.calls[0], "open", other, "open", 1);
  // The count runs over the whole test: still 1 means that this start opened no dialog.
  EXPECT_EQ(dialogs.file_requests.size(), 1u);
}

TEST_F(LauncherTest, AGameThatCannotBeStartedIsSaidAndTheProgramStaysOpen) {
  if (!platform::FailedGameStartKeepsProgramOpen()) {
    GTEST_SKIP() << "here the program closes once it asked for the start, as on Windows always";
  }
  Preset("Exe path", exe);
  Tfrm_main& win = Start();
  // Both ways must fail here: 2 is below the opener's limit, which leads to the plain start, and
  // that is refused too.
  shell.open_result = 2;
  shell.start_result = false;

  win.bt_rungame.Click();

  ASSERT_EQ(shell.calls.size(), 2u);
  ExpectCall(shell.calls[1], "start", exe, "", 0);
  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"Unable to start " + exe});
  EXPECT_FALSE(win.Closed());
  EXPECT_FALSE(Has("ASave", kAutoKey)) << "the close sequence ran";
}

// The message says why below its first line: what kept the desktop's start from running the game
// (wine missing, say) where it says, else why the plain start failed.
TEST_F(LauncherTest, AGameThatCannotBeStartedIsSaidWithItsCause) {
  if (!platform::FailedGameStartKeepsProgramOpen()) {
    GTEST_SKIP() << "here the program closes once it asked for the start, as on Windows always";
  }
  struct Case {
    const char* what;
    std::string open_cause, start_cause;
    std::string below;  // the lines below the first; "" for none
  };
  const std::string no_wine =
      "wine was not found on the PATH: install Wine to start a Windows program.";
  const std::vector<Case> cases = {
      {"both say", no_wine, "The file is not executable.", no_wine},
      {"only the desktop's start says", no_wine, "", no_wine},
      {"only the plain start says", "", "The file is not executable.",
       "The file is not executable."},
      {"neither says", "", "", ""},
  };
  Preset("Exe path", exe);
  Tfrm_main& win = Start();
  shell.open_result = 2;
  shell.start_result = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.shown.clear();
    shell.open_cause = c.open_cause;
    shell.start_cause = c.start_cause;

    win.bt_rungame.Click();

    EXPECT_EQ(dialogs.Messages(),
              std::vector<std::string>{"Unable to start " + exe +
                                       (c.below.empty() ? "" : "\n" + c.below)});
    EXPECT_FALSE(win.Closed());
  }
}

TEST_F(LauncherTest, ChoosingAnExecutableShowsTheCharactersOfThatGame) {
  WriteFile(saves + "Hero.d2s", "hero");
  const std::string other = MakeMod("other game/Other.exe", "other");
  WriteFile(root / "other game/save/Amazon.d2s", "amazon");
  WriteFile(root / "other game/save/Barb.d2s", "barb");
  Preset("Exe path", exe);
  Tfrm_main& win = Start();
  // Checked first, so that the list seen after the choice is known to have replaced this one.
  ASSERT_EQ(win.lb_whereare.Items(), std::vector<std::string>{"Hero"});
  dialogs.AnswerOpenFile(other);

  win.bt_exebrowse.Click();

  // Sorted on a copy, so the test does not depend on the order in which the window lists the
  // characters.
  std::vector<std::string> listed = win.lb_whereare.Items();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"Amazon", "Barb"}));
}

TEST_F(LauncherTest, ChoosingAnExecutableKeepsTheTicksOfTheCharactersStillListed) {
  WriteFile(saves + "Hero.d2s", "hero");
  WriteFile(saves + "Mage.d2s", "mage");
  const std::string other = MakeMod("other game/Other.exe", "other");
  WriteFile(root / "other game/save/Hero.d2s", "other hero");
  WriteFile(root / "other game/save/Barb.d2s", "barb");
  Preset("Exe path", exe);
  Tfrm_main& win = Start();
  // Holds the window by reference, so each call reads the ticks as they are at that moment.
  const auto ticked = [&win] {
    std::vector<std::string> names;
    for (int i = 0; i < win.lb_whereare.Count(); ++i) {
      if (win.lb_whereare.Checked(i)) names.push_back(win.lb_whereare.Item(i));
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const char* name : {"Hero", "Mage"}) {
    // Rows are looked up by name, since the order of the list is not assumed.
    win.lb_whereare.SetChecked(win.lb_whereare.IndexOf(name), true);
  }

  // The same game chosen again keeps every tick; another keeps those of the characters it has.
  dialogs.AnswerOpenFile(exe);
  win.bt_exebrowse.Click();
  EXPECT_EQ(ticked(), (std::vector<std::string>{"Hero", "Mage"}));
  dialogs.AnswerOpenFile(other);
  win.bt_exebrowse.Click();
  // Ticks follow the character's name, not its row or file: the other game's Hero is a different
  // file but stays ticked, Mage is gone, and Barb, new to the list, starts without a tick.
  EXPECT_EQ(ticked(), std::vector<std::string>{"Hero"});

  // And the close remembers it.
  const int hero = win.lb_whereare.IndexOf("Hero");
  win.l_exit.Click();
  ASSERT_TRUE(win.Closed());
  // The close stores a ticked character under its row number: with Hero in row 1, the value "1"
  // holds "Hero".
  EXPECT_EQ(Stored(std::to_string(hero), window::kAutoKey), "Hero");
}

TEST_F(LauncherTest, ThePathFieldsHintShowsItsWholeTextWhenHovered) {
  Preset("Exe path", exe);
  const std::string other = MakeMod("a folder with a rather long name/Other.exe", "other");
  Tfrm_main& win = Start();

  win.le_exepath.MouseMove(0, 10, 5);
  EXPECT_EQ(win.le_exepath.Hint(), exe);

  dialogs.AnswerOpenFile(other);
  win.bt_exebrowse.Click();
  // The pointer moves again after the path changed, and the hint must follow the field's present
  // text, not the one from the first hover.
  win.le_exepath.MouseMove(0, 12, 6);
  EXPECT_EQ(win.le_exepath.Hint(), other);
}

}  // namespace
