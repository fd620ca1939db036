// Activation of a 512 MiB archive against `cp` of the same file and `sync` of the copy to the
// same folder, in turns on a warm cache; then the peak memory of an activation in a process of its
// own, for a 32 MiB and a 512 MiB archive. "--activate-once ARCHIVE" is that process.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "window/main.h"

namespace {

constexpr const char* kTitle = "Big mod";
constexpr int kRounds = 5;
constexpr std::uint64_t kMiB = 1 << 20;
constexpr double kTargetRatio = 1.15;
constexpr double kPeakSlackMib = 16;

// A world with the game known, the reserve copy of the original patch made, and `archive` in
// the catalogue.
void PrepareActivation(const bench::World& world, const std::string& archive) {
  const std::string reserve = world.program + "backup/Patch_D2.mpq";
  bench::WriteFile(reserve, "original patch");
  world.Preset("Exe path", world.exe);
  world.Preset("Original Diablo patch", reserve);
  world.Preset(kTitle, archive);
}

void Activate(Tfrm_main& window, platform::ScriptedDialogs& dialogs) {
  dialogs.shown.clear();
  window.lb_mod.SetItemIndex(window.lb_mod.IndexOf(kTitle));
  window.bt_activateClick(&window.bt_activate);
  const std::vector<std::string> messages = dialogs.Messages();
  if (messages !=
      std::vector<std::string>{std::string(kTitle) + " mod has been successfully activated"}) {
    bench::Fail("the activation did not succeed: " +
                (messages.empty() ? std::string("no message") : messages.front()));
  }
}

int ActivateOnce(const std::string& archive) {
  platform::Application application;
  platform::ScriptedDialogs dialogs;
  const bench::World world;
  PrepareActivation(world, archive);
  {
    Tfrm_main window(world.program);
    Activate(window, dialogs);
  }
  application.ProcessEvents();
  return 0;
}

long PeakKib(const std::string& self, const std::string& archive) {
  const bench::ChildResult r = bench::RunChild({self, "--activate-once", archive});
  if (!bench::Succeeded(r)) bench::Fail("the activation process failed for " + archive);
  return r.peak_kib;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--activate-once") return ActivateOnce(argv[2]);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

  std::vector<double> activation, copy;
  const bench::World world;
  const std::string archive = world.root.path() + "mods/big.mpq";
  const std::string small_archive = world.root.path() + "mods/small.mpq";
  const std::string copy_target = world.game + "copy.mpq";
  bench::WriteArchive(archive, 512 * kMiB);
  bench::WriteArchive(small_archive, 32 * kMiB);
  PrepareActivation(world, archive);
  {
    platform::Application application;
    platform::ScriptedDialogs dialogs;
    {
      Tfrm_main window(world.program);
      const auto copy_round = [&] {
        const bench::ChildResult r = bench::RunChild(
            {"/bin/sh", "-c", "cp \"$1\" \"$2\" && sync \"$2\"", "sh", archive, copy_target});
        if (!bench::Succeeded(r)) bench::Fail("cp and sync failed");
      };
      // In turns, each going first every other round; the disk is flushed before each, so that
      // neither waits for the other's (or anyone's) pending writes.
      for (int round = 0; round < 2 * kRounds; ++round) {
        ::sync();
        if ((round % 4 == 0) || (round % 4 == 3)) {
          copy.push_back(bench::TimeMs(copy_round));
        } else {
          activation.push_back(bench::TimeMs([&] { Activate(window, dialogs); }));
        }
      }
    }
    application.ProcessEvents();
  }
  if (std::filesystem::file_size(world.game + "Patch_D2.mpq") != 512 * kMiB) {
    bench::Fail("the game's patch archive is not the activated one");
  }

  const double ratio = bench::Median(activation) / bench::Median(copy);
  const bool met = ratio <= kTargetRatio;
  std::printf("Activation of a 512 MiB archive, %d rounds in turn with cp + sync\n", kRounds);
  std::printf("  activation:  median %8.1f ms, min %8.1f ms\n", bench::Median(activation),
              bench::Min(activation));
  std::printf("  cp + sync:   median %8.1f ms, min %8.1f ms\n", bench::Median(copy),
              bench::Min(copy));
  std::printf("  ratio of the medians: %.2fx (target <= %.2fx: %s)\n", ratio, kTargetRatio,
              met ? "met" : "NOT met");

  const double small_peak = bench::Mib(PeakKib(self, small_archive));
  const double large_peak = bench::Mib(PeakKib(self, archive));
  const bool flat = large_peak - small_peak <= kPeakSlackMib;
  std::printf("Peak memory of an activation in a process of its own\n");
  std::printf("  32 MiB archive:  %7.1f MiB\n", small_peak);
  std::printf("  512 MiB archive: %7.1f MiB (target: at most %.0f MiB above the 32 MiB one: %s)\n",
              large_peak, kPeakSlackMib, flat ? "met" : "NOT met");

  bench::Summary("3. activation of 512 MiB",
                 bench::Fixed(ratio, 2) + "x cp + sync (" +
                     bench::Fixed(bench::Median(activation)) + " vs " +
                     bench::Fixed(bench::Median(copy)) + " ms)",
                 "<= 1.15x", met);
  bench::Summary("3. activation peak memory",
                 bench::Fixed(large_peak) + " MiB for 512 MiB vs " + bench::Fixed(small_peak) +
                     " MiB for 32 MiB",
                 "growth <= 16 MiB", flat);
  return 0;
}
