// "Run Diablo II" on Linux through the real desktop service: a Windows game, built as one, in a
// Wine prefix of its own is started by the real wine in that prefix and in its own folder; a wine
// that cannot start is said, and the window stays. (The end-to-end test on a real X display has
// the desktop's opener hand nothing to it: Qt's offscreen screen hands no file to an opener.)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "window/window_fixture.h"

extern char** environ;

namespace {

// The program `name` on the PATH; "" when there is none.
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Runs `argv` with this process's environment and `extra` ("NAME=value") added, and waits for
// it; its exit status, or -1 when it could not start.
int RunAndWait(const std::vector<std::string>& argv, const std::vector<std::string>& extra) {
  std::vector<std::string> environment(extra);
  for (char** variable = environ; *variable != nullptr; ++variable) {
    environment.emplace_back(*variable);
  }
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), envp.data()) != 0) {
    return -1;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// "name=value" lines as a map.
std::map<std::string, std::string> Lines(const std::string& text) {
  std::map<std::string, std::string> values;
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

class GameStart : public WindowTest {
 protected:
  GameStart() {
    // Wine's programs make no menu entries and start no debugger; no display for them either
    // (the stand-in game opens no window). The prefix is the test's own, named for wineboot
    // alone: the program gets none from this process.
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml,winemenubuilder.exe,winedbg.exe=", 1);
    for (const char* name : {"WINEPREFIX", "DISPLAY", "WAYLAND_DISPLAY"}) {
      const char* value = std::getenv(name);
      if (value != nullptr) saved_.emplace_back(name, value);
      unsetenv(name);
    }
  }
  ~GameStart() override {
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

  // Why the test cannot run here, or "".
  static std::string Missing() {
    if (OnPath("xdg-open").empty()) return "xdg-open is not installed (Debian: xdg-utils)";
    for (const char* tool : {"wine", "wineboot", "wineserver"}) {
      if (OnPath(tool).empty()) return std::string(tool) + " is not installed (Debian: wine)";
    }
    return "";
  }

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(GameStart, AWindowsGameStartsThroughWineInItsOwnPrefixAndFolder) {
  if (std::string(TANDRIVEL_REPORT_GAME).empty()) {
    GTEST_SKIP() << "no mingw-w64 to build the stand-in game (Debian: g++-mingw-w64-x86-64-posix)";
  }
  if (const std::string missing = Missing(); !missing.empty()) GTEST_SKIP() << missing;
  const std::string prefix = root / "Wine prefix";
  const std::string in_prefix = "WINEPREFIX=" + prefix;
  ASSERT_EQ(RunAndWait({OnPath("wineboot"), "--init"}, {in_prefix}), 0);
  // wineboot's server lingers a moment after it: waited for, so that the game's start makes
  // nothing of it.
  ASSERT_EQ(RunAndWait({OnPath("wineserver"), "-w"}, {in_prefix}), 0);
  ASSERT_TRUE(std::filesystem::is_regular_file(prefix + "/system.reg"));
  const std::string game_folder = prefix + "/drive_c/Diablo II";
  std::filesystem::create_directories(game_folder);
  const std::string game_exe = game_folder + "/Game.exe";
  std::filesystem::copy_file(TANDRIVEL_REPORT_GAME, game_exe);
  Preset("Exe path", game_exe);
  Tfrm_main& win = Start();
  platform::SetShellService(nullptr);  // the desktop's own

  win.bt_rungame.Click();

  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_TRUE(win.Closed());
  // The start is detached: no child is left for the program to reap.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // Bounded only so that a game that never runs fails the test rather than hanging it.
  const std::string report_file = game_folder + "/report.txt";
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (!std::filesystem::exists(report_file) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(std::filesystem::exists(report_file)) << "the game did not run";
  // The game and the Wine server of its prefix have ended.
  EXPECT_EQ(RunAndWait({OnPath("wineserver"), "-w"}, {in_prefix}), 0);

  const auto report = Lines(ReadFile(report_file));
  EXPECT_EQ(report.at("module"), "C:\\Diablo II\\Game.exe") << "not in the game's prefix";
  EXPECT_EQ(report.at("folder"), "C:\\Diablo II");
  EXPECT_NE(report.at("command").find("Game.exe"), std::string::npos) << report.at("command");
  EXPECT_EQ(report.at("prefix"), prefix);
}

TEST_F(GameStart, AWineThatCannotStartIsSaidAndTheWindowStaysOpen) {
  if (const std::string missing = Missing(); !missing.empty()) GTEST_SKIP() << missing;
  if (std::filesystem::exists("/proc/sys/fs/binfmt_misc/wine")) {
    GTEST_SKIP() << "this system starts Windows programs by itself (wine-binfmt)";
  }
  // A wine first on the PATH that cannot start, the desktop's opener behind it; and a PATH
  // with no wine at all. The game is a file that is no program of this system.
  const std::string bin = root / "bin";
  WriteFile(bin + "/wine", "#!/nonexistent/interpreter\n");
  std::filesystem::permissions(bin + "/wine", std::filesystem::perms::owner_all);
  const std::string no_wine = root / "no wine";
  std::filesystem::create_directories(no_wine);
  std::filesystem::create_symlink(OnPath("xdg-open"), no_wine + "/xdg-open");
  const char* path = std::getenv("PATH");
  const std::string saved = path != nullptr ? path : "";
  struct Case {
    const char* what;
    std::string path;
    std::string cause;   // how the line below the first begins
    std::string system;  // the system's text that it holds
  };
  const std::vector<Case> cases = {
      {"a wine that cannot start", bin + ":" + saved,
       "wine (" + bin + "/wine) could not be started: ", "No such file or directory"},
      {"no wine on the PATH", no_wine,
       "wine was not found on the PATH: install Wine to start a Windows program.", ""},
  };
  WriteFile(exe, "MZ a Windows program");
  Preset("Exe path", exe);
  Tfrm_main& win = Start();
  platform::SetShellService(nullptr);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.shown.clear();
    setenv("PATH", c.path.c_str(), 1);
    win.bt_rungame.Click();
    setenv("PATH", saved.c_str(), 1);

    ASSERT_EQ(dialogs.Messages().size(), 1u);
    const std::string said = dialogs.Messages().front();
    EXPECT_EQ(said.rfind("Unable to start " + exe + "\n" + c.cause, 0), 0u) << said;
    EXPECT_NE(said.find(c.system, exe.size()), std::string::npos) << said;
    EXPECT_FALSE(win.Closed());
  }
}

}  // namespace
