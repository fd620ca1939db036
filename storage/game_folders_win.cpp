// The per-user saved games of the game on Windows: the user's Saved Games folder.
#include "storage/win_text.h"
// After <windows.h>:
#include "storage/game_folders.h"
#include "storage/user_folders.h"

namespace storage {

bool IsFolder(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(win::WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Asked only where the game has no "save" folder of its own, so the shell library that tells
// where the Saved Games folder is stays unloaded for most games.
std::string UserSavedGamesFolder(const std::string& /*exe_path*/, const std::string& game) {
  const std::string saved_games = SavedGamesHome();
  if (saved_games.empty()) return "";
  const std::string folder = saved_games + "\\" + game + "\\";
  return IsFolder(folder) ? folder : "";
}

}  // namespace storage
