// Start-up to the first shown window, and peak memory: the program, on a first start and again
// with its settings in place, each against its floor (the same settings and folders made or read
// the plainest way, and a toolkit window with a text and a picture) and beside a bare toolkit
// window of the same size, each started many times in turn: on the offscreen platform warm and
// cold (the caches dropped before every start, as root) and, when Xvfb is installed, on an X
// server of its own; and the threads each runs at its first paint (a paint handed to a pool of
// threads waits to start them). Takes the number of warm runs (20 by default).
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support.h"

namespace {

using bench::Fixed;
using bench::Median;

constexpr int kColdRuns = 5;

struct Series {
  std::vector<double> ms;
  std::vector<double> peak_mib;
  std::vector<double> threads;  // at the first paint
};

// The number of threads a driver said it had at its first paint; -1 when it did not say.
double ThreadsOf(const bench::ChildResult& r) {
  for (const std::string& line : r.after_marker) {
    if (line.rfind("threads ", 0) == 0) return std::atof(line.c_str() + 8);
  }
  return -1;
}

// An X server on a free display (it picks the number itself), stopped at the end.
class XServer {
 public:
  XServer() {
    constexpr int kReadyFd = 63;  // where the server writes its display number
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], kReadyFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Without -noreset the server resets whenever its last client leaves, and the next start
    // waits for that reset.
    std::vector<std::string> text = {"Xvfb",     "-displayfd", std::to_string(kReadyFd),
                                     "-noreset", "-nolisten",  "tcp",
                                     "-screen",  "0",          "1280x1024x24"};
    std::vector<char*> args;
    for (std::string& t : text) args.push_back(t.data());
    args.push_back(nullptr);
    const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (spawned != 0) pid_ = 0;
    std::string number;
    char c = 0;
    while (pid_ != 0 && ::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", or "" when no server could be started.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

// The drivers started, in turns: the bare window, the fair floor on a first start and again, the
// program on its first start and started again with its settings and folders in place.
enum Driver { kBare, kFloor, kFloorRepeated, kFirst, kRepeated, kDrivers };

// Cold: the caches are dropped before every start, so that each reads its libraries, fonts and
// settings from the disk.
void Measure(const std::string& platform, const std::vector<std::string>& env,
             const std::string& drivers, int runs, double floor_target, bool cold) {
  bench::TempFolder repeated;  // the world of the repeated starts, kept from run to run
  const auto start = [&](Driver driver) {
    bench::TempFolder fresh;
    const bool again = driver == kRepeated || driver == kFloorRepeated;
    const bench::TempFolder& folder = again ? repeated : fresh;
    const std::string program_folder = folder.path() + "program/";
    std::filesystem::create_directories(program_folder);
    // The user's folder of settings is there, as on any desktop; the program's own is not, on a
    // first start.
    std::filesystem::create_directories(folder.path() + "config");
    std::vector<std::string> overrides = env;
    overrides.push_back("XDG_CONFIG_HOME=" + folder.path() + "config");
    std::vector<std::string> argv;
    switch (driver) {
      case kBare:
        argv = {drivers + "bench_startup_bare"};
        break;
      case kFloor:
      case kFloorRepeated:
        argv = {drivers + "bench_startup_floor", program_folder};
        break;
      default:
        argv = {drivers + "bench_startup_tandrivel", program_folder};
        break;
    }
    if (cold) bench::DropCaches();
    const bench::ChildResult r = bench::RunChild(argv, overrides, "shown");
    if (!bench::Succeeded(r) || r.marker_ms < 0) {
      bench::Fail(argv[0] + " did not show its window on " + platform);
    }
    return r;
  };

  // Warm-up: libraries and fonts into the cache, and the repeated starts' settings made.
  for (int d = 0; d < kDrivers; ++d) start(static_cast<Driver>(d));
  Series series[kDrivers];
  for (int i = 0; i < runs; ++i) {
    // Each round in another order, so that no driver always follows the same one.
    for (int k = 0; k < kDrivers; ++k) {
      const auto driver = static_cast<Driver>((i + k) % kDrivers);
      const bench::ChildResult r = start(driver);
      series[driver].ms.push_back(r.marker_ms);
      series[driver].peak_mib.push_back(bench::Mib(r.peak_kib));
      series[driver].threads.push_back(ThreadsOf(r));
    }
  }

  const std::string cache = cold ? "cold" : "warm";
  std::printf("\nStart-up to the first shown window, %s, %s, %d runs each in turn\n",
              platform.c_str(), cache.c_str(), runs);
  std::printf("  %-44s %10s %10s %16s %9s\n", "", "median ms", "min ms", "peak RSS MiB", "threads");
  const auto row = [](const char* name, const Series& s) {
    std::printf("  %-44s %10.1f %10.1f %16.1f %9.0f\n", name, Median(s.ms), bench::Min(s.ms),
                Median(s.peak_mib), Median(s.threads));
  };
  row("bare toolkit window", series[kBare]);
  row("floor, first start: settings, folders, window", series[kFloor]);
  row("floor, repeated start", series[kFloorRepeated]);
  row("Tandrivel, first start", series[kFirst]);
  row("Tandrivel, repeated start", series[kRepeated]);
  const double first = Median(series[kFirst].ms);
  const double repeated_ms = Median(series[kRepeated].ms);
  const double floor = Median(series[kFloor].ms);
  const double floor_repeated = Median(series[kFloorRepeated].ms);
  const double bare_ratio = first / Median(series[kBare].ms);
  const double floor_ratio = first / floor;
  const double repeated_ratio = repeated_ms / floor_repeated;
  const double peak_ratio = Median(series[kFirst].peak_mib) / Median(series[kFloor].peak_mib);
  std::printf("  first start / bare window: %.2fx\n", bare_ratio);
  std::printf(
      "  first start / its floor: %.2fx, repeated start / its floor: %.2fx (target <= %.1fx: %s)\n",
      floor_ratio, repeated_ratio, floor_target,
      std::max(floor_ratio, repeated_ratio) <= floor_target ? "met" : "NOT met");
  std::printf("  peak memory, first start / its floor: %.2fx\n", peak_ratio);
  bench::Summary(
      "start-up against the floor, " + platform + ", " + cache,
      "first " + Fixed(floor_ratio, 2) + "x, repeated " + Fixed(repeated_ratio, 2) + "x (" +
          Fixed(first) + " vs " + Fixed(floor) + ", " + Fixed(repeated_ms) + " vs " +
          Fixed(floor_repeated) + " ms; peak " + Fixed(Median(series[kFirst].peak_mib)) + " vs " +
          Fixed(Median(series[kFloor].peak_mib)) + " MiB; bare window " +
          Fixed(Median(series[kBare].ms)) + " ms)",
      "<= " + Fixed(floor_target, 1) + "x", std::max(floor_ratio, repeated_ratio) <= floor_target);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const std::string drivers =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";

  Measure("offscreen", {"QT_QPA_PLATFORM=offscreen"}, drivers, runs, 1.3, false);
  const std::string why_no_cold = bench::WhyNoColdCache();
  if (why_no_cold.empty()) {
    Measure("offscreen", {"QT_QPA_PLATFORM=offscreen"}, drivers, kColdRuns, 1.3, true);
  } else {
    std::printf("\nCold start-up: skipped (%s)\n", why_no_cold.c_str());
  }

  const XServer x;
  if (x.display().empty()) {
    std::printf("\nXvfb is not installed or did not start: the X11 figures are skipped\n");
    return 0;
  }
  Measure("xcb on Xvfb " + x.display(), {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.display()}, drivers,
          runs, 1.2, false);
  return 0;
}
