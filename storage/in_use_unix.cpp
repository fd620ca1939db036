// Files held open by other processes, and the programs that hold them. Each file is asked
// first whether anyone has it open, by a write lease on it that is let go at once; only what
// that does not clear is looked for in /proc/<pid>/fd, and the programs that hold it are read
// from /proc/<pid>/comm, exe and cmdline. A Windows game under Wine holds its files open
// natively in the Wine server's process, and at times in its own as well.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "storage/in_use.h"
#include "storage/in_use_unix.h"
#include "storage/posix_io.h"
#include "storage/text.h"

namespace storage {

namespace {

// The path without symbolic links, as the kernel names an open file; "" when it does not exist.
std::string RealPath(const std::string& path) {
  if (path.empty()) return "";
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string result = real;
  std::free(real);
  return result;
}

bool IsNumber(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

// What the look at the descriptors searches for: the files that the leases did not clear, by
// their paths without links, and, where a folder could not be listed, every file directly in it.
struct Wanted {
  std::vector<std::string> files;
  std::string folder;  // "/…/", or "" for none

  bool empty() const { return files.empty() && folder.empty(); }
  bool Matches(std::string_view name) const {
    return std::find(files.begin(), files.end(), name) != files.end() ||
           (!folder.empty() && name.size() > folder.size() && name.starts_with(folder) &&
            name.find('/', folder.size()) == std::string_view::npos);
  }
};

// The open files among the descriptors listed in the open folder `fds` (a process's
// /proc/<pid>/fd) that are `wanted`. Closes `fds`.
std::vector<std::string> HeldFiles(int fds, const Wanted& wanted) {
  std::vector<std::string> held;
  DIR* entries = ::fdopendir(fds);
  if (entries == nullptr) {
    ::close(fds);
    return held;
  }
  char target[PATH_MAX];
  while (const dirent* entry = ::readdir(entries)) {
    if (!IsNumber(entry->d_name)) continue;
    const ssize_t size = ::readlinkat(fds, entry->d_name, target, sizeof target);
    if (size <= 0 || static_cast<std::size_t>(size) == sizeof target) continue;
    const std::string_view name(target, static_cast<std::size_t>(size));
    if (wanted.Matches(name)) held.emplace_back(name);
  }
  ::closedir(entries);
  return held;
}

// ---------------------------------------------------------------------------------------------
// Asking each file.

int SystemLease(int fd, int type) { return ::fcntl(fd, F_SETLEASE, type); }

std::atomic<in_use::LeaseCall> lease_call{SystemLease};
std::atomic<unsigned long> process_scans{0};

enum class Asked {
  kNothing,  // no file to hold: gone, a folder, or a symbolic link (its file is asked where it is)
  kFree,     // no descriptor anywhere but the one that asked has it open
  kUnclear,  // held by someone, maybe this program itself, or the file could not be asked
};

// Whether any descriptor has the file `name` open, `name` being below the folder open as `dir`,
// or a path without links with AT_FDCWD. The file is opened for reading, which changes nothing in
// it, without following a link, and asked for a write lease, which the system grants only while
// no other descriptor has it open, and which is let go at once. Pipes and devices are not opened:
// opening one can change what it does. A process that holds a write lease on the file has it
// open alone, and is told of the opening as of any reader's; the open fails at once instead of
// waiting for the lease to go, and the file is held. (/proc/locks would tell of such a lease
// before the opening, but reading it stops every file lock of the system while the kernel waits
// for all its processors, many milliseconds after a pause: more than the look it would spare.)
Asked Ask(int dir, const char* name) {
  struct stat st {};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Asked::kNothing : Asked::kUnclear;
  }
  if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) return Asked::kNothing;
  if (!S_ISREG(st.st_mode)) return Asked::kUnclear;
  const posix::Fd fd(
      ::openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return errno == ENOENT ? Asked::kNothing : Asked::kUnclear;
  // Another process that opens the file while the lease stands breaks it, and the system tells
  // the holder with a signal, SIGIO unless the descriptor names another: SIGIO would end this
  // program. SIGURG does nothing unless the program handles it, which this one does not.
  if (::fcntl(fd.get(), F_SETSIG, SIGURG) != 0) return Asked::kUnclear;
  const in_use::LeaseCall lease = lease_call.load();
  if (lease(fd.get(), F_WRLCK) != 0) return Asked::kUnclear;
  lease(fd.get(), F_UNLCK);  // the close lets it go as well
  return Asked::kFree;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The last part of a Unix or a Windows path.
std::string_view LastPart(std::string_view path) {
  const std::size_t end = path.find_last_of("/\\");
  return end == std::string_view::npos ? path : path.substr(end + 1);
}

bool EndsWithExe(std::string_view name) {
  return name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), ".exe");
}

// What the process `pid` is: its name as the system monitors show it (/proc/<pid>/comm, at most
// 15 characters), its executable, and the first word of its command line, where Wine puts the
// Windows program's own path.
struct Process {
  std::string comm, exe, first_argument;
};

Process Describe(const std::string& pid) {
  Process process;
  const std::string base = "/proc/" + pid + "/";
  process.comm = ReadAll(base + "comm");
  while (!process.comm.empty() && process.comm.back() == '\n') process.comm.pop_back();
  char target[PATH_MAX];
  const ssize_t size = ::readlink((base + "exe").c_str(), target, sizeof target);
  if (size > 0 && static_cast<std::size_t>(size) < sizeof target) {
    process.exe.assign(target, static_cast<std::size_t>(size));
  }
  const std::string command = ReadAll(base + "cmdline");
  process.first_argument = command.substr(0, command.find('\0'));
  return process;
}

// The Wine server: it holds the files of every Windows program of its prefix, and says nothing of
// which one opened them.
bool IsWineServer(const Process& process) {
  return process.comm.starts_with("wineserver") || LastPart(process.exe).starts_with("wineserver");
}

// A Windows program under Wine: Wine's loader runs it, and names the process after the program.
bool IsWineProgram(const Process& process) {
  return LastPart(process.exe).starts_with("wine") || EndsWithExe(process.comm) ||
         EndsWithExe(process.first_argument);
}

FileHolder HolderOf(const Process& process, std::string file) {
  FileHolder holder;
  holder.file = std::move(file);
  if (IsWineServer(process)) {
    holder.windows = true;
    return holder;
  }
  if (IsWineProgram(process)) {
    holder.windows = true;
    // The program's whole name, which the process's own name may cut short.
    const std::string_view name = LastPart(process.first_argument);
    holder.program = EndsWithExe(name) ? std::string(name) : process.comm;
    if (EndsWithExe(name)) holder.path = process.first_argument;
    return holder;
  }
  // The process's name is cut short after 15 bytes: the executable's whole name then.
  const std::string_view exe_name = LastPart(process.exe);
  const bool cut = process.comm.size() >= 15 && exe_name.starts_with(process.comm);
  holder.program = process.comm.empty() || cut ? std::string(exe_name) : process.comm;
  holder.path = process.exe;
  return holder;
}

// Calls `visit(pid)` for every process but this one.
template <typename Visit>
void ForEachOtherProcess(Visit visit) {
  process_scans.fetch_add(1);
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return;
  const std::string self = std::to_string(::getpid());
  while (const dirent* entry = ::readdir(processes)) {
    // This program's own descriptors are no other program's.
    if (!IsNumber(entry->d_name) || entry->d_name == self) continue;
    visit(::dirfd(processes), std::string(entry->d_name));
  }
  ::closedir(processes);
}

}  // namespace

std::vector<FileHolder> HeldOpenElsewhere(const std::string& file, const std::string& folder) {
  std::vector<FileHolder> holders;
  const std::string real_file = RealPath(file);
  std::string real_folder = RealPath(folder);
  if (!real_folder.empty() && !real_folder.ends_with('/')) real_folder += '/';
  if (real_file.empty() && real_folder.empty()) return holders;

  Wanted wanted;
  if (!real_file.empty() && Ask(AT_FDCWD, real_file.c_str()) == Asked::kUnclear) {
    wanted.files.push_back(real_file);
  }
  if (!real_folder.empty()) {
    DIR* entries = ::opendir(real_folder.c_str());
    if (entries == nullptr) {
      wanted.folder = real_folder;
    } else {
      while (const dirent* entry = ::readdir(entries)) {
        if (Ask(::dirfd(entries), entry->d_name) == Asked::kUnclear) {
          wanted.files.push_back(real_folder + entry->d_name);
        }
      }
      ::closedir(entries);
    }
  }
  if (wanted.empty()) return holders;

  ForEachOtherProcess([&](int proc, const std::string& pid) {
    const std::string fd_folder = pid + "/fd";
    const int fds = ::openat(proc, fd_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fds < 0) return;  // another user's, or ended meanwhile
    const std::vector<std::string> held = HeldFiles(fds, wanted);
    if (held.empty()) return;
    const Process process = Describe(pid);
    for (const std::string& name : held) {
      // Named as the caller named it, not by the path without links.
      std::string named = file;
      if (name != real_file) named = folder + name.substr(real_folder.size());
      holders.push_back(HolderOf(process, std::move(named)));
    }
  });
  return holders;
}

bool ProgramRuns(const std::string& name) {
  if (name.empty()) return false;
  // The system keeps 15 characters of a process's name.
  const std::string_view short_name = std::string_view(name).substr(0, 15);
  bool runs = false;
  ForEachOtherProcess([&](int /*proc*/, const std::string& pid) {
    if (runs) return;
    const Process process = Describe(pid);
    runs = EqualsNoCase(LastPart(process.first_argument), name) ||
           EqualsNoCase(LastPart(process.exe), name) || EqualsNoCase(process.comm, short_name);
  });
  return runs;
}

namespace in_use {

LeaseCall ReplaceLeaseCall(LeaseCall call) {
  return lease_call.exchange(call == nullptr ? SystemLease : call);
}

unsigned long ProcessScans() { return process_scans.load(); }

}  // namespace in_use

}  // namespace storage
