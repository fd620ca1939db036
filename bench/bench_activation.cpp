// Activation of a mod archive beside its floor, an in-process safe copy that does the same
// required work: the look at the processes that tells that the game does not run (it would hold
// its patch archive or its saves open), the archive copied into a new file in the game's folder,
// flushed, renamed over the old one and the folder flushed, then the settings file replaced the
// same way (the activation records the mod there). Both in turns, on a warm cache and on a cold one
// (the caches dropped before each round, as root): for archives of 1 MiB, 512 MiB and 2 GiB on the
// disk of the temporary folder, of 1 MiB and 2 GiB on btrfs and on xfs (images of their own on
// loop devices, as root with btrfs-progs and xfsprogs), and of 512 MiB from that disk into a game
// folder on xfs, where no file system can share or copy the data itself. The program's activation
// is timed from the click to the moment its success message is handed to the box, after what a
// box's own event loop runs before it paints the box for the first time (whatever is queued for
// the event loop by then): the player sees the message then. The file it replaced is let go where
// the program does that; the floor lets go of the file it replaced after its time is taken, where
// nobody waits. Either side's letting go ends before the next round starts. Then the peak memory
// of an activation in a process of its own, for a 1 MiB and a 512 MiB archive. "--activate-once
// ARCHIVE" is that process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/activate.h"
#include "bench/support.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "storage/files.h"
#include "support/scripted_dialogs.h"
#include "window/main.h"

namespace {

constexpr const char* kTitle = "Big mod";
constexpr std::uint64_t kMiB = 1 << 20;
constexpr double kTargetRatio = 1.1;
// From the click to the painted message, for the large archives that the disk copies.
constexpr double kMessageTargetRatio = 1.05;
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

// The scripted dialogs, with the moment a message would be painted: a message box runs its own
// event loop, which first handles what is queued (and so waits for it), then paints the box.
class MessageClock : public platform::ScriptedDialogs {
 public:
  void Message(const std::string& text) override {
    platform::Application::Instance().ProcessEvents();
    shown_at = bench::Clock::now();
    ScriptedDialogs::Message(text);
  }
  bench::Clock::time_point shown_at;
};

int ActivateOnce(const std::string& archive) {
  platform::Application application;
  platform::ScriptedDialogs dialogs;
  const bench::World world;
  PrepareActivation(world, archive);
  {
    Tfrm_main window(world.program);
    bench::Activate(window, dialogs, kTitle);
  }
  application.ProcessEvents();
  return 0;
}

long PeakKib(const std::string& self, const std::string& archive) {
  const bench::ChildResult r = bench::RunChild({self, "--activate-once", archive});
  if (!bench::Succeeded(r)) bench::Fail("the activation process failed for " + archive);
  return r.peak_kib;
}

// The floor: the game of `world` seen not to run, `archive` safely copied over `target` with the
// record of that step on disk before the target is replaced, then a file as large as the
// settings file safely replaced in the settings' folder, then the record removed. The file
// `target` held is let go afterwards, untimed.
double SafeCopyMs(const bench::World& world, const std::string& archive, const std::string& target,
                  const std::string& settings_floor, std::size_t settings_bytes) {
  int replaced = -1;
  int replaced_settings = -1;
  const double ms = bench::TimeMs([&] {
    if (!bench::LeasesGranted(world.game + "Patch_D2.mpq", world.saves)) {
      bench::Fail("the game holds its files");
    }
    const int in = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) bench::Fail("cannot open " + archive);
    const std::string record = target + ".step";
    bench::SafeReplace(
        target, [in](int out) { bench::CopyAll(in, out); }, replaced, record);
    ::close(in);
    replaced_settings = bench::SafeReplaceWith(settings_floor, settings_bytes);
    if (::unlink(record.c_str()) != 0) bench::Fail("cannot remove " + record);
  });
  bench::LetGo(replaced);
  bench::LetGo(replaced_settings);
  return ms;
}

struct Figures {
  std::vector<double> activation, floor;
  double Ratio() const { return bench::Median(activation) / bench::Median(floor); }
};

// Activations of `archive` in turns with the floor, `rounds` of each, with the program, its
// settings and the game in a world made below `folder` (the system's temporary folder when
// empty). Cold: the caches are dropped before every round; warm: the pending writes are flushed
// before every round, so that neither side waits for the other's.
Figures Compare(const std::string& archive, const std::string& folder, int rounds, bool cold) {
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string kept_tmpdir = old_tmpdir == nullptr ? "" : old_tmpdir;
  if (!folder.empty()) ::setenv("TMPDIR", folder.c_str(), 1);
  const bench::World world;
  if (old_tmpdir == nullptr) {
    ::unsetenv("TMPDIR");
  } else {
    ::setenv("TMPDIR", kept_tmpdir.c_str(), 1);
  }
  PrepareActivation(world, archive);
  const std::string floor_target = world.game + "Floor.mpq";
  const std::string settings_floor = world.config + "/Kelvasto/Floor.reg";
  Figures figures;
  {
    platform::Application application;
    MessageClock dialogs;
    {
      Tfrm_main window(world.program);
      const std::size_t settings_bytes = std::filesystem::file_size(world.StorePath());
      // Up to the painted message. The archive it replaced is let go where the program does it,
      // and that ends, as do the events left, before the next round.
      const auto program = [&] {
        const bench::Clock::time_point click = bench::Clock::now();
        bench::Activate(window, dialogs, kTitle);
        const double ms =
            std::chrono::duration<double, std::milli>(dialogs.shown_at - click).count();
        window::FinishLettingGo();
        application.ProcessEvents();
        return ms;
      };
      const auto floor = [&] {
        return SafeCopyMs(world, archive, floor_target, settings_floor, settings_bytes);
      };
      // Once each untimed: the archive in the cache for the warm rounds, and the game's and the
      // floor's copies there to be replaced.
      program();
      floor();
      for (int round = 0; round < 2 * rounds; ++round) {
        if (cold) {
          bench::DropCaches();
        } else {
          ::sync();
        }
        // Each side goes first every other time.
        if (round % 4 == 0 || round % 4 == 3) {
          figures.floor.push_back(floor());
        } else {
          figures.activation.push_back(program());
        }
      }
    }
    application.ProcessEvents();
  }
  if (!storage::FilesEqual(world.game + "Patch_D2.mpq", archive)) {
    bench::Fail("the game's patch archive is not the activated one");
  }
  return figures;
}

struct Row {
  std::string what;
  std::string archive;
  std::string folder;  // where the world goes; "" for the temporary folder
  int rounds;
  bool in_summary;  // a figure with a target
  double target = kTargetRatio;
};

void Measure(const Row& row, const std::string& why_no_cold) {
  const std::string size = bench::Fixed(
      static_cast<double>(std::filesystem::file_size(row.archive)) / static_cast<double>(kMiB), 0);
  for (const bool cold : {false, true}) {
    const std::string cache = cold ? "cold" : "warm";
    if (cold && !why_no_cold.empty()) {
      std::printf("  %s MiB, cold: skipped (%s)\n", size.c_str(), why_no_cold.c_str());
      continue;
    }
    const Figures f = Compare(row.archive, row.folder, row.rounds, cold);
    std::printf(
        "  %5s MiB, %s, %d rounds each: activation median %8.2f ms (min %8.2f), safe copy "
        "median %8.2f ms (min %8.2f): %.2fx\n",
        size.c_str(), cache.c_str(), row.rounds, bench::Median(f.activation),
        bench::Min(f.activation), bench::Median(f.floor), bench::Min(f.floor), f.Ratio());
    std::fflush(stdout);
    if (row.in_summary) {
      bench::Summary("activation of " + size + " MiB, " + row.what + ", " + cache +
                         ", click to painted message",
                     bench::Fixed(f.Ratio(), 2) + "x the in-process safe copy (" +
                         bench::Fixed(bench::Median(f.activation), 2) + " vs " +
                         bench::Fixed(bench::Median(f.floor), 2) + " ms)",
                     "<= " + bench::Fixed(row.target, 2) + "x", f.Ratio() <= row.target);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--activate-once") return ActivateOnce(argv[2]);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string why_no_cold = bench::WhyNoColdCache();

  const bench::TempFolder mods;
  const std::string disk = bench::FileSystemType(mods.path());
  const std::string small_archive = mods.path() + "small.mpq";
  const std::string archive = mods.path() + "big.mpq";
  bench::WriteArchive(small_archive, kMiB);
  bench::WriteArchive(archive, 512 * kMiB);

  std::printf(
      "Activation, from the click to the painted message, beside an in-process safe copy of the "
      "archive and of the settings\n");
  std::printf("On the temporary folder's disk (%s)\n", disk.c_str());
  // Rounds of some milliseconds vary by as much again on a busy machine: many of them.
  Measure({disk, small_archive, "", 41, true}, why_no_cold);
  // The disk copies every byte, and letting go of the archive replaced frees as many. A round
  // that another program's writes to the disk hold up takes much longer: enough rounds that such
  // rounds do not make the median.
  Measure({disk, archive, "", 15, true, kMessageTargetRatio}, why_no_cold);
  {
    const std::string huge = mods.path() + "huge.mpq";
    bench::WriteArchive(huge, 2048 * kMiB);
    Measure({disk, huge, "", 11, true, kMessageTargetRatio}, why_no_cold);
    std::filesystem::remove(huge);
  }

  const bench::SharingFileSystems sharing(mods.path());
  for (const auto& [type, mount] : sharing.All()) {
    if (mount->path().empty()) {
      std::printf("On %s: skipped (%s)\n", type.c_str(), mount->why_not().c_str());
      continue;
    }
    std::printf("On %s, mod and game on one file system that shares the archive's data\n",
                type.c_str());
    const std::string small = mount->path() + "small.mpq";
    const std::string huge = mount->path() + "huge.mpq";
    bench::WriteArchive(small, kMiB);
    bench::WriteArchive(huge, 2048 * kMiB);
    // The archive's data is shared, not copied: even the large one takes milliseconds.
    Measure({type, small, mount->path(), 41, true}, why_no_cold);
    Measure({type, huge, mount->path(), 41, true}, why_no_cold);
    std::filesystem::remove(small);
    std::filesystem::remove(huge);
  }

  const bench::LoopMount& other = sharing.xfs.path().empty() ? sharing.btrfs : sharing.xfs;
  if (other.path().empty()) {
    std::printf("Across file systems: skipped (no second file system on a disk: %s)\n",
                other.why_not().c_str());
  } else {
    std::printf("Across file systems: the mod on %s, the game on %s\n", disk.c_str(),
                bench::FileSystemType(other.path()).c_str());
    Measure({disk + " to " + bench::FileSystemType(other.path()), archive, other.path(), 7, true},
            why_no_cold);
  }

  const double small_peak = bench::Mib(PeakKib(self, small_archive));
  const double large_peak = bench::Mib(PeakKib(self, archive));
  const bool flat = large_peak - small_peak <= kPeakSlackMib;
  std::printf("Peak memory of an activation in a process of its own\n");
  std::printf("  1 MiB archive:   %7.1f MiB\n", small_peak);
  std::printf("  512 MiB archive: %7.1f MiB (target: at most %.0f MiB above the 1 MiB one: %s)\n",
              large_peak, kPeakSlackMib, flat ? "met" : "NOT met");
  bench::Summary("activation peak memory",
                 bench::Fixed(large_peak) + " MiB for 512 MiB vs " + bench::Fixed(small_peak) +
                     " MiB for 1 MiB",
                 "growth <= 16 MiB", flat);
  return 0;
}
