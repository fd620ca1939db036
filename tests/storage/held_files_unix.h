#pragma once

// The files this process holds open that have lost their last name: replaced or removed files
// that were not let go.
#include <dirent.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace storage_test {

// The descriptors of this process that hold a file that has no name any more, below `folder`.
inline std::vector<std::string> HeldDeletedFiles(const std::string& folder) {
  std::vector<std::string> held;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return held;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[4096];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    const std::string_view name(target, static_cast<std::size_t>(length));
    if (name.starts_with(folder) && name.ends_with(" (deleted)")) held.emplace_back(name);
  }
  ::closedir(dir);
  return held;
}

}  // namespace storage_test
