// Files held open by other processes, read from /proc/<pid>/fd: a Windows game under Wine holds
// its files open natively as well, in its own process and in the Wine server's.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "storage/in_use.h"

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

// Whether one of the descriptors listed in the open folder `fds` (a process's /proc/<pid>/fd)
// names `file` or a file directly in `folder` ("/…/" or ""). Closes `fds`.
bool DescriptorsHold(int fds, const std::string& file, const std::string& folder) {
  DIR* entries = ::fdopendir(fds);
  if (entries == nullptr) {
    ::close(fds);
    return false;
  }
  bool holds = false;
  char target[PATH_MAX];
  while (!holds) {
    const dirent* entry = ::readdir(entries);
    if (entry == nullptr) break;
    if (!IsNumber(entry->d_name)) continue;
    const ssize_t size = ::readlinkat(fds, entry->d_name, target, sizeof target);
    if (size <= 0 || static_cast<std::size_t>(size) == sizeof target) continue;
    const std::string_view name(target, static_cast<std::size_t>(size));
    holds = (!file.empty() && name == file) ||
            (!folder.empty() && name.size() > folder.size() && name.starts_with(folder) &&
             name.find('/', folder.size()) == std::string_view::npos);
  }
  ::closedir(entries);
  return holds;
}

}  // namespace

bool HeldOpenElsewhere(const std::string& file, const std::string& folder) {
  const std::string real_file = RealPath(file);
  std::string real_folder = RealPath(folder);
  if (!real_folder.empty() && !real_folder.ends_with('/')) real_folder += '/';
  if (real_file.empty() && real_folder.empty()) return false;

  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return false;
  const std::string self = std::to_string(::getpid());
  bool held = false;
  std::string fd_folder;
  while (!held) {
    const dirent* entry = ::readdir(processes);
    if (entry == nullptr) break;
    // This program's own descriptors are no other program's.
    if (!IsNumber(entry->d_name) || entry->d_name == self) continue;
    fd_folder.assign(entry->d_name).append("/fd");
    const int fds =
        ::openat(::dirfd(processes), fd_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fds < 0) continue;  // another user's, or ended meanwhile
    held = DescriptorsHold(fds, real_file, real_folder);
  }
  ::closedir(processes);
  return held;
}

}  // namespace storage
