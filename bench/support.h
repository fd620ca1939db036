#pragma once

// What the benchmarks share: clocks and medians, throw-away folders, a world of folders and
// settings for the window to find, child processes with their peak memory, a cold cache, file
// systems of their own on loop devices, the floor of a safe replacement, and the summary.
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

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

// Empties the system's caches of files and folders, after writing out what is pending, so that
// what comes next reads from the disk. False when this process may not (only root may).
inline bool DropCaches() {
  ::sync();
  const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool dropped = ::write(fd, "3\n", 2) == 2;
  ::close(fd);
  return dropped;
}

// Why the cold figures cannot be had here, or "" when they can.
inline std::string WhyNoColdCache() {
  if (::geteuid() != 0) return "not running as root, so the caches cannot be dropped";
  if (::access("/proc/sys/vm/drop_caches", W_OK) != 0)
    return "/proc/sys/vm/drop_caches is not writable";
  return {};
}

// A file system of its own, made in an image file below `below` and mounted on a loop device,
// unmounted at the end (also when a failing benchmark leaves through exit()). Only where the
// machine lets this program mount one: as root, with the file system's mkfs installed.
class LoopMount {
 public:
  // `mkfs` is the command that makes the file system, the image's path to be added at its end;
  // `package` the Debian package that brings it.
  LoopMount(const std::string& below, const std::string& name, std::vector<std::string> mkfs,
            const std::string& package, const std::string& size = "5G") {
    const std::string image = below + name + ".img";
    const std::string mount_point = below + name;
    std::filesystem::create_directories(mount_point);
    const auto run = [](const std::vector<std::string>& argv) {
      return Succeeded(RunChild(argv, {}, {}));
    };
    mkfs.push_back(image);
    if (::geteuid() != 0) {
      why_not_ = "not running as root, so no file system can be mounted";
    } else if (!run({"truncate", "-s", size, image})) {
      why_not_ = "cannot make the image file";
    } else if (!run(mkfs)) {
      why_not_ = mkfs.front() + " is missing or failed (Debian package " + package + ")";
    } else if (!run({"mount", "-o", "loop", image, mount_point})) {
      why_not_ = "the machine refused to mount a loop device";
    } else {
      mount_point_ = mount_point + "/";
      Mounted().push_back(mount_point_);
      static const bool registered = std::atexit(UnmountAll) == 0;
      (void)registered;
    }
  }
  ~LoopMount() {
    if (mount_point_.empty()) return;
    RunChild({"umount", mount_point_});
    std::erase(Mounted(), mount_point_);
  }
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

  // The mounted folder, ending with "/"; empty when none could be made.
  const std::string& path() const { return mount_point_; }
  const std::string& why_not() const { return why_not_; }

 private:
  static std::vector<std::string>& Mounted() {
    static std::vector<std::string> mounted;
    return mounted;
  }
  static void UnmountAll() {
    for (const std::string& path : Mounted()) RunChild({"umount", path});
    Mounted().clear();
  }

  std::string mount_point_;
  std::string why_not_;
};

// The file systems that share a copy's data: a btrfs image and an xfs image with reflinks, each
// on a loop device below `below`.
struct SharingFileSystems {
  explicit SharingFileSystems(const std::string& below)
      : btrfs(below, "btrfs", {"mkfs.btrfs", "-q"}, "btrfs-progs"),
        xfs(below, "xfs", {"mkfs.xfs", "-q", "-m", "reflink=1"}, "xfsprogs") {}
  // Each with its name, btrfs first.
  std::vector<std::pair<std::string, const LoopMount*>> All() const {
    return {{"btrfs", &btrfs}, {"xfs", &xfs}};
  }
  LoopMount btrfs;
  LoopMount xfs;
};

// Copies all of `in` to `out` (both at their start) the least costly way the file systems allow:
// inside the kernel, which shares the data where the file system can, else through a buffer.
inline void CopyAll(int in, int out) {
  struct stat st {};
  if (::fstat(in, &st) != 0) Fail("fstat");
  off_t copied = 0;
  for (;;) {
    const ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (moved > 0) {
      copied += moved;
      continue;
    }
    if (moved == 0 && (copied > 0 || st.st_size == 0)) return;
    if (moved < 0 && errno == EINTR) continue;
    if (copied != 0 || (moved < 0 && errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP &&
                        errno != EINVAL)) {
      Fail("copy_file_range");
    }
    break;
  }
  std::vector<char> buffer(std::size_t{1} << 20);
  for (ssize_t got; (got = ::read(in, buffer.data(), buffer.size())) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail("read");
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put <= 0) Fail("write");
      done += put;
    }
  }
}

inline void FlushFolder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0 || ::close(dir) != 0) Fail("cannot flush " + folder);
}

// The least a replacement that never leaves a half-written file does: the new content written to
// a new file in the target's folder and flushed, renamed over the target, and the folder flushed.
// The new file has no name until it is flushed where the file system allows (O_TMPFILE), which
// saves a flush of the folder's entry for it. `write` puts the content into the open file. The
// file replaced stays open in `replaced` (-1 when there was none), so that what freeing it costs
// falls where the caller closes it. With a `record` path, the record of the step (a line naming
// the new file and the target) is written and flushed, with the new file's name, before the
// target is replaced, as a step that a kill must not leave half done is recorded; the caller
// removes it once it has recorded the rest.
template <class Write>
void SafeReplace(const std::string& target, Write&& write, int& replaced,
                 const std::string& record = {}) {
  const std::string folder = std::filesystem::path(target).parent_path().string() + "/";
  const std::string next = target + ".new";
  replaced = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  const bool unnamed = fd >= 0;
  if (!unnamed) fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot create " + next);
  std::forward<Write>(write)(fd);
  if (::fsync(fd) != 0) Fail("cannot flush " + next);
  if (unnamed) {
    ::unlink(next.c_str());
    if (::linkat(fd, "", AT_FDCWD, next.c_str(), AT_EMPTY_PATH) != 0) {
      const std::string proc = "/proc/self/fd/" + std::to_string(fd);
      if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, next.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        Fail("cannot name " + next);
      }
    }
  }
  if (::close(fd) != 0) Fail("cannot close " + next);
  if (!record.empty()) {
    const int out = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const std::string line = "rename " + next + " " + target + "\n";
    if (out < 0 || ::write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
        ::fsync(out) != 0 || ::close(out) != 0) {
      Fail("cannot write " + record);
    }
    FlushFolder(folder);
  }
  if (::rename(next.c_str(), target.c_str()) != 0) Fail("cannot replace " + target);
  FlushFolder(folder);
}

// SafeReplace with `bytes` bytes of content. Returns the file replaced, still open (or -1), for
// the caller to let go of where nobody waits.
inline int SafeReplaceWith(const std::string& target, std::size_t bytes) {
  const std::string data(bytes, 'x');
  int replaced = -1;
  SafeReplace(
      target,
      [&data](int fd) {
        if (::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
          Fail("short write");
        }
      },
      replaced);
  return replaced;
}

// Lets go of a file that SafeReplace replaced.
inline void LetGo(int replaced) {
  if (replaced >= 0) ::close(replaced);
}

// The look the program takes before it copies anything for the game, by the plainest means of
// the system: whether another process holds the game's patch archive `archive` or a file of its
// saves folder open (the game running). A write lease, which is granted only while no other
// descriptor has the file open, is asked for on the archive and on each file of the saves
// folder, and let go (each file opened for reading and told the signal of a lease break first).
// True when every lease was granted.
inline bool LeasesGranted(const std::string& archive, const std::string& saves_folder) {
  const auto granted = [](int dir, const char* name) {
    const int fd = ::openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    if (free) ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return free;
  };
  bool all = granted(AT_FDCWD, archive.c_str());
  DIR* entries = ::opendir(saves_folder.c_str());
  if (entries == nullptr) Fail("cannot list " + saves_folder);
  while (const dirent* entry = ::readdir(entries)) {
    if (entry->d_type == DT_REG) all = granted(::dirfd(entries), entry->d_name) && all;
  }
  ::closedir(entries);
  return all;
}

// The type of the file system holding `path`, for the figures' headings.
inline std::string FileSystemType(const std::string& path) {
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return "an unknown file system";
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:
      return "ext4";
    case 0x58465342:
      return "xfs";
    case 0x9123683E:
      return "btrfs";
    case 0x01021994:
      return "tmpfs";
    case 0x794C7630:
      return "overlayfs";
    default:
      return "another file system";
  }
}

}  // namespace bench
