#pragma once

#include <string>

// Where a Windows game keeps what belongs to it outside its own folder: the Wine prefix it is
// installed in, and the per-user folders of its saved games.
namespace storage {

// True when `path` names an existing folder.
bool IsFolder(const std::string& path);

// Linux: the Wine prefix that `path` lies in: the nearest folder above it that holds "drive_c" with
// "system.reg" beside it, ending with the separator; "" when there is none. Wine keeps the
// game's registry settings and its users' folders there.
std::string WinePrefixOf(const std::string& path);

// The user's folder "Saved Games/`game`/" for the game executable `exe_path`, ending with the
// separator, when it exists; "" otherwise. On Windows it is in the user's Saved Games folder; in
// a Wine prefix it is "drive_c/users/<user>/Saved Games/`game`/" of the user named like the Unix
// user when that user has it, else of the first by name who has it.
std::string UserSavedGamesFolder(const std::string& exe_path, const std::string& game);

}  // namespace storage
