#pragma once

#include <string>

#include "storage/files.h"
#include "storage/history.h"

// How the window says that a file operation failed: the text of what failed on the first line,
// then the cause in plain words.
namespace window {

inline std::string WithCause(const std::string& text, const storage::CopyResult& result) {
  const std::string cause = storage::DescribeFailure(result);
  if (cause.empty()) return text;
  std::string message = text;
  message.append("\n").append(cause);
  return message;
}

// The same for a file of the game's own folder, with what the player can do where that folder
// would not take the file (access denied, or the file held by the running game).
inline std::string GameFileFailure(const std::string& text, const storage::CopyResult& result) {
  const bool folder_refused = result.error == storage::FileError::kAccessDenied ||
                              result.error == storage::FileError::kInUse;
  std::string message = WithCause(text, result);
  if (folder_refused) message.append("\n").append(storage::GameFolderAdvice());
  return message;
}

// The same for what the save history could not keep: what it could not write, and why.
inline std::string HistoryFailure(const std::string& text, const storage::HistoryKept& kept) {
  const bool folder = !kept.path.empty() && kept.path.back() == storage::kPathSeparator;
  return WithCause(
      text + "\n" + (folder ? "It could not write in " : "It could not keep ") + kept.path + ".",
      kept.cause);
}

}  // namespace window
