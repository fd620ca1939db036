// Files held open by other processes, read from /proc/<pid>/fd, and the programs that hold them,
// read from /proc/<pid>/comm, exe and cmdline. A Windows game under Wine holds its files open
// natively in the Wine server's process, and at times in its own as well.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "storage/in_use.h"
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

// The open files among the descriptors listed in the open folder `fds` (a process's
// /proc/<pid>/fd) that are `file` or directly in `folder` ("/…/" or ""). Closes `fds`.
std::vector<std::string> HeldFiles(int fds, const std::string& file, const std::string& folder) {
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
    if ((!file.empty() && name == file) ||
        (!folder.empty() && name.size() > folder.size() && name.starts_with(folder) &&
         name.find('/', folder.size()) == std::string_view::npos)) {
      held.emplace_back(name);
    }
  }
  ::closedir(entries);
  return held;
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

  ForEachOtherProcess([&](int proc, const std::string& pid) {
    const std::string fd_folder = pid + "/fd";
    const int fds = ::openat(proc, fd_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fds < 0) return;  // another user's, or ended meanwhile
    const std::vector<std::string> held = HeldFiles(fds, real_file, real_folder);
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

}  // namespace storage
