#pragma once

// What the benchmarks share: clocks and medians, throw-away folders, a world of folders and
// settings for the window to find, child processes with their peak memory, and the summary.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/reg_file_store.h"

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <class F>
double TimeMs(F&& work) {
  const Clock::time_point start = Clock::now();
  std::forward<F>(work)();
  return MsSince(start);
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

inline double Min(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

inline double Mib(long kib) { return static_cast<double>(kib) / 1024.0; }

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "benchmark set-up failed: %s\n", what.c_str());
  std::exit(1);
}

// One line of the closing summary; run.sh gathers them.
inline void Summary(const std::string& figure, const std::string& value, const std::string& target,
                    bool met) {
  std::printf("SUMMARY %s: %s (target %s): %s\n", figure.c_str(), value.c_str(), target.c_str(),
              met ? "met" : "NOT met");
  std::fflush(stdout);
}

inline std::string Fixed(double value, int decimals = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

inline void WriteFile(const std::string& path, std::string_view content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) Fail("cannot write " + path);
}

// A file of `bytes` bytes of pseudo-random data (every block written, nothing sparse), flushed
// to disk so that no write-back of it runs while the copies are timed.
inline void WriteArchive(const std::string& path, std::uint64_t bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot create " + path);
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
  std::uint64_t state = 0x9e3779b97f4a7c15u ^ bytes;
  for (std::uint64_t left = bytes; left > 0;) {
    for (std::uint64_t& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(left, 1 << 20));
    if (::write(fd, block.data(), size) != static_cast<ssize_t>(size)) Fail("short write");
    left -= size;
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) Fail("cannot flush " + path);
}

// A folder of its own, removed with everything in it afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tandrivel-bench-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
    path_ = pattern + "/";
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, ending with "/".
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline constexpr const char* kMainKey = "Software\\Kelvasto\\Orrikan";

// What the program finds on a machine: its own folder, a settings folder (XDG_CONFIG_HOME is
// pointed at it), and a game folder with its executable, patch archive and saves folder.
struct World {
  TempFolder root;
  std::string program = root.path() + "program/";
  std::string config = root.path() + "config";
  std::string game = root.path() + "game/";
  std::string saves = game + "save/";
  std::string exe = game + "Game.exe";

  World() {
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(saves);
    std::filesystem::create_directories(config + "/Kelvasto");
    WriteFile(exe, "game");
    WriteFile(game + "Patch_D2.mpq", "original patch");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }

  std::string StorePath() const { return config + "/Kelvasto/Orrikan.reg"; }

  // Sets one value through the store (which rewrites the file: for a handful of values).
  void Preset(const std::string& name, const std::string& value,
              const std::string& key = kMainKey) const {
    auto store = storage::OpenRegFileStore(StorePath(), nullptr);
    store->OpenKey(key, true);
    store->WriteString(name, value);
  }

  // Writes the whole settings file at once: the main key holding `values`.
  void WriteStore(const std::vector<std::pair<std::string, std::string>>& values) const {
    const auto quoted = [](const std::string& text) {
      std::string out = "\"";
      for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
      }
      return out + "\"";
    };
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\";
    text += std::string(kMainKey) + "]\n";
    for (const auto& [name, value] : values) text += quoted(name) + "=" + quoted(value) + "\n";
    WriteFile(StorePath(), text + "\n");
  }
};

struct ChildResult {
  int status = -1;        // as from wait4
  long peak_kib = 0;      // ru_maxrss
  double marker_ms = -1;  // from the spawn to the first output line equal to the marker
  std::vector<std::string> after_marker;  // the output lines after it
};

// Runs `argv` (looked up in PATH) with `overrides` ("NAME=value") added to this environment,
// reads its output until it ends, and waits for it.
inline ChildResult RunChild(const std::vector<std::string>& argv,
                            const std::vector<std::string>& overrides = {},
                            std::string_view marker = {}) {
  std::vector<std::string> env_text = overrides;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view current(*entry);
    const auto same_name = [&current](const std::string& o) {
      return current.substr(0, current.find('=') + 1) == o.substr(0, o.find('=') + 1);
    };
    if (std::none_of(overrides.begin(), overrides.end(), same_name)) env_text.emplace_back(*entry);
  }
  const auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
  };
  std::vector<std::string> arg_text = argv;
  std::vector<char*> args = pointers(arg_text), env = pointers(env_text);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) Fail("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  ChildResult result;
  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) Fail("cannot start " + argv[0]);

  std::string line;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\n') {
        line += buffer[i];
        continue;
      }
      if (result.marker_ms >= 0) {
        result.after_marker.push_back(line);
      } else if (!marker.empty() && line == marker) {
        result.marker_ms = MsSince(start);
      }
      line.clear();
    }
  }
  ::close(out[0]);
  rusage usage{};
  ::wait4(pid, &result.status, 0, &usage);
  result.peak_kib = usage.ru_maxrss;
  return result;
}

inline bool Succeeded(const ChildResult& r) {
  return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
}

}  // namespace bench
