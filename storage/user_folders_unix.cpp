#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "storage/user_folders.h"

namespace storage {

namespace {

// $HOME, else the home folder of the user's entry in the password database (read with
// getpwuid_r into a buffer of its own, where getpwuid would hand back one the C library shares).
std::string HomeFolder() {
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] != '\0') return env;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (std::size_t{1} << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  return found != nullptr && found->pw_dir != nullptr ? found->pw_dir : std::string();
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

Placement PlacementOf(const std::string& program_folder) {
  struct stat entry {};
  const bool marker = ::stat((program_folder + "tandrivel.portable").c_str(), &entry) == 0 &&
                      S_ISREG(entry.st_mode);
  const bool backup =
      ::stat((program_folder + "backup").c_str(), &entry) == 0 && S_ISDIR(entry.st_mode);
  return marker || backup ? Placement::kPortable : Placement::kInstalled;
}

void MakeFolders(const std::string& folder) {
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    ::mkdir(folder.substr(0, end).c_str(), 0700);
    if (end == std::string::npos) break;
  }
}

}  // namespace storage
