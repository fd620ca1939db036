// The game launcher: choosing the game executable and starting the game.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include "storage/files.h"
#include "storage/in_use.h"
#include "storage/text.h"
#include "window/main.h"
#include "window/paths.h"

void Tfrm_main::bt_exebrowseClick(Sender /*sender*/) {
  platform::Dialogs().Message("Show me game executing file path.");
  if (le_exepath.Text() != window::kUnknown) OpenExeDialog.SetInitialDir(le_exepath.Text());
  // Asked until a file is chosen, unless the window is to close meanwhile.
  do {
    OpenExeDialog.Execute();
  } while (OpenExeDialog.FileName().empty() && !platform::ClosePending());
  if (OpenExeDialog.FileName().empty()) return;
  Reg().WriteString(window::kExePath, OpenExeDialog.FileName());
  le_exepath.SetText(OpenExeDialog.FileName());
  // The character panel shows the saves of the game chosen now (keeping the ticks of the
  // characters it still lists).
  ProcessSaves("add", 0);
}

void Tfrm_main::bt_rungameClick(Sender sender) {
  storage::SettingsStore& store = Reg();
  if (store.ValueExists(window::kExePath) && !store.ReadString(window::kExePath).empty()) {
    const std::string path = store.ReadString(window::kExePath);
    constexpr int kShowNormal = 1;
    constexpr int kHide = 0;
    // The game starts in its own folder, as a shortcut to it would start it: it finds its
    // archives and its "save" folder there.
    const std::string folder = storage::FolderPart(path);
    // The shell reports failure with a result of 32 or less. What kept the desktop's start from
    // running the game (wine missing, say) tells more than the plain start's failure after it.
    platform::ShellService& shell = platform::Shell();
    if (shell.Open(path, "open", kShowNormal, folder) <= 32) {
      std::string cause = shell.FailureCause();
      if (!shell.StartProgram(path, kHide, folder) && platform::FailedGameStartKeepsProgramOpen()) {
        if (cause.empty()) cause = shell.FailureCause();
        platform::Dialogs().Message("Unable to start " + path +
                                    (cause.empty() ? "" : "\n" + cause));
        return;
      }
    }
    Close();
    return;
  }
  bt_exebrowseClick(sender);
  // The window is to close: the game does not start, nor is the executable asked for again.
  if (platform::ClosePending()) return;
  bt_rungameClick(sender);
}

void Tfrm_main::le_exepathMouseMove(Sender /*sender*/, int /*shift*/, int /*x*/, int /*y*/) {
  le_exepath.SetHint(le_exepath.Text());
}

namespace {

// The file name at the end of a path, Windows' or the system's.
std::string_view FileName(std::string_view path) {
  const std::size_t end = path.find_last_of("/\\");
  return end == std::string_view::npos ? path : path.substr(end + 1);
}

// Whether `holder` is the game `exe` itself: a program of the same file name, in any letter case.
bool IsTheGame(const storage::FileHolder& holder, const std::string& exe) {
  const std::string_view game = FileName(exe);
  return (!holder.path.empty() && storage::EqualsNoCase(FileName(holder.path), game)) ||
         (!holder.program.empty() && storage::EqualsNoCase(holder.program, game));
}

}  // namespace

bool Tfrm_main::StopIfGameRuns() {
  const std::string exe = le_exepath.Text();
  if (exe == window::kUnknown) return false;
  const std::string archive = storage::FolderPart(exe) + window::kPatchArchive;
  const std::vector<storage::FileHolder> holders =
      storage::HeldOpenElsewhere(archive, window::SavesFolder(exe));
  if (holders.empty()) return StopIfSwitchPending();
  // The game by name only when it is the game that holds a file, or when the system does not say
  // which program holds it (the Wine server's) and the game runs.
  const bool game = std::any_of(holders.begin(), holders.end(), [&exe](const auto& holder) {
    return IsTheGame(holder, exe) ||
           (holder.program.empty() && storage::ProgramRuns(std::string(FileName(exe))));
  });
  if (game) {
    platform::Dialogs().Message("Diablo II is running. Close the game first: nothing was copied.");
    return true;
  }
  // The first that the system names, else the first.
  const auto named = std::find_if(holders.begin(), holders.end(),
                                  [](const auto& holder) { return !holder.program.empty(); });
  const storage::FileHolder& holder = named != holders.end() ? *named : holders.front();
  const std::string who = !holder.program.empty() ? holder.program
                          : holder.windows        ? "A Windows program"
                                                  : "Another program";
  platform::Dialogs().Message(who + " holds " + holder.file +
                              " open. Close it first: nothing was copied.");
  return true;
}
