// The per-user saved games of a Windows game on Linux: in the Wine prefix it is installed in.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "storage/game_folders.h"

namespace storage {

bool IsFolder(const std::string& path) {
  std::error_code error;
  // With the error code, a path that cannot be looked at gives false and does not throw.
  return !path.empty() && std::filesystem::is_directory(path, error);
}

std::string WinePrefixOf(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path folder = fs::absolute(fs::path(path), error);
  if (error) return "";
  // The search starts above `path` itself: for "/g/pfx/drive_c/Game/a.exe" it tries "Game", then
  // "drive_c", then "/g/pfx", which gives "/g/pfx/".
  for (folder = folder.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (fs::is_directory(folder / "drive_c", error) &&
        fs::is_regular_file(folder / "system.reg", error)) {
      std::string prefix = folder.string();
      if (!prefix.ends_with('/')) prefix += '/';
      return prefix;
    }
    // The root is its own parent, so without this the loop would not end.
    if (folder == folder.root_path()) break;
  }
  return "";
}

std::string UserSavedGamesFolder(const std::string& exe_path, const std::string& game) {
  namespace fs = std::filesystem;
  const std::string prefix = WinePrefixOf(exe_path);
  if (prefix.empty()) return "";
  std::error_code error;
  std::vector<fs::path> users;
  // A failure to open or read on ends the listing without throwing; users found until then are
  // still tried.
  for (fs::directory_iterator it(fs::path(prefix) / "drive_c" / "users", error), end;
       !error && it != end; it.increment(error)) {
    users.push_back(it->path());
  }
  // Folders are listed in no set order; sorting makes the first match the first by name.
  std::sort(users.begin(), users.end());
  for (const fs::path& user : users) {
    const fs::path folder = user / "Saved Games" / game;
    if (fs::is_directory(folder, error)) return folder.string() + "/";
  }
  return "";
}

}  // namespace storage
