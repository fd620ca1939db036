// The character panel with a big saves folder: 2,000 characters of 5 files each, 51 of them
// ticked for the automatic backup with the switch on. Start-up with that folder against an empty
// one, then the activation's pre-step that backs the ticked characters up, with the history of
// what it replaces against the copies alone and against its floor, cp of the same files and one
// sync. The file system takes back the space of the files a backup replaced or removed after the
// backup returns: that is timed apart, before anything else runs.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "storage/files.h"
#include "window/main.h"

namespace {

constexpr int kCharacters = 2000;
constexpr int kTicked = 51;
constexpr int kTickEvery = 39;  // characters 0, 39, ..., 1950: 51 of them
constexpr int kRounds = 7;
constexpr int kBackupRounds = 15;
constexpr int kChangedRounds = 21;
constexpr const char* kAutoKey = "Software\\Kelvasto\\Orrikan\\auto";

std::string CharacterName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "Hero%04d", i);
  return name;
}

int CountTicked(const Tfrm_main& window) {
  int ticked = 0;
  for (int i = 0; i < window.lb_whereare.Count(); ++i) ticked += window.lb_whereare.Checked(i);
  return ticked;
}

}  // namespace

int main() {
  const bench::World world;
  for (int i = 0; i < kCharacters; ++i) {
    const std::string base = world.saves + CharacterName(i);
    bench::WriteFile(base + ".d2s", std::string(900, 'd'));
    for (const char* extension : {".key", ".ma0", ".ma1", ".map"}) {
      bench::WriteFile(base + extension, std::string(64, 'k'));
    }
  }
  const std::string empty_exe = world.root.path() + "empty-game/Game.exe";
  bench::WriteFile(empty_exe, "game");
  std::filesystem::create_directories(world.root.path() + "empty-game/save");
  {
    // The ticked characters and the switch, as a close of the window leaves them.
    auto store = storage::OpenRegFileStore(world.StorePath(), nullptr);
    store->OpenKey(kAutoKey, true);
    for (int slot = 0; slot < kTicked; ++slot) {
      store->WriteString(std::to_string(slot), CharacterName(slot * kTickEvery));
    }
    store->WriteBool("ASave", true);
  }

  platform::Application application;
  application.SetTitle("Tandrivel");
  platform::ScriptedDialogs dialogs;

  // Start-up, in turns with the full and the empty saves folder.
  std::vector<double> full_ms, empty_ms;
  for (int round = 0; round < kRounds; ++round) {
    for (const bool full : {true, false}) {
      world.Preset("Exe path", full ? world.exe : empty_exe);
      std::unique_ptr<Tfrm_main> window;
      const double ms = bench::TimeMs([&] { window = std::make_unique<Tfrm_main>(world.program); });
      if (window->lb_whereare.Count() != (full ? kCharacters : 0) ||
          CountTicked(*window) != (full ? kTicked : 0) || !window->cb_asave.Checked()) {
        bench::Fail("the character panel did not start as laid out");
      }
      (full ? full_ms : empty_ms).push_back(ms);
      window.reset();
      application.ProcessEvents();
    }
  }

  // The whole start-up as the user sees it, from the program's start to its first shown window,
  // in a process of its own, in turns with the full and the empty saves folder.
  const std::string driver =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().string() +
      "/bench_startup_tandrivel";
  std::vector<double> full_shown_ms, empty_shown_ms;
  for (int round = 0; round < 2 * kRounds + 1; ++round) {
    for (const bool full : {true, false}) {
      world.Preset("Exe path", full ? world.exe : empty_exe);
      const bench::ChildResult r = bench::RunChild({driver, world.program}, {}, "shown");
      if (!bench::Succeeded(r) || r.marker_ms < 0) bench::Fail("the program did not start");
      if (round > 0) (full ? full_shown_ms : empty_shown_ms).push_back(r.marker_ms);
    }
  }

  // The pre-step: with no mod selected the activation backs up and stops there. It keeps what it
  // replaces in the history; beside it, in turns, the same backup without a history (the batch
  // of copies alone, into a backup folder of its own) and the floor: "cp" of the same files into
  // a folder of their own, then one "sync". First with the characters as they are, then with
  // every ticked character's main file changed before each turn.
  world.Preset("Exe path", world.exe);
  const std::string plain_backups = world.root.path() + "plain/backup/save/";
  std::filesystem::create_directories(plain_backups);
  const auto plain_backup = [&] {
    const std::vector<std::string> entries = storage::ListFolder(world.saves);
    std::vector<storage::CopyJob> jobs;
    for (int slot = 0; slot < kTicked; ++slot) {
      for (const std::string& entry :
           storage::CharacterFiles(entries, CharacterName(slot * kTickEvery))) {
        jobs.push_back({world.saves + entry, plain_backups + entry});
      }
    }
    const std::vector<bool> done = storage::CopyFiles(jobs);
    if (std::count(done.begin(), done.end(), false) != 0) bench::Fail("a plain backup copy failed");
    if (storage::Enumerate(plain_backups + "*.d2s").size() != kTicked) {
      bench::Fail("the plain backup did not back up the ticked characters");
    }
  };
  std::vector<std::string> floor_copy = {"cp"};
  for (int slot = 0; slot < kTicked; ++slot) {
    for (const char* extension : {".d2s", ".key", ".ma0", ".ma1", ".map"}) {
      floor_copy.push_back(world.saves + CharacterName(slot * kTickEvery) + extension);
    }
  }
  const std::string floor_folder = world.root.path() + "floor/";
  std::filesystem::create_directories(floor_folder);
  floor_copy.push_back(floor_folder);
  const auto floor = [&] {
    if (!bench::Succeeded(bench::RunChild(floor_copy)) ||
        !bench::Succeeded(bench::RunChild({"sync"}))) {
      bench::Fail("cp or sync failed");
    }
  };
  const auto change_ticked = [&](int round) {
    for (int slot = 0; slot < kTicked; ++slot) {
      bench::WriteFile(world.saves + CharacterName(slot * kTickEvery) + ".d2s",
                       std::string(900, static_cast<char>('a' + round % 26)));
    }
  };
  const std::string history = world.program + "backup/history/";
  std::vector<double> backup_ms, plain_ms, floor_ms, changed_ms, changed_plain_ms, changed_floor_ms;
  // The space of the files a backup replaced or removed is given back after it returns: that
  // wait is timed on its own, and nothing else runs beside it.
  std::vector<double> released_ms, plain_released_ms, changed_released_ms,
      changed_plain_released_ms;
  const auto released = [] { return bench::TimeMs(storage::WaitForReleasedSpace); };
  {
    Tfrm_main window(world.program);
    const auto backup = [&window] { window.bt_activateClick(&window.bt_activate); };
    // Both backup folders are full before anything is timed, as after a first activation.
    plain_backup();
    backup();
    released();
    for (int round = 0; round < kBackupRounds; ++round) {
      plain_ms.push_back(bench::TimeMs(plain_backup));
      plain_released_ms.push_back(released());
      backup_ms.push_back(bench::TimeMs(backup));
      released_ms.push_back(released());
      floor_ms.push_back(bench::TimeMs(floor));
    }
    const auto backups =
        std::distance(std::filesystem::directory_iterator(world.program + "backup/save"), {});
    if (window.lb_back.Count() != kTicked || backups != 5 * kTicked || !dialogs.shown.empty() ||
        std::filesystem::exists(history)) {
      bench::Fail("the automatic backup did not back up the ticked characters alone");
    }
    // From the eleventh change on, each turn also removes every character's oldest set.
    for (int round = 0; round < kChangedRounds; ++round) {
      change_ticked(round);
      changed_plain_ms.push_back(bench::TimeMs(plain_backup));
      changed_plain_released_ms.push_back(released());
      changed_ms.push_back(bench::TimeMs(backup));
      changed_released_ms.push_back(released());
      changed_floor_ms.push_back(bench::TimeMs(floor));
    }
    for (int slot = 0; slot < kTicked; ++slot) {
      const std::string sets = history + CharacterName(slot * kTickEvery);
      if (!std::filesystem::is_directory(sets) ||
          std::distance(std::filesystem::directory_iterator(sets), {}) != 10) {
        bench::Fail("the changed characters' history does not hold ten sets");
      }
    }
    if (!dialogs.shown.empty()) bench::Fail("the backup of changed characters said something");
  }
  application.ProcessEvents();

  const double ratio = bench::Median(full_ms) / bench::Median(empty_ms);
  const double shown_ratio = bench::Median(full_shown_ms) / bench::Median(empty_shown_ms);
  const double backup = bench::Median(backup_ms);
  std::printf("Saves folder of %d files, %d characters, %d ticked, median of %d\n", 5 * kCharacters,
              kCharacters, kTicked, kRounds);
  std::printf("  building the window, empty saves folder: %8.1f ms\n", bench::Median(empty_ms));
  std::printf("  building the window, full saves folder:  %8.1f ms\n", bench::Median(full_ms));
  std::printf("  ratio of building the window alone: %.2fx\n", ratio);
  std::printf("  start to first shown window, empty saves folder: %8.1f ms\n",
              bench::Median(empty_shown_ms));
  std::printf("  start to first shown window, full saves folder:  %8.1f ms\n",
              bench::Median(full_shown_ms));
  std::printf("  ratio: %.2fx (target <= 1.5x: %s)\n", shown_ratio,
              shown_ratio <= 1.5 ? "met" : "NOT met");
  std::printf("  automatic backup before activation: %.1f ms, min %.1f ms (target < 1000 ms: %s)\n",
              backup, bench::Min(backup_ms), backup < 1000 ? "met" : "NOT met");
  const double floor_time = bench::Median(floor_ms);
  const double changed_floor = bench::Median(changed_floor_ms);
  const double plain = bench::Median(plain_ms);
  const double changed = bench::Median(changed_ms);
  const double changed_plain = bench::Median(changed_plain_ms);
  // Each turn with the history against the turn without it just before: the disk's flushes
  // vary from second to second, far more than the history adds.
  const auto paired_ratio = [](const std::vector<double>& with,
                               const std::vector<double>& without) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < with.size(); ++i) ratios.push_back(with[i] / without[i]);
    return bench::Median(ratios);
  };
  const double history_ratio = paired_ratio(backup_ms, plain_ms);
  const double changed_ratio = paired_ratio(changed_ms, changed_plain_ms);
  const double floor_ratio = paired_ratio(backup_ms, floor_ms);
  const double changed_floor_ratio = paired_ratio(changed_ms, changed_floor_ms);
  std::printf("  the same characters unchanged, median of %d:\n", kBackupRounds);
  std::printf("    backup with the history:         %8.1f ms\n", backup);
  std::printf("    the copies alone, no history:    %8.1f ms\n", plain);
  std::printf("    cp + one sync (the floor):       %8.1f ms\n", floor_time);
  std::printf("    space given back afterwards:     %8.1f ms with the history, %.1f ms without\n",
              bench::Median(released_ms), bench::Median(plain_released_ms));
  std::printf("    median ratio of the turns: %.2fx (target <= 1.1x: %s)\n", history_ratio,
              history_ratio <= 1.1 ? "met" : "NOT met");
  std::printf("    median ratio to the floor: %.2fx (target <= 1.5x: %s)\n", floor_ratio,
              floor_ratio <= 1.5 ? "met" : "NOT met");
  std::printf("  every ticked character changed, median of %d:\n", kChangedRounds);
  std::printf("    backup with the history:         %8.1f ms\n", changed);
  std::printf("    the copies alone, no history:    %8.1f ms\n", changed_plain);
  std::printf("    cp + one sync (the floor):       %8.1f ms\n", changed_floor);
  std::printf("    space given back afterwards:     %8.1f ms with the history, %.1f ms without\n",
              bench::Median(changed_released_ms), bench::Median(changed_plain_released_ms));
  std::printf("    median ratio of the turns: %.2fx (target <= 1.1x: %s)\n", changed_ratio,
              changed_ratio <= 1.1 ? "met" : "NOT met");
  std::printf("    median ratio to the floor: %.2fx (target <= 1.5x: %s)\n", changed_floor_ratio,
              changed_floor_ratio <= 1.5 ? "met" : "NOT met");
  bench::Summary("4. automatic backup of 51 characters", bench::Fixed(backup) + " ms", "< 1000 ms",
                 backup < 1000);
  bench::Summary("4. automatic backup of 51 characters against cp + sync",
                 "unchanged " + bench::Fixed(floor_ratio, 2) + "x (" + bench::Fixed(backup) +
                     " vs " + bench::Fixed(floor_time) + " ms), changed " +
                     bench::Fixed(changed_floor_ratio, 2) + "x (" + bench::Fixed(changed) + " vs " +
                     bench::Fixed(changed_floor) + " ms)",
                 "<= 1.5x", std::max(floor_ratio, changed_floor_ratio) <= 1.5);
  bench::Summary("4. automatic backup of 51 unchanged characters, history against none",
                 bench::Fixed(history_ratio, 2) + "x (" + bench::Fixed(backup) + " vs " +
                     bench::Fixed(plain) + " ms)",
                 "<= 1.1x", history_ratio <= 1.1);
  bench::Summary("4. automatic backup of 51 changed characters, history against none",
                 bench::Fixed(changed_ratio, 2) + "x (" + bench::Fixed(changed) + " vs " +
                     bench::Fixed(changed_plain) + " ms)",
                 "<= 1.1x", changed_ratio <= 1.1);
  bench::Summary("4. start-up with 10,000 save files, to the first shown window",
                 bench::Fixed(shown_ratio, 2) + "x the empty folder (" +
                     bench::Fixed(bench::Median(full_shown_ms)) + " vs " +
                     bench::Fixed(bench::Median(empty_shown_ms)) + " ms)",
                 "<= 1.5x", shown_ratio <= 1.5);
  return 0;
}
