// The settings file: one change with 100 to 100,000 entries in the file, each beside its floor
// (writing and flushing a file of the same size); and the store work of a close with 51
// characters ticked and a catalogue of 10,000 mods.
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
#include "window/main.h"

struct WindowTestAccess {
  static void CharacterPanelClose(Tfrm_main& w) { w.CharacterPanelClose(); }
};

namespace {

constexpr int kRounds = 15;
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

// What writing `bytes` bytes to a new file and flushing it takes: the least any save can take.
double WriteAndFlushMs(const std::string& path, std::size_t bytes) {
  const std::string data(bytes, 'x');
  return bench::TimeMs([&] {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0) {
      bench::Fail("cannot write " + path);
    }
  });
}

// What a save that can never leave a half-written file takes at least: `bytes` bytes written to a
// new file and flushed, the file renamed over the old one, and the folder flushed.
double ReplaceAndFlushMs(const std::string& folder, std::size_t bytes) {
  const std::string data(bytes, 'x');
  const std::string path = folder + "replaced";
  const std::string next = path + ".new";
  return bench::TimeMs([&] {
    const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(next.c_str(), path.c_str()) != 0) {
      bench::Fail("cannot replace " + path);
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0 || ::close(dir) != 0) bench::Fail("cannot flush " + folder);
  });
}

struct ChangeFigures {
  double change_ms;
  double floor_ms;
  double replace_ms;  // the floor of a save that replaces the file whole
  double release_ms;  // waiting, after the change, until the file it replaced is let go
};

// One value changed in a file of `count` entries, in turns with the floor.
ChangeFigures OneChange(int count) {
  const bench::World world;
  world.WriteStore(Catalogue(world, count));
  auto store = storage::OpenRegFileStore(world.StorePath(), nullptr);
  store->OpenKey(bench::kMainKey, true);
  std::vector<double> change, floor, replace, release;
  for (int round = 0; round < kRounds; ++round) {
    change.push_back(
        bench::TimeMs([&] { store->WriteString("Last patch", "Mod " + std::to_string(round)); }));
    // The file the change replaced is let go on a thread of its own: timed apart, so that it
    // runs beside none of the floors.
    release.push_back(bench::TimeMs([] { storage::WaitForReleasedSpace(); }));
    const std::size_t bytes = std::filesystem::file_size(world.StorePath());
    floor.push_back(WriteAndFlushMs(world.root.path() + "floor", bytes));
    replace.push_back(ReplaceAndFlushMs(world.root.path(), bytes));
  }
  return {bench::Median(change), bench::Median(floor), bench::Median(replace),
          bench::Median(release)};
}

// The store work of closing the window: the "auto" subkey deleted and written afresh.
double CloseMs(platform::Application& application) {
  constexpr int kTicked = 51;
  const bench::World world;
  world.WriteStore(Catalogue(world, 10000));
  for (int i = 0; i < kTicked; ++i) {
    bench::WriteFile(world.saves + "Hero" + std::to_string(i) + ".d2s", "hero");
  }
  platform::ScriptedDialogs dialogs;
  std::vector<double> times;
  {
    Tfrm_main window(world.program);
    for (int i = 0; i < window.lb_whereare.Count(); ++i) window.lb_whereare.SetChecked(i, true);
    window.cb_asave.SetChecked(true);
    for (int round = 0; round < kRounds; ++round) {
      times.push_back(bench::TimeMs([&] { WindowTestAccess::CharacterPanelClose(window); }));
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
  return bench::Median(times);
}

}  // namespace

int main() {
  platform::Application application;
  application.SetTitle("Tandrivel");

  std::printf(
      "One settings change, median of %d, beside writing and flushing a file as large (floor), "
      "and beside\nreplacing a file as large whole: written, flushed, renamed over the old one, "
      "its folder flushed\n",
      kRounds);
  ChangeFigures at_1k{}, at_100k{};
  for (const int count : {100, 1000, 10000, 100000}) {
    const ChangeFigures f = OneChange(count);
    std::printf(
        "  %6d entries: %8.2f ms, floor %8.2f ms, %5.2fx; replace %8.2f ms, %5.2fx; then the "
        "replaced file let go: %.2f ms\n",
        count, f.change_ms, f.floor_ms, f.change_ms / f.floor_ms, f.replace_ms,
        f.change_ms / f.replace_ms, f.release_ms);
    if (count == 1000) at_1k = f;
    if (count == 100000) at_100k = f;
  }
  const double ratio_100k = at_100k.change_ms / at_100k.floor_ms;
  bench::Summary("5. one settings change, 100,000 entries",
                 bench::Fixed(at_100k.change_ms, 2) + " ms, " + bench::Fixed(ratio_100k, 2) +
                     "x the floor (write + flush: " + bench::Fixed(at_100k.floor_ms, 2) + " ms)",
                 "<= 2x", ratio_100k <= 2);
  bench::Summary(
      "5. one settings change, 1,000 entries",
      bench::Fixed(at_1k.change_ms, 3) + " ms (floor " + bench::Fixed(at_1k.floor_ms, 3) +
          " ms; a whole file replaced and flushed: " + bench::Fixed(at_1k.replace_ms, 3) + " ms)",
      "< 0.5 ms", at_1k.change_ms < 0.5);

  const double close = CloseMs(application);
  std::printf("Close with 51 characters ticked and 10,000 catalogue entries, median of %d\n",
              kRounds);
  std::printf("  store work: %.2f ms (target < 10 ms: %s)\n", close,
              close < 10 ? "met" : "NOT met");
  bench::Summary("5. store work of a close, 51 ticked, 10,000 entries",
                 bench::Fixed(close, 2) + " ms", "< 10 ms", close < 10);
  return 0;
}
