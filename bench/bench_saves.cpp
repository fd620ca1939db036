// The character panel with a big saves folder: 2,000 characters of 5 files each, 51 of them
// ticked for the automatic backup with the switch on. Start-up with that folder against an empty
// one, then the activation's pre-step that backs the ticked characters up.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "window/main.h"

namespace {

constexpr int kCharacters = 2000;
constexpr int kTicked = 51;
constexpr int kTickEvery = 39;  // characters 0, 39, ..., 1950: 51 of them
constexpr int kRounds = 7;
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

  // The pre-step: with no mod selected the activation backs up and stops there. Its floor, in
  // turns with it: "cp" of the same files into a folder of their own, then one "sync".
  world.Preset("Exe path", world.exe);
  std::vector<std::string> floor_copy = {"cp"};
  for (int slot = 0; slot < kTicked; ++slot) {
    for (const char* extension : {".d2s", ".key", ".ma0", ".ma1", ".map"}) {
      floor_copy.push_back(world.saves + CharacterName(slot * kTickEvery) + extension);
    }
  }
  const std::string floor_folder = world.root.path() + "floor/";
  std::filesystem::create_directories(floor_folder);
  floor_copy.push_back(floor_folder);
  std::vector<double> backup_ms, floor_ms;
  {
    Tfrm_main window(world.program);
    for (int round = 0; round < kRounds; ++round) {
      backup_ms.push_back(
          bench::TimeMs([&window] { window.bt_activateClick(&window.bt_activate); }));
      floor_ms.push_back(bench::TimeMs([&] {
        if (!bench::Succeeded(bench::RunChild(floor_copy)) ||
            !bench::Succeeded(bench::RunChild({"sync"}))) {
          bench::Fail("cp or sync failed");
        }
      }));
    }
    const auto backups =
        std::distance(std::filesystem::directory_iterator(world.program + "backup/save"), {});
    if (window.lb_back.Count() != kTicked || backups != 5 * kTicked || !dialogs.shown.empty()) {
      bench::Fail("the automatic backup did not back up the ticked characters");
    }
  }
  application.ProcessEvents();

  const double ratio = bench::Median(full_ms) / bench::Median(empty_ms);
  const double shown_ratio = bench::Median(full_shown_ms) / bench::Median(empty_shown_ms);
  const double backup = bench::Median(backup_ms);
  const double backup_floor = bench::Median(floor_ms);
  const double backup_ratio = backup / backup_floor;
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
  std::printf("  automatic backup before activation: %.1f ms, min %.1f ms\n", backup,
              bench::Min(backup_ms));
  std::printf("  floor, cp of the same %d files + one sync: %.1f ms, min %.1f ms\n", 5 * kTicked,
              backup_floor, bench::Min(floor_ms));
  std::printf("  ratio: %.2fx (target <= 1.5x: %s)\n", backup_ratio,
              backup_ratio <= 1.5 ? "met" : "NOT met");
  bench::Summary("4. automatic backup of 51 characters",
                 bench::Fixed(backup) + " ms, " + bench::Fixed(backup_ratio, 2) +
                     "x the floor (cp + sync: " + bench::Fixed(backup_floor) + " ms)",
                 "<= 1.5x", backup_ratio <= 1.5);
  bench::Summary("4. start-up with 10,000 save files, to the first shown window",
                 bench::Fixed(shown_ratio, 2) + "x the empty folder (" +
                     bench::Fixed(bench::Median(full_shown_ms)) + " vs " +
                     bench::Fixed(bench::Median(empty_shown_ms)) + " ms)",
                 "<= 1.5x", shown_ratio <= 1.5);
  return 0;
}
