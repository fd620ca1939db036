// The mod list refresh with catalogues of 5, 50, 200 and 1,000 mods whose files all exist, kept
// as players keep them: most in a folder of their own, some side by side in a downloads folder,
// some deep in the game's folder; the titles stored in a shuffled order, as a catalogue grown over
// time would be. Beside the floor of the same required work: the settings file looked at (read
// whole, when it changed on disk since) and one look at each mod's file. Warm, and cold: the
// settings file written again by another program and the caches dropped before every round (as
// root). The catalogues take their turns round by round.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/support.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "support/scripted_dialogs.h"
#include "window/main.h"

struct WindowTestAccess {
  static void RefreshModList(Tfrm_main& w) { w.RefreshModList(); }
};

namespace {

constexpr int kWarmRounds = 15;
constexpr int kColdRounds = 5;
constexpr double kTargetRatio = 1.5;

// Where the player keeps mod `i`.
std::string ModPath(const std::string& root, int i, const std::string& title) {
  switch (i % 4) {
    case 0:
    case 1:
      return root + "mods/" + title + "/Patch_D2.mpq";
    case 2:
      return root + "downloads/" + title + ".mpq";
    default:
      return root + "games/Diablo II/mods/" + title + "/Patch_D2.mpq";
  }
}

// One catalogue of `count` mods whose files all exist, and a window on it.
struct Catalogue {
  explicit Catalogue(int entries) : count(entries) {
    values.emplace_back("Exe path", world.exe);
    for (int i = 0; i < count; ++i) {
      char title[32];
      std::snprintf(title, sizeof title, "Mod %04d", i);
      const std::string path = ModPath(world.root.path(), i, title);
      bench::WriteFile(path, "");
      values.emplace_back(title, path);
    }
    std::shuffle(values.begin() + 1, values.end(), std::mt19937(7));
    world.WriteStore(values);
    window = std::make_unique<Tfrm_main>(world.program);  // opens the settings of this world
  }

  // The floor: the settings file looked at, and read whole when `read` (it changed on disk),
  // then one look at each mod's file.
  void Floor(bool read) const {
    struct stat st {};
    if (::stat(world.StorePath().c_str(), &st) != 0) bench::Fail("no settings file");
    if (read) {
      std::ifstream in(world.StorePath(), std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (text.size() != static_cast<std::size_t>(st.st_size)) bench::Fail("short read");
    }
    for (std::size_t i = 1; i < values.size(); ++i) {
      if (::stat(values[i].second.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        bench::Fail("a mod file is gone");
      }
    }
  }

  int count;
  const bench::World world;
  std::vector<std::pair<std::string, std::string>> values;
  std::unique_ptr<Tfrm_main> window;
  std::vector<double> times, floor;
};

struct Figures {
  int count;
  double refresh_ms;
  double floor_ms;
  double Ratio() const { return refresh_ms / floor_ms; }
};

// The median time of one refresh of each catalogue, and of its floor, in turns.
std::vector<Figures> Measure(platform::Application& application, const std::vector<int>& counts,
                             bool cold) {
  platform::ScriptedDialogs dialogs;
  std::vector<std::unique_ptr<Catalogue>> catalogues;
  for (const int count : counts) catalogues.push_back(std::make_unique<Catalogue>(count));
  const int rounds = cold ? kColdRounds : kWarmRounds;
  for (int round = 0; round < 2 * rounds; ++round) {
    for (const auto& catalogue : catalogues) {
      if (cold) {
        catalogue->world.WriteStore(catalogue->values);
        bench::DropCaches();
      }
      // Each side first every other round.
      if (round % 4 == 0 || round % 4 == 3) {
        Tfrm_main& window = *catalogue->window;
        catalogue->times.push_back(
            bench::TimeMs([&window] { WindowTestAccess::RefreshModList(window); }));
      } else {
        catalogue->floor.push_back(bench::TimeMs([&] { catalogue->Floor(cold); }));
      }
    }
  }
  std::vector<Figures> figures;
  for (const auto& catalogue : catalogues) {
    if (catalogue->window->lb_mod.Count() != catalogue->count || application.Terminated() ||
        !dialogs.shown.empty()) {
      bench::Fail("the catalogue of " + std::to_string(catalogue->count) + " did not list in full");
    }
    figures.push_back(
        {catalogue->count, bench::Median(catalogue->times), bench::Median(catalogue->floor)});
  }
  catalogues.clear();
  application.ProcessEvents();
  return figures;
}

}  // namespace

int main() {
  platform::Application application;
  application.SetTitle("Tandrivel");
  const std::string why_no_cold = bench::WhyNoColdCache();
  std::printf(
      "Mod list refresh beside its floor (the settings file looked at, read whole when it "
      "changed, and one\nlook at each mod's file); mods in folders of their own, in a downloads "
      "folder and in the game's\n");
  for (const bool cold : {false, true}) {
    const std::string cache = cold ? "cold" : "warm";
    if (cold && !why_no_cold.empty()) {
      std::printf("  cold: skipped (%s)\n", why_no_cold.c_str());
      continue;
    }
    std::printf("  %s, median of %d\n", cache.c_str(), cold ? kColdRounds : kWarmRounds);
    for (const Figures& f : Measure(application, {5, 50, 200, 1000}, cold)) {
      std::printf("    %5d mods: %8.3f ms, floor %8.3f ms: %5.2fx\n", f.count, f.refresh_ms,
                  f.floor_ms, f.Ratio());
      if (f.count < 200) continue;
      bench::Summary("mod list refresh, " + std::to_string(f.count) + " mods, " + cache,
                     bench::Fixed(f.Ratio(), 2) + "x the floor (" + bench::Fixed(f.refresh_ms, 3) +
                         " vs " + bench::Fixed(f.floor_ms, 3) + " ms)",
                     "<= " + bench::Fixed(kTargetRatio, 1) + "x", f.Ratio() <= kTargetRatio);
    }
  }
  return 0;
}
