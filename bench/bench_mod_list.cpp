// The mod list refresh with a catalogue of 1,000, 10,000 and 100,000 mods whose files all exist,
// beside its floor: a look at each mod's file alone, path by path. The titles are stored in a
// shuffled order, as a catalogue grown over time would be. The three catalogues are refreshed in
// turn, round by round.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/support.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "storage/files.h"
#include "window/main.h"

struct WindowTestAccess {
  static void RefreshModList(Tfrm_main& w) { w.RefreshModList(); }
};

namespace {

constexpr int kRounds = 9;

struct RefreshFigures {
  double refresh_ms;
  double floor_ms;  // the file checks alone: one look at each mod's file
};

// One catalogue of `count` entries whose files all exist, and a window on it.
struct Catalogue {
  explicit Catalogue(int entries) : count(entries) {
    values.emplace_back("Exe path", world.exe);
    for (int i = 0; i < count; ++i) {
      char title[32];
      std::snprintf(title, sizeof title, "Mod %05d", i);
      const std::string path = world.root.path() + "mods/" + title + ".mpq";
      bench::WriteFile(path, "");
      values.emplace_back(title, path);
    }
    std::shuffle(values.begin() + 1, values.end(), std::mt19937(7));
    world.WriteStore(values);
    window = std::make_unique<Tfrm_main>(world.program);  // opens the settings of this world
  }

  int count;
  const bench::World world;
  std::vector<std::pair<std::string, std::string>> values;
  std::unique_ptr<Tfrm_main> window;
  std::vector<double> times, floor;
};

// The median time of one refresh of each catalogue, and of its floor. The catalogues take their
// turns round by round, so that a slower spell of the machine falls on all of them alike.
std::vector<RefreshFigures> RefreshMs(platform::Application& application,
                                      const std::vector<int>& counts) {
  platform::ScriptedDialogs dialogs;
  std::vector<std::unique_ptr<Catalogue>> catalogues;
  for (const int count : counts) catalogues.push_back(std::make_unique<Catalogue>(count));
  for (int round = 0; round < kRounds; ++round) {
    for (const auto& catalogue : catalogues) {
      Tfrm_main& window = *catalogue->window;
      catalogue->times.push_back(
          bench::TimeMs([&window] { WindowTestAccess::RefreshModList(window); }));
      catalogue->floor.push_back(bench::TimeMs([&catalogue] {
        for (const auto& [title, path] : catalogue->values) {
          if (title != "Exe path" && !storage::FileExists(path)) bench::Fail("a mod file is gone");
        }
      }));
    }
  }
  std::vector<RefreshFigures> figures;
  for (const auto& catalogue : catalogues) {
    if (catalogue->window->lb_mod.Count() != catalogue->count || application.Terminated() ||
        !dialogs.shown.empty()) {
      bench::Fail("the catalogue of " + std::to_string(catalogue->count) + " did not list in full");
    }
    figures.push_back({bench::Median(catalogue->times), bench::Median(catalogue->floor)});
  }
  catalogues.clear();
  application.ProcessEvents();
  return figures;
}

}  // namespace

int main() {
  platform::Application application;
  application.SetTitle("Tandrivel");
  const std::vector<RefreshFigures> figures = RefreshMs(application, {1000, 10000, 100000});
  const RefreshFigures& small_figures = figures[0];
  const RefreshFigures& large_figures = figures[1];
  const RefreshFigures& huge_figures = figures[2];
  const double small = small_figures.refresh_ms;
  const double large = large_figures.refresh_ms;
  const double huge = huge_figures.refresh_ms;
  const double ratio = large / small;
  const double huge_ratio = huge / large;

  std::printf("Mod list refresh, median of %d\n", kRounds);
  std::printf("  1,000 entries:  %8.2f ms\n", small);
  std::printf("  10,000 entries: %8.2f ms (target < 25 ms: %s)\n", large,
              large < 25 ? "met" : "NOT met");
  std::printf("  100,000 entries: %7.2f ms\n", huge);
  std::printf("  10,000 / 1,000: %8.2fx (target <= 12x: %s)\n", ratio,
              ratio <= 12 ? "met" : "NOT met");
  std::printf("  100,000 / 10,000: %6.2fx (target <= 11x: %s)\n", huge_ratio,
              huge_ratio <= 11 ? "met" : "NOT met");
  std::printf(
      "  floor, a look at each mod's file alone, path by path: %.2f ms for 1,000, %.2f ms for "
      "10,000, %.2f ms for 100,000\n",
      small_figures.floor_ms, large_figures.floor_ms, huge_figures.floor_ms);
  bench::Summary("2. mod list refresh growth",
                 bench::Fixed(ratio, 2) + "x from 1,000 to 10,000 entries (" +
                     bench::Fixed(small, 2) + " -> " + bench::Fixed(large, 2) + " ms)",
                 "<= 12x", ratio <= 12);
  bench::Summary("2. mod list refresh growth to 100,000 entries",
                 bench::Fixed(huge_ratio, 2) + "x from 10,000 to 100,000 entries (" +
                     bench::Fixed(large, 2) + " -> " + bench::Fixed(huge, 2) + " ms)",
                 "<= 11x", huge_ratio <= 11);
  bench::Summary("2. mod list refresh, 10,000 entries",
                 bench::Fixed(large, 2) + " ms (a look at each file alone, path by path: " +
                     bench::Fixed(large_figures.floor_ms, 2) + " ms)",
                 "< 25 ms", large < 25);
  return 0;
}
