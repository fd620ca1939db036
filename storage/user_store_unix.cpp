#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "storage/reg_file_store.h"

namespace storage {

namespace {

// The folder for the user's configuration files, as the XDG base directory rules name it.
std::string ConfigHome() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return config;  // a relative one is ignored
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] != '\0') {
    home = env;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr) {
    home = entry->pw_dir;
  }
  return home + "/.config";
}

// Creates `folder` and the folders above it that are missing.
void MakeFolders(const std::string& folder) {
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    ::mkdir(folder.substr(0, end).c_str(), 0700);
    if (end == std::string::npos) break;
  }
}

}  // namespace

std::string UserStorePath() {
  const std::string folder = ConfigHome() + "/Kelvasto";
  MakeFolders(folder);
  return folder + "/Orrikan.reg";
}

std::unique_ptr<SettingsStore> CreateUserStore(ProblemSink problems) {
  return OpenRegFileStore(UserStorePath(), std::move(problems));
}

}  // namespace storage
