#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "storage/user_folders.h"

namespace storage {

namespace {

std::string HomeFolder() {
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] != '\0') return env;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr) return entry->pw_dir;
  return std::string();
}

// The folder named by `variable` as the XDG base directory rules read it: only an absolute path
// counts, anything else falls back to `fallback` inside the home folder.
std::string BaseFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  return HomeFolder() + fallback;
}

}  // namespace

std::string UserConfigHome() { return BaseFolder("XDG_CONFIG_HOME", "/.config"); }

std::string UserDataHome() { return BaseFolder("XDG_DATA_HOME", "/.local/share"); }

void MakeFolders(const std::string& folder) {
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    ::mkdir(folder.substr(0, end).c_str(), 0700);
    if (end == std::string::npos) break;
  }
}

}  // namespace storage
