// A close of the system (SIGTERM, the end of the session, "Close window" on the taskbar button)
// while a box or file dialog of the toolkit is up inside a handler: the box ends as cancelled,
// the handler runs to its end, and then the window closes as Exit closes it.
#include <cctype>
#include <tuple>

#include "window/toolkit_boxes.h"
#include "window/window_fixture.h"

namespace {

constexpr const char* kAutoKey = "Software\\Kelvasto\\Orrikan\\auto";

class CloseRequest : public WindowTest {
 public:
  // The toolkit's real boxes, not the scripted ones.
  CloseRequest() { platform::SetDialogService(nullptr); }

  // What the cases below lay out and look at.
  using WindowTest::exe;
  using WindowTest::Has;
  using WindowTest::MakeMod;
  using WindowTest::Preset;
  using WindowTest::root;
  using WindowTest::shell;
  using WindowTest::Start;
  using WindowTest::Stored;
  using WindowTest::w;

  std::string GamePatch() const { return game + "Patch_D2.mpq"; }
  std::string ReserveCopy() const { return program + Native("backup/Patch_D2.mpq"); }

  // The game known, with one character, ticked for the automatic backup.
  Tfrm_main& StartWithATickedCharacter() {
    Preset("Exe path", exe);
    WriteFile(saves + "Hero.d2s", "hero");
    Tfrm_main& win = Start();
    win.lb_whereare.SetChecked(win.lb_whereare.IndexOf("Hero"), true);
    return win;
  }

  void Select(const std::string& title) {
    const int index = w().lb_mod.IndexOf(title);
    ASSERT_GE(index, 0) << title << " is not listed";
    w().lb_mod.ClickItem(index);
  }

 protected:
  // Runs the event loop, `press` handled in it, with the close `request` asked for once the box
  // or dialog named by `which` is up; what came up is in `watch`.
  int RunWithTheCloseAt(const std::string& which, platform::Control& press,
                        const SystemClose& request, std::optional<BoxWatch>& watch) {
    watch.emplace(
        w(), which, [this, &request] { request.ask(w()); }, exe);
    SoonInTheLoop([&press] { press.Click(); });
    return platform::Application::Instance().Run(w());
  }
};

struct HandlerCase {
  const char* name;
  // The world and the window, and the plate that starts the handler.
  platform::Control& (*start)(CloseRequest& t);
  const char* box;  // the box or dialog up when the close comes
  // What shows that the box ended as cancelled and the handler went on to its end.
  void (*check)(CloseRequest& t);
};

const HandlerCase kHandlers[] = {
    {"the message after an activation, the settings read after it",
     [](CloseRequest& t) -> platform::Control& {
       t.Preset("Original Diablo patch", t.MakeMod("program/backup/Patch_D2.mpq", "original"));
       t.Preset("Alpha", t.MakeMod("mods/alpha.mpq", "alpha archive"));
       Tfrm_main& win = t.StartWithATickedCharacter();
       t.Select("Alpha");
       return win.l_activate;
     },
     "message: Alpha mod has been successfully activated",
     [](CloseRequest& t) {
       EXPECT_EQ(ReadFile(t.GamePatch()), "alpha archive");
       EXPECT_EQ(t.w().le_active.Text(), "Alpha") << "the handler stopped at the message";
     }},
    {"the question before a mod file is deleted",
     [](CloseRequest& t) -> platform::Control& {
       t.Preset("Alpha", t.MakeMod("mods/alpha.mpq", "alpha archive"));
       Tfrm_main& win = t.StartWithATickedCharacter();
       t.Select("Alpha");
       return win.l_remph;
     },
     "question: Are you sure to delete specified mod file?",
     [](CloseRequest& t) {
       EXPECT_TRUE(std::filesystem::exists(t.root / "mods/alpha.mpq")) << "answered Yes";
       EXPECT_TRUE(t.Has("Alpha"));
     }},
    {"the executable's dialog of \"...\", asked until a file is chosen",
     [](CloseRequest& t) -> platform::Control& {
       return t.StartWithATickedCharacter().bt_exebrowse;
     },
     "file dialog: Show the file that starts the game",
     [](CloseRequest& t) { EXPECT_EQ(t.Stored("Exe path"), t.exe); }},
    {"the executable's dialog of \"Run Diablo II\" while no game is known",
     [](CloseRequest& t) -> platform::Control& { return t.Start().l_rungame; },
     "file dialog: Show the file that starts the game",
     [](CloseRequest& t) {
       EXPECT_FALSE(t.Has("Exe path"));
       EXPECT_TRUE(t.shell.calls.empty()) << "the game was started";
     }},
    {"the original patch's dialog, asked until a file is chosen",
     [](CloseRequest& t) -> platform::Control& {
       t.Preset("Alpha", t.MakeMod("mods/alpha.mpq", "alpha archive"));
       Tfrm_main& win = t.StartWithATickedCharacter();
       t.Select("Alpha");
       return win.l_activate;
     },
     "file dialog: Show mod file (e.g. patch_d2.mpq)",
     [](CloseRequest& t) {
       EXPECT_FALSE(std::filesystem::exists(t.ReserveCopy()));
       EXPECT_FALSE(t.Has("Original Diablo patch"));
       EXPECT_EQ(ReadFile(t.GamePatch()), "original patch");
     }},
};

void PrintTo(const HandlerCase& c, std::ostream* os) { *os << c.name; }

class InAHandler : public CloseRequest,
                   public ::testing::WithParamInterface<std::tuple<SystemClose, HandlerCase>> {};

TEST_P(InAHandler, TheBoxEndsAsCancelledAndTheWindowClosesOnceTheHandlerIsDone) {
  const auto& [request, c] = GetParam();
  platform::Control& press = c.start(*this);
  std::optional<BoxWatch> watch;

  EXPECT_EQ(RunWithTheCloseAt(c.box, press, request, watch), 0);

  EXPECT_TRUE(watch->acted) << "the box never came up";
  EXPECT_EQ(watch->outlived, std::vector<std::string>{});
  EXPECT_TRUE(w().Closed());
  c.check(*this);
  // The close ran as Exit's does: the ticks for the automatic backup are kept.
  EXPECT_TRUE(Has("ASave", kAutoKey));
  if (w().lb_whereare.Count() > 0) {
    EXPECT_EQ(Stored("0", kAutoKey), "Hero");
  }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<SystemClose, HandlerCase>>& info) {
  std::string name = std::to_string(info.index) + "_" + std::get<0>(info.param).name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(SystemCloses, InAHandler,
                         ::testing::Combine(::testing::ValuesIn(SystemCloses()),
                                            ::testing::ValuesIn(kHandlers)),
                         CaseName);

// At the end of the session nobody is there to answer: when the settings cannot be saved, the
// close shows nothing and asks nothing, and the program ends all the same.
TEST_F(CloseRequest, AtTheSessionsEndAFailedSaveAsksNothingAndTheProgramEnds) {
  if (StorePath().empty()) GTEST_SKIP() << "the settings are the registry here, not a file";
  Tfrm_main& win = StartWithATickedCharacter();
  // A file where the settings' folder was: nothing can be saved any more.
  const std::string folder = storage::FolderPart(StorePath());
  const std::string in_the_way = folder.substr(0, folder.size() - 1);
  std::filesystem::remove_all(in_the_way);
  WriteFile(in_the_way, "in the way");
  const SystemClose session_end = SystemCloses().front();
  // Every box that comes up is noted and answered (a question No).
  BoxWatch watch(
      win, "no box is awaited", [] {}, "");
  SoonInTheLoop([&] { session_end.ask(win); });

  EXPECT_EQ(platform::Application::Instance().Run(win), 0);

  EXPECT_EQ(watch.seen, std::vector<std::string>{});
  EXPECT_FALSE(win.IsShown());
  EXPECT_EQ(ReadFile(in_the_way), "in the way");
}

}  // namespace
