// Start-up to the first shown window, and peak memory: the program against a bare toolkit window
// of the same size, each started afresh many times in turn, on the offscreen platform and, when
// Xvfb is installed, on an X server of its own. Takes the number of runs (20 by default).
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

constexpr double kTargetRatio = 1.5;

struct Series {
  std::vector<double> ms;
  std::vector<double> peak_mib;
};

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
    std::vector<std::string> text = {"Xvfb",      "-displayfd",  std::to_string(kReadyFd),
                                     "-nolisten", "tcp",         "-screen",
                                     "0",         "1280x1024x24"};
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

void Measure(const std::string& platform, const std::vector<std::string>& env,
             const std::string& drivers, int runs) {
  // One start, with a fresh program folder and no settings yet: a first start.
  const auto start = [&](bool is_program) {
    bench::TempFolder folder;
    const std::string program_folder = folder.path() + "program/";
    std::filesystem::create_directories(program_folder);
    std::vector<std::string> overrides = env;
    overrides.push_back("XDG_CONFIG_HOME=" + folder.path() + "config");
    const std::vector<std::string> argv =
        is_program ? std::vector<std::string>{drivers + "bench_startup_tandrivel", program_folder}
                   : std::vector<std::string>{drivers + "bench_startup_bare"};
    const bench::ChildResult r = bench::RunChild(argv, overrides, "shown");
    if (!bench::Succeeded(r) || r.marker_ms < 0) {
      bench::Fail(argv[0] + " did not show its window on " + platform);
    }
    return r;
  };

  start(false);  // warm-up: libraries and fonts into the cache
  start(true);
  Series bare, program;
  for (int i = 0; i < 2 * runs; ++i) {
    const bool is_program = (i % 4 == 0) || (i % 4 == 3);  // program, bare, bare, program, ...
    const bench::ChildResult r = start(is_program);
    Series& into = is_program ? program : bare;
    into.ms.push_back(r.marker_ms);
    into.peak_mib.push_back(bench::Mib(r.peak_kib));
  }

  std::printf("\nStart-up to the first shown window, %s, %d runs each in turn\n", platform.c_str(),
              runs);
  std::printf("  %-22s %10s %10s %16s\n", "", "median ms", "min ms", "peak RSS MiB");
  const auto row = [](const char* name, const Series& s) {
    std::printf("  %-22s %10.1f %10.1f %16.1f\n", name, Median(s.ms), bench::Min(s.ms),
                Median(s.peak_mib));
  };
  row("bare toolkit window", bare);
  row("Tandrivel", program);
  const double ratio = Median(program.ms) / Median(bare.ms);
  const bool met = ratio <= kTargetRatio;
  std::printf("  ratio of the medians: %.2fx (target <= %.1fx: %s)\n", ratio, kTargetRatio,
              met ? "met" : "NOT met");
  bench::Summary("1. start-up, " + platform,
                 Fixed(ratio, 2) + "x the bare window (" + Fixed(Median(program.ms)) + " vs " +
                     Fixed(Median(bare.ms)) + " ms; peak " + Fixed(Median(program.peak_mib)) +
                     " vs " + Fixed(Median(bare.peak_mib)) + " MiB)",
                 "<= " + Fixed(kTargetRatio) + "x", met);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const std::string drivers =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";

  Measure("offscreen", {"QT_QPA_PLATFORM=offscreen"}, drivers, runs);

  const XServer x;
  if (x.display().empty()) {
    std::printf("\nXvfb is not installed or did not start: the X11 figures are skipped\n");
    return 0;
  }
  Measure("xcb on Xvfb " + x.display(), {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.display()}, drivers,
          runs);
  return 0;
}
