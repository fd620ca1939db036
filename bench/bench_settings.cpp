// The settings file: one change with 5 to 1,000 mods in the catalogue, and the store work of a
// close with 51 characters ticked and 200 or 1,000 mods, each beside its floor: a safe
// replacement of a file as large (written to a new file, flushed, renamed over the old one, its
// folder flushed, the file it replaced let go), which any save that cannot leave a half-written
// file does at least. The store lets go of the file a save replaced before the save returns (it
// holds the file it last wrote open, and the new one takes its place there), so the floor lets go
// of its own replaced file inside its time as well: both sides free the same file's space.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/support.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "storage/files.h"
#include "support/scripted_dialogs.h"
#include "window/main.h"

struct WindowTestAccess {
  static void CharacterPanelClose(Tfrm_main& w) { w.CharacterPanelClose(); }
};

namespace {

constexpr int kRounds = 15;
constexpr double kTargetRatio = 1.5;
constexpr const char* kAutoKey = "Software\\Kelvasto\\Orrikan\\auto";

std::vector<std::pair<std::string, std::string>> Catalogue(const bench::World& world, int count) {
  const std::string mod = world.root.path() + "mods/Patch_D2.mpq";
  bench::WriteFile(mod, "");
  std::vector<std::pair<std::string, std::string>> values = {{"Exe path", world.exe}};
  for (int i = 0; i < count; ++i) {
    char title[32];
    std::snprintf(title, sizeof title, "Mod %06d", i);
    values.emplace_back(title, mod);
  }
  return values;
}

// The floor of any save that cannot leave a half-written settings file: a file as large written
// to a new file and flushed, renamed over the old one, the folder flushed, and the file it
// replaced let go, as the store does before its save returns.
double SafeReplaceMs(const std::string& target, std::size_t bytes) {
  return bench::TimeMs([&] { bench::LetGo(bench::SafeReplaceWith(target, bytes)); });
}

struct Figures {
  double program_ms;
  double floor_ms;  // a safe replacement of a file as large
  double Ratio() const { return program_ms / floor_ms; }
};

// One value changed in a file of `count` entries, in turns with the floor.
Figures OneChange(int count) {
  const bench::World world;
  world.WriteStore(Catalogue(world, count));
  auto store = storage::OpenRegFileStore(world.StorePath(), nullptr);
  store->OpenKey(bench::kMainKey, true);
  const std::string floor = world.config + "/Kelvasto/Floor.reg";
  std::vector<double> change, replace;
  // In turns, each side first every other round, the pending writes flushed before each, so that
  // neither waits for the other's.
  for (int round = 0; round < 2 * kRounds; ++round) {
    ::sync();
    if (round % 4 == 0 || round % 4 == 3) {
      change.push_back(
          bench::TimeMs([&] { store->WriteString("Last patch", "Mod " + std::to_string(round)); }));
    } else {
      replace.push_back(SafeReplaceMs(floor, std::filesystem::file_size(world.StorePath())));
    }
  }
  return {bench::Median(change), bench::Median(replace)};
}

// The store work of closing the window with 51 characters ticked and `mods` in the catalogue:
// the "auto" subkey deleted and written afresh, in one save; beside the floor of that save.
Figures CloseMs(platform::Application& application, int mods) {
  constexpr int kTicked = 51;
  const bench::World world;
  world.WriteStore(Catalogue(world, mods));
  for (int i = 0; i < kTicked; ++i) {
    bench::WriteFile(world.saves + "Hero" + std::to_string(i) + ".d2s", "hero");
  }
  const std::string floor = world.config + "/Kelvasto/Floor.reg";
  platform::ScriptedDialogs dialogs;
  std::vector<double> times, replace;
  {
    Tfrm_main window(world.program);
    for (int i = 0; i < window.lb_whereare.Count(); ++i) window.lb_whereare.SetChecked(i, true);
    window.cb_asave.SetChecked(true);
    for (int round = 0; round < 2 * kRounds; ++round) {
      ::sync();
      if (round % 4 == 0 || round % 4 == 3) {
        times.push_back(bench::TimeMs([&] { WindowTestAccess::CharacterPanelClose(window); }));
      } else {
        replace.push_back(SafeReplaceMs(floor, std::filesystem::file_size(world.StorePath())));
      }
    }
    if (window.lb_whereare.Count() != kTicked || !dialogs.shown.empty()) {
      bench::Fail("the characters were not listed");
    }
  }
  application.ProcessEvents();
  auto store = storage::OpenRegFileStore(world.StorePath(), nullptr);
  std::vector<std::string> names;
  store->OpenKey(kAutoKey, false);
  store->GetValueNames(names);
  if (names.size() != kTicked + 1) bench::Fail("the close did not store every ticked character");
  return {bench::Median(times), bench::Median(replace)};
}

}  // namespace

int main() {
  platform::Application application;
  application.SetTitle("Tandrivel");

  std::printf(
      "One settings change, median of %d, beside its floor: a file as large written to a new "
      "file and flushed,\nrenamed over the old one, its folder flushed, the file it replaced let "
      "go (as the store lets go\nof the one it replaced before the change returns). No cache "
      "decides here: a change writes and\nflushes the file whole, warm or cold\n",
      kRounds);
  for (const int count : {5, 50, 200, 1000}) {
    const Figures f = OneChange(count);
    std::printf("  %5d mods: %7.3f ms, floor %7.3f ms: %5.2fx\n", count, f.program_ms, f.floor_ms,
                f.Ratio());
    bench::Summary("one settings change, " + std::to_string(count) + " mods",
                   bench::Fixed(f.Ratio(), 2) + "x the safe replacement (" +
                       bench::Fixed(f.program_ms, 3) + " vs " + bench::Fixed(f.floor_ms, 3) +
                       " ms)",
                   "<= " + bench::Fixed(kTargetRatio, 2) + "x", f.Ratio() <= kTargetRatio);
  }

  std::printf("Close with 51 characters ticked, median of %d, beside the floor of its one save\n",
              kRounds);
  for (const int mods : {200, 1000}) {
    const Figures f = CloseMs(application, mods);
    std::printf("  %5d mods: store work %7.3f ms, floor %7.3f ms: %5.2fx\n", mods, f.program_ms,
                f.floor_ms, f.Ratio());
    bench::Summary("store work of a close, 51 ticked, " + std::to_string(mods) + " mods",
                   bench::Fixed(f.Ratio(), 2) + "x the safe replacement (" +
                       bench::Fixed(f.program_ms, 3) + " vs " + bench::Fixed(f.floor_ms, 3) +
                       " ms)",
                   "<= " + bench::Fixed(kTargetRatio, 2) + "x", f.Ratio() <= kTargetRatio);
  }
  return 0;
}
