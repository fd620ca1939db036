// The game's saves folder: the one place it is formed.
#include "storage/files.h"
#include "storage/game_folders.h"
#include "window/paths.h"

namespace window {

std::string SavesFolder(const std::string& exe_path) {
  const std::string own = storage::FolderPart(exe_path) + "save" + storage::kPathSeparator;
  // Until a game is known there is no game folder, and no user's folder is taken for one.
  if (exe_path.empty() || exe_path == kUnknown) return own;
  if (storage::IsFolder(own)) return own;
  // Later patches keep the characters per user.
  const std::string per_user = storage::UserSavedGamesFolder(exe_path, "Diablo II");
  return per_user.empty() ? own : per_user;
}

}  // namespace window
