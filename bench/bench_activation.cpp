// Activation of a 512 MiB archive against `cp` of the same file and `sync` of the copy to the
// same folder, in turns on a warm cache: on the disk, into a game folder on another file system,
// and on a copy-on-write file system where one can be mounted; then the peak memory of an
// activation in a process of its own, for a 32 MiB and a 512 MiB archive. "--activate-once
// ARCHIVE" is that process.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

struct Figures {
  double activation_ms = 0;
  double activation_min_ms = 0;
  double copy_ms = 0;
  double copy_min_ms = 0;
  double Ratio() const { return activation_ms / copy_ms; }
};

// Activations of `archive` against `cp` of it and `sync` of the copy into the game folder, in
// turns on a warm cache, with the program, its settings and the game in a world made below
// `folder` (the system's temporary folder when empty).
Figures ActivationAgainstCopy(const std::string& archive, const std::string& folder) {
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string kept_tmpdir = old_tmpdir == nullptr ? "" : old_tmpdir;
  if (!folder.empty()) ::setenv("TMPDIR", folder.c_str(), 1);
  const bench::World world;
  if (old_tmpdir == nullptr) {
    ::unsetenv("TMPDIR");
  } else {
    ::setenv("TMPDIR", kept_tmpdir.c_str(), 1);
  }
  const std::string copy_target = world.game + "copy.mpq";
  PrepareActivation(world, archive);
  std::vector<double> activation, copy;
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
  if (std::filesystem::file_size(world.game + "Patch_D2.mpq") !=
      std::filesystem::file_size(archive)) {
    bench::Fail("the game's patch archive is not the activated one");
  }
  return {bench::Median(activation), bench::Min(activation), bench::Median(copy), bench::Min(copy)};
}

void PrintFigures(const std::string& what, const Figures& f) {
  std::printf("%s, %d rounds in turn with cp + sync\n", what.c_str(), kRounds);
  std::printf("  activation:  median %8.1f ms, min %8.1f ms\n", f.activation_ms,
              f.activation_min_ms);
  std::printf("  cp + sync:   median %8.1f ms, min %8.1f ms\n", f.copy_ms, f.copy_min_ms);
  std::printf("  ratio of the medians: %.2fx (target <= %.2fx: %s)\n", f.Ratio(), kTargetRatio,
              f.Ratio() <= kTargetRatio ? "met" : "NOT met");
}

// A copy-on-write file system of its own: a btrfs image in a file, mounted on a loop device.
// Only where the machine lets this program mount one (as root, with mkfs.btrfs installed).
class CopyOnWriteFolder {
 public:
  explicit CopyOnWriteFolder(const std::string& below) {
    const std::string image = below + "cow.img";
    const std::string mount_point = below + "cow";
    std::filesystem::create_directories(mount_point);
    const auto run = [](const std::vector<std::string>& argv) {
      return bench::Succeeded(bench::RunChild(argv));
    };
    if (::geteuid() != 0) {
      why_not_ = "not running as root, so no file system can be mounted";
    } else if (!run({"truncate", "-s", "3G", image})) {
      why_not_ = "cannot make the image file";
    } else if (!run({"mkfs.btrfs", "-q", image})) {
      why_not_ = "mkfs.btrfs is missing or failed (Debian package btrfs-progs)";
    } else if (!run({"mount", "-o", "loop", image, mount_point})) {
      why_not_ = "the machine refused to mount a loop device";
    } else {
      mount_point_ = mount_point + "/";
      // Also when a failing benchmark leaves through exit(): no mount is left behind.
      Mounted() = mount_point_;
      std::atexit(Unmount);
    }
  }
  ~CopyOnWriteFolder() { Unmount(); }
  CopyOnWriteFolder(const CopyOnWriteFolder&) = delete;
  CopyOnWriteFolder& operator=(const CopyOnWriteFolder&) = delete;

  static std::string& Mounted() {
    static std::string mounted;
    return mounted;
  }
  static void Unmount() {
    if (!Mounted().empty()) bench::RunChild({"umount", Mounted()});
    Mounted().clear();
  }

  // The mounted folder, ending with "/"; empty when none could be made.
  const std::string& path() const { return mount_point_; }
  const std::string& why_not() const { return why_not_; }

 private:
  std::string mount_point_;
  std::string why_not_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--activate-once") return ActivateOnce(argv[2]);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

  const bench::TempFolder mods;
  const std::string archive = mods.path() + "big.mpq";
  const std::string small_archive = mods.path() + "small.mpq";
  bench::WriteArchive(archive, 512 * kMiB);
  bench::WriteArchive(small_archive, 32 * kMiB);

  const Figures same = ActivationAgainstCopy(archive, "");
  PrintFigures("Activation of a 512 MiB archive", same);
  bench::Summary("3. activation of 512 MiB",
                 bench::Fixed(same.Ratio(), 2) + "x cp + sync (" +
                     bench::Fixed(same.activation_ms) + " vs " + bench::Fixed(same.copy_ms) +
                     " ms)",
                 "<= 1.15x", same.Ratio() <= kTargetRatio);

  // The game on a file system of memory (tmpfs), the mod on the disk: no copy inside the kernel.
  struct stat shm {};
  struct stat here {};
  if (::stat("/dev/shm", &shm) == 0 && ::stat(mods.path().c_str(), &here) == 0 &&
      shm.st_dev != here.st_dev) {
    const Figures across = ActivationAgainstCopy(archive, "/dev/shm");
    PrintFigures("Activation of a 512 MiB archive into a game folder on /dev/shm (tmpfs)", across);
    bench::Summary("3. activation of 512 MiB across file systems",
                   bench::Fixed(across.Ratio(), 2) + "x cp + sync (" +
                       bench::Fixed(across.activation_ms) + " vs " + bench::Fixed(across.copy_ms) +
                       " ms)",
                   "<= 1.15x", across.Ratio() <= kTargetRatio);
  } else {
    std::printf(
        "No second file system at /dev/shm: the activation across file systems is skipped\n");
  }

  // Mod and game on a copy-on-write file system, where a copy shares the mod's extents.
  const CopyOnWriteFolder cow(mods.path());
  if (cow.path().empty()) {
    std::printf("No copy-on-write file system: %s; that activation is skipped\n",
                cow.why_not().c_str());
  } else {
    const std::string cow_archive = cow.path() + "big.mpq";
    bench::WriteArchive(cow_archive, 512 * kMiB);
    const Figures shared = ActivationAgainstCopy(cow_archive, cow.path());
    std::filesystem::remove(cow_archive);
    PrintFigures("Activation of a 512 MiB archive on btrfs (copy-on-write)", shared);
    bench::Summary("3. activation of 512 MiB on btrfs",
                   bench::Fixed(shared.activation_ms, 2) +
                       " ms (cp + sync: " + bench::Fixed(shared.copy_ms, 2) + " ms)",
                   "a few ms", shared.activation_ms < 20);
  }

  const double small_peak = bench::Mib(PeakKib(self, small_archive));
  const double large_peak = bench::Mib(PeakKib(self, archive));
  const bool flat = large_peak - small_peak <= kPeakSlackMib;
  std::printf("Peak memory of an activation in a process of its own\n");
  std::printf("  32 MiB archive:  %7.1f MiB\n", small_peak);
  std::printf("  512 MiB archive: %7.1f MiB (target: at most %.0f MiB above the 32 MiB one: %s)\n",
              large_peak, kPeakSlackMib, flat ? "met" : "NOT met");
  bench::Summary("3. activation peak memory",
                 bench::Fixed(large_peak) + " MiB for 512 MiB vs " + bench::Fixed(small_peak) +
                     " MiB for 32 MiB",
                 "growth <= 16 MiB", flat);
  return 0;
}
