#pragma once

#include <string>

#include "storage/files.h"

// How the window says that a file operation failed: the text of what failed on the first line,
// then the cause in plain words.
namespace window {

inline std::string WithCause(const std::string& text, const storage::CopyResult& result) {
  const std::string cause = storage::DescribeFailure(result);
  return cause.empty() ? text : text + "\n" + cause;
}

// The same for a file of the game's own folder, with what the player can do where that folder
// would not take the file (access denied, or the file held by the running game).
inline std::string GameFileFailure(const std::string& text, const storage::CopyResult& result) {
  const bool folder_refused = result.error == storage::FileError::kAccessDenied ||
                              result.error == storage::FileError::kInUse;
  return WithCause(text, result) + (folder_refused ? "\n" + storage::GameFolderAdvice() : "");
}

}  // namespace window
