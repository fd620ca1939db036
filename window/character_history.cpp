// Earlier versions of a character: the backup list's context menu offers the sets that the
// history keeps of the character, brings one back into the game, or opens their folder.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/menu.h"
#include "platform/progress.h"
#include "platform/shell.h"
#include "storage/characters.h"
#include "storage/files.h"
#include "storage/history.h"
#include "storage/history_sets.h"
#include "window/main.h"
#include "window/messages.h"
#include "window/paths.h"

using platform::Dialogs;

namespace {

constexpr const char* kNoSets = "No earlier versions";
constexpr const char* kOpenFolder = "Open history folder";
constexpr int kShowNormal = 1;

// "20 Dec 2026, 18:58": the time in the machine's time zone, the month in English as every other
// text of the program, with the seconds when asked ("20 Dec 2026, 18:58:10"). The set's name
// (UTC) where the time has no local form.
std::string LocalTimeText(storage::HistoryClock::time_point time, bool with_seconds) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t seconds = storage::HistoryClock::to_time_t(time);
  // The window's handlers run on one thread: the shared result of localtime is safe here.
  const std::tm* local = std::localtime(&seconds);
  if (local == nullptr || local->tm_mon < 0 || local->tm_mon > 11) return storage::SetName(time);
  char text[48];
  std::snprintf(text, sizeof text, "%d %s %04d, %02d:%02d", local->tm_mday, kMonths[local->tm_mon],
                local->tm_year + 1900, local->tm_hour, local->tm_min);
  if (!with_seconds) return text;
  char longer[56];
  std::snprintf(longer, sizeof longer, "%s:%02d", text, local->tm_sec);
  return longer;
}

// The times of a character's `sets` as the texts show them: to the minute, and to the second
// where another of the sets was kept in the same minute, so that no two look alike.
std::vector<std::string> SetTimes(const std::vector<storage::HistorySet>& sets) {
  std::vector<std::string> minutes;
  for (const storage::HistorySet& set : sets) minutes.push_back(LocalTimeText(set.time, false));
  std::vector<std::string> times;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const bool shared = std::count(minutes.begin(), minutes.end(), minutes[i]) > 1;
    times.push_back(shared ? LocalTimeText(sets[i].time, true) : minutes[i]);
  }
  return times;
}

// A set as its menu item shows it, with its time as SetTimes gives it: "20 Dec 2026, 18:58 (4
// files)".
std::string MenuText(const storage::HistorySet& set, const std::string& time) {
  const std::size_t count = set.files.size();
  return time + " (" + std::to_string(count) + (count == 1 ? " file)" : " files)");
}

struct BringBackResult {
  bool kept = false;                  // the game's files were kept; something may have changed
  std::vector<std::string> failures;  // each as a sentence, with its cause
};

// Makes the character `name` in `saves` exactly the version `set` of `history`: its current
// files are kept in the history first, then the set's files replace them (each under the name
// of the game's file that differs from it only in letter case, where there is one) and the
// files that the set does not hold are removed, as one step: all of it, or nothing. Nothing is
// replaced or removed unless the history holds every file whose bytes would go.
// `in_game_folder`: `saves` lies in the game's own folder.
BringBackResult BringBack(const std::string& saves, const std::string& history,
                          const std::string& name, const storage::HistorySet& set,
                          bool in_game_folder) {
  BringBackResult result;
  storage::CharacterOutcome outcome;
  {
    platform::CopyFeedback feedback(name);
    outcome =
        storage::ReplaceCharacters({saves, history, storage::HistoryKeep::kCopy, true, set.folder},
                                   {{name, set.folder, set.files}},
                                   [&feedback](std::uint64_t done, std::uint64_t total) {
                                     feedback.Progress(done, total);
                                   })
            .front();
  }
  if (outcome.not_kept) {
    result.failures.push_back(window::WithCause(
        "Its current files in the game could not be kept in " +
            storage::CharacterHistoryFolder(history, name) + ", so nothing was restored.",
        outcome.not_kept->cause));
    return result;
  }
  result.kept = true;
  for (const storage::FileOutcome& file : outcome.files) {
    if (file.result.ok()) continue;
    const std::string text = file.source.empty()
                                 ? file.target + " could not be removed."
                                 : file.source + " could not be copied to " + file.target + ".";
    result.failures.push_back(
        in_game_folder ? window::GameFileFailure(text, file.source, file.target, file.result)
                       : window::CopyFailure(text, file.source, file.target, file.result));
  }
  return result;
}

}  // namespace

void Tfrm_main::lb_backContextMenu(Sender /*sender*/) {
  const int index = lb_back.ItemIndex();
  if (index < 0) return;
  const std::string name = lb_back.Item(index);
  const std::string history = HistoryInUse();
  const std::vector<storage::HistorySet> sets = storage::HistorySets(history, name);

  const std::vector<std::string> times = SetTimes(sets);
  std::vector<platform::MenuItem> items;
  for (std::size_t i = 0; i < sets.size(); ++i) items.push_back({MenuText(sets[i], times[i])});
  if (sets.empty()) {
    items.push_back({kNoSets, false});
  } else {
    items.push_back(platform::MenuItem::Separator());
    items.push_back({kOpenFolder});
  }
  const int chosen = platform::Menus().Popup(lb_back, lb_back.ContextMenuPoint(),
                                             "Earlier versions of " + name, items);
  if (chosen < 0 || sets.empty()) return;

  if (static_cast<std::size_t>(chosen) >= sets.size()) {
    std::string folder = storage::CharacterHistoryFolder(history, name);
    folder.pop_back();
    // The shell reports failure with a result of 32 or less.
    if (platform::Shell().Open(folder, "open", kShowNormal) <= 32) {
      Dialogs().Message("Unable to open " + folder);
    }
    return;
  }

  const storage::HistorySet& set = sets[static_cast<std::size_t>(chosen)];
  const std::string& when = times[static_cast<std::size_t>(chosen)];
  if (!Dialogs().AskYesNo("Restore " + name + " as it was on " + when +
                              "? Its current files in the game are kept in the history first.",
                          "Restore earlier version")) {
    return;
  }
  if (StopIfGameRuns()) return;
  BringBackResult result;
  if (le_exepath.Text() == window::kUnknown) {
    result.failures.push_back(
        "No game executable has been chosen yet, so there is no saves folder to restore to.");
  } else {
    const std::string saves = window::SavesFolder(le_exepath.Text());
    result = BringBack(saves, history, name, set, window::InGameFolder(saves, le_exepath.Text()));
  }
  if (result.failures.empty()) {
    Dialogs().Message(name + " has been restored as it was on " + when + ".");
  } else {
    std::string text = "Unable to restore " + name + " as it was on " + when + ":";
    for (const std::string& failure : result.failures) text += "\n" + failure;
    Dialogs().Message(text);
  }
  // The character may be new in the game; its list is rebuilt as after "Restore character".
  if (result.kept) ProcessSaves(kAddCommand, 0);
}
