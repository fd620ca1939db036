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
inline std::string ReserveCopyPath(const std::string& program_folder) {
  return program_folder + "backup" + storage::kPathSeparator + kPatchArchive;
}

}  // namespace window
