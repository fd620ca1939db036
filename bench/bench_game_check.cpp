// The look for a running game that comes before every activation, backup and restore: whether
// another process holds the game's patch archive or a file of its saves folder open. Beside its
// floor, a write lease asked for and let go on each of those files (the folder listed, each
// file opened for reading, told the signal of a lease break, asked, let go and closed), and
// beside the look through every process's descriptors in /proc that the program takes where no
// lease can be had, which grows with the number of processes on the machine (shown). All three
// in turns, nobody holding a file, for 100 save files (also each after a pause, as a click comes)
// and for 500 (100 characters).
// Then an activation on btrfs and on xfs, where the file system shares the archive's data
// (images of their own on loop devices, as root with btrfs-progs and xfsprogs), beside
// `cp --reflink=always` of the archive and `sync -f`, which share the data and put it on disk
// the plainest way, for archives of 1 MiB and 2 GiB, with 100 save files beside the game; and,
// in the same turns, the look alone there, for its share.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/activate.h"
#include "bench/support.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "storage/files.h"
#include "storage/in_use.h"
#include "storage/in_use_unix.h"
#include "support/scripted_dialogs.h"
#include "window/main.h"

namespace {

constexpr std::uint64_t kMiB = 1 << 20;
constexpr double kCheckTargetMs = 1.0;
constexpr double kActivationTargetRatio = 1.5;
constexpr const char* kTitle = "Shared mod";

int CountProcesses() {
  int count = 0;
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return 0;
  while (const dirent* entry = ::readdir(processes)) {
    if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') ++count;
  }
  ::closedir(processes);
  return count;
}

// `files` save files in the saves folder of `world`: characters of five files each.
void WriteSaves(const bench::World& world, int files) {
  for (int i = 0; i < files; ++i) {
    static const char* const kKinds[] = {".d2s", ".key", ".ma0", ".ma1", ".map"};
    char name[32];
    std::snprintf(name, sizeof name, "Hero%03d%s", i / 5, kKinds[i % 5]);
    bench::WriteFile(world.saves + name, std::string(static_cast<std::size_t>(512 + i), 's'));
  }
}

int NoLease(int /*fd*/, int /*type*/) {
  errno = EINVAL;
  return -1;
}

// The look beside its floors, for the archive and `files` saves, in `rounds` rounds each; with
// `pause`, each timed after 100 ms of rest, as a click comes after the player's pause (what the
// system does on first use after such a rest shows there).
void CompareChecks(int files, int processes, int rounds, bool pause, bool in_summary) {
  const bench::World world;
  WriteSaves(world, files);
  const std::string archive = world.game + "Patch_D2.mpq";
  std::vector<double> check, floor, scan;
  const auto program = [&] {
    return bench::TimeMs([&] {
      if (!storage::HeldOpenElsewhere(archive, world.saves).empty()) {
        bench::Fail("another process holds the game's files");
      }
    });
  };
  const auto leases = [&] {
    return bench::TimeMs([&] {
      if (!bench::LeasesGranted(archive, world.saves)) bench::Fail("a lease was refused");
    });
  };
  const auto through_proc = [&] {
    const storage::in_use::LeaseCall system = storage::in_use::ReplaceLeaseCall(NoLease);
    const double ms = program();
    storage::in_use::ReplaceLeaseCall(system);
    return ms;
  };
  const unsigned long scans_before = storage::in_use::ProcessScans();
  program();
  const unsigned long scans_by_one_look = storage::in_use::ProcessScans() - scans_before;
  leases();
  through_proc();
  for (int round = 0; round < 3 * rounds; ++round) {
    if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Each goes first, second and third in turns.
    switch ((round + round / 3) % 3) {
      case 0:
        check.push_back(program());
        break;
      case 1:
        floor.push_back(leases());
        break;
      default:
        scan.push_back(through_proc());
        break;
    }
  }
  const double ratio = bench::Median(check) / bench::Median(floor);
  std::printf(
      "  archive and %3d save files%s, %d rounds each: look median %6.3f ms (min %6.3f), leases "
      "alone median %6.3f ms (min %6.3f): %.2fx; through /proc (%d processes) median %7.3f ms: "
      "%.1fx the look\n",
      files, pause ? " after a pause" : "", rounds, bench::Median(check), bench::Min(check),
      bench::Median(floor), bench::Min(floor), ratio, processes, bench::Median(scan),
      bench::Median(scan) / bench::Median(check));
  if (scans_by_one_look != 0) {
    std::printf("  the look went through the processes %lu times although nobody held a file\n",
                scans_by_one_look);
  }
  std::fflush(stdout);
  if (in_summary) {
    bench::Summary("look for a running game, archive and " + std::to_string(files) + " saves" +
                       (pause ? " after a pause" : ""),
                   bench::Fixed(bench::Median(check), 3) + " ms, " + bench::Fixed(ratio, 2) +
                       "x the leases alone (" + bench::Fixed(bench::Median(floor), 3) +
                       " ms); through /proc of " + std::to_string(processes) + " processes " +
                       bench::Fixed(bench::Median(scan), 2) + " ms",
                   "< " + bench::Fixed(kCheckTargetMs, 0) + " ms",
                   bench::Median(check) < kCheckTargetMs && scans_by_one_look == 0);
  }
}

// Activations of `archive` in turns with cp --reflink=always and sync -f of it, the game with
// 100 save files in a world below `folder`, which is on the archive's file system.
void CompareActivations(const std::string& type, const std::string& archive,
                        const std::string& folder) {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string kept_tmpdir = tmpdir == nullptr ? "" : tmpdir;
  ::setenv("TMPDIR", folder.c_str(), 1);
  const bench::World world;
  if (tmpdir == nullptr) {
    ::unsetenv("TMPDIR");
  } else {
    ::setenv("TMPDIR", kept_tmpdir.c_str(), 1);
  }
  WriteSaves(world, 100);
  const std::string reserve = world.program + "backup/Patch_D2.mpq";
  bench::WriteFile(reserve, "original patch");
  world.Preset("Exe path", world.exe);
  world.Preset("Original Diablo patch", reserve);
  world.Preset(kTitle, archive);
  const std::string copy = world.game + "Copy.mpq";
  std::vector<double> activation, floor, look;
  unsigned long scans_before = 0;
  unsigned long scans = 0;
  {
    platform::Application application;
    platform::ScriptedDialogs dialogs;
    {
      Tfrm_main window(world.program);
      // What the program leaves to its event loop runs after the time is taken, as it does when
      // the window waits for the user again.
      const auto program = [&] {
        const double ms = bench::TimeMs([&] { bench::Activate(window, dialogs, kTitle); });
        application.ProcessEvents();
        return ms;
      };
      const auto cp = [&] {
        return bench::TimeMs([&] {
          if (!bench::Succeeded(bench::RunChild({"cp", "--reflink=always", archive, copy})) ||
              !bench::Succeeded(bench::RunChild({"sync", "-f", copy}))) {
            bench::Fail("cp --reflink=always or sync -f failed on " + type);
          }
        });
      };
      program();
      cp();
      scans_before = storage::in_use::ProcessScans();
      constexpr int kRounds = 41;
      for (int round = 0; round < 3 * kRounds; ++round) {
        ::sync();
        // Each goes first, second and third in turns.
        switch ((round + round / 3) % 3) {
          case 0:
            activation.push_back(program());
            break;
          case 1:
            floor.push_back(cp());
            break;
          default:
            look.push_back(bench::TimeMs([&] {
              if (!storage::HeldOpenElsewhere(world.game + "Patch_D2.mpq", world.saves).empty()) {
                bench::Fail("another process holds the game's files");
              }
            }));
            break;
        }
      }
      scans = storage::in_use::ProcessScans() - scans_before;
    }
    application.ProcessEvents();
  }
  if (!storage::FilesEqual(world.game + "Patch_D2.mpq", archive)) {
    bench::Fail("the game's patch archive is not the activated one");
  }
  const double ratio = bench::Median(activation) / bench::Median(floor);
  const std::string size = bench::Fixed(
      static_cast<double>(std::filesystem::file_size(archive)) / static_cast<double>(kMiB), 0);
  std::printf(
      "  %5s MiB, %zu rounds each: activation median %6.2f ms (min %6.2f), cp --reflink + sync "
      "-f median %6.2f ms (min %6.2f): %.2fx; the look alone there median %5.3f ms\n",
      size.c_str(), activation.size(), bench::Median(activation), bench::Min(activation),
      bench::Median(floor), bench::Min(floor), ratio, bench::Median(look));
  if (scans != 0) {
    std::printf("  the activations went through the processes %lu times\n", scans);
  }
  std::fflush(stdout);
  bench::Summary("activation of " + size + " MiB sharing its data, " + type,
                 bench::Fixed(ratio, 2) + "x cp --reflink=always + sync -f (" +
                     bench::Fixed(bench::Median(activation), 2) + " vs " +
                     bench::Fixed(bench::Median(floor), 2) + " ms)",
                 "<= " + bench::Fixed(kActivationTargetRatio, 1) + "x",
                 ratio <= kActivationTargetRatio && scans == 0);
}

}  // namespace

int main() {
  const int processes = CountProcesses();
  std::printf("The look for a running game beside a lease on each file, nobody holding one\n");
  std::printf("(%d processes on this machine)\n", processes);
  CompareChecks(100, processes, 61, false, true);
  CompareChecks(100, processes, 15, true, true);
  CompareChecks(500, processes, 61, false, false);

  const bench::TempFolder images;
  const bench::SharingFileSystems sharing(images.path());
  for (const auto& [type, mount] : sharing.All()) {
    if (mount->path().empty()) {
      std::printf("Activation on %s: skipped (%s)\n", type.c_str(), mount->why_not().c_str());
      continue;
    }
    std::printf("Activation on %s beside cp --reflink=always and sync -f, mod and game there\n",
                type.c_str());
    for (const std::uint64_t mib : {std::uint64_t{1}, std::uint64_t{2048}}) {
      const std::string archive = mount->path() + "mod.mpq";
      bench::WriteArchive(archive, mib * kMiB);
      CompareActivations(type, archive, mount->path());
      std::filesystem::remove(archive);
    }
  }
  return 0;
}
