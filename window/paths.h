#pragma once

#include <optional>
#include <string>

#include "storage/files.h"

// Names the window forms: settings keys and values, and the folders of the backup tree.
namespace window {

inline constexpr const char* kMainKey = "Software\\Kelvasto\\Orrikan";
inline constexpr const char* kAutoKey = "Software\\Kelvasto\\Orrikan\\auto";
inline constexpr const char* kExePath = "Exe path";
inline constexpr const char* kLastPatch = "Last patch";
inline constexpr const char* kOriginalPatch = "Original Diablo patch";
inline constexpr const char* kUnknown = "UNKNOWN";
inline constexpr const char* kPatchArchive = "Patch_D2.mpq";
// Which mods keep characters of their own, and which set of characters is in the game: a value
// "Own:<title>" (1) for each mod that keeps its own, "In game" naming the mod whose own
// characters are in the saves folder ("" or none for the shared ones), and "Ticked" or
// "Ticked:<title>" with the characters ticked for the automatic backup of a set that waits, one
// name a line.
inline constexpr const char* kSetsKey = "Software\\Kelvasto\\Orrikan\\characters";
inline constexpr const char* kOwnCharacters = "Own characters";

// The note that an activation keeps in the record of its copy, naming the mod it makes active,
// and the title it names.
inline std::string ActivationNote(const std::string& title) {
  return std::string(kLastPatch) + "=" + title;
}
inline std::optional<std::string> ActivatedTitle(const std::string& note) {
  const std::string start = std::string(kLastPatch) + "=";
  if (note.rfind(start, 0) != 0) return std::nullopt;
  return note.substr(start.size());
}

// The program's own documentation, which the logo opens (its authors have no web page yet), for
// the program in `program_folder` (ending with the separator): the first that exists of a
// README beside it (the Windows download's README.txt, or one put beside a portable copy), the
// one installed with it (share/doc/tandrivel/README.md beside its bin folder), and (but for a
// Windows program) the README of the sources it was built from; "" when there is none.
std::string DocumentationPath(const std::string& program_folder);

inline std::string BackupFolder(const std::string& program_folder) {
  return program_folder + "backup";
}
inline std::string BackupSavesFolder(const std::string& program_folder) {
  return program_folder + "backup" + storage::kPathSeparator + "save" + storage::kPathSeparator;
}
// The earlier versions of the characters' files, one folder per character.
inline std::string HistoryFolder(const std::string& program_folder) {
  return program_folder + "backup" + storage::kPathSeparator + "history" + storage::kPathSeparator;
}
// The game's saves folder for the game executable `exe_path`, ending with the separator: "save"
// in the game's folder when it exists; otherwise the user's "Saved Games/Diablo II" of later
// patches when that exists; otherwise "save" in the game's folder again.
std::string SavesFolder(const std::string& exe_path);
// True when `path` lies in the folder of the game `exe_path`, where the advice for the game's own
// folder applies; a saves folder of the user's lies outside it.
inline bool InGameFolder(const std::string& path, const std::string& exe_path) {
  return path.starts_with(storage::FolderPart(exe_path));
}
// The folder of the own characters of the mod `title` in the backup tree, ending with the
// separator: "backup/mods/<title>/", the title written as a character's history folder is (and
// found whatever its letter case), with the set's waiting characters in "characters/", its
// backups in "save/" and their history in "history/".
std::string ModSetFolder(const std::string& program_folder, const std::string& title);
// Where the characters of the set `set` (a mod's title, or "" for the shared ones) wait while
// another set is in the game, ending with the separator; the shared ones in "backup/characters/".
std::string WaitingFolder(const std::string& program_folder, const std::string& set);
// The backups of the set's characters, and their history: the shared ones in "backup/save/" and
// "backup/history/".
std::string SetBackupsFolder(const std::string& program_folder, const std::string& set);
std::string SetHistoryFolder(const std::string& program_folder, const std::string& set);

inline std::string ReserveCopyPath(const std::string& program_folder) {
  return program_folder + "backup" + storage::kPathSeparator + kPatchArchive;
}

}  // namespace window
