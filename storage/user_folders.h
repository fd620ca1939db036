#pragma once

#include <string>

// The user's own folders for settings and data, and where the program keeps its backup tree.
namespace storage {

// The folder for the user's settings files: $XDG_CONFIG_HOME, or ~/.config when that is unset,
// empty or relative.
std::string UserConfigHome();
// The folder for the user's data files: $XDG_DATA_HOME, or ~/.local/share when that is unset,
// empty or relative.
std::string UserDataHome();
// Windows only: the user's Saved Games folder, without a separator at its end; "" when there is
// none.
std::string SavedGamesHome();

// Creates `folder` and the folders above it that are missing, each open to the user alone.
// Results are ignored: whoever writes into the folder next reports the failure.
void MakeFolders(const std::string& folder);

// Where a program keeps its backup tree. A portable program, which can be copied into any folder
// and run there, keeps it beside its executable. An installed program sits in a folder the user
// cannot write to, and its build folder may be deleted, so it keeps the tree in the user's data
// folder.
enum class Placement { kPortable, kInstalled };

// The placement of a program whose executable is in `program_folder` (ending with the
// separator), decided from what stands there when it runs. On Linux it is portable when a file
// "tandrivel.portable" or a folder "backup" stands beside it, installed otherwise. On Windows it
// is portable where its folder can be written to or holds a folder "backup" already, and where
// it cannot (C:\Program Files) it keeps its backups as an installed program does.
Placement PlacementOf(const std::string& program_folder);

// The folder, ending with the separator, that holds the `backup` tree: the program folder of a
// portable program; the user's data folder and "Kelvasto/Orrikan/" of an installed one
// ($XDG_DATA_HOME/Kelvasto/Orrikan/, by default ~/.local/share/Kelvasto/Orrikan/; on Windows
// %LOCALAPPDATA%\Kelvasto\Orrikan\), made with the folders above it when missing.
std::string BackupRoot(Placement placement);
// The backup root of the running program, placed as PlacementOf its folder says.
std::string BackupRoot();

}  // namespace storage
