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

// The line that names the file a failed copy of `source` over `target` is about: "It could not
// read <source>." or "It could not write <target>."; "" when it failed for neither of them (a
// copy held back with another file that failed), or that file is not known.
inline std::string FailedFileLine(const std::string& source, const std::string& target,
                                  const storage::CopyResult& result) {
  if (result.ok() || result.error == storage::FileError::kHeldBack) return {};
  const bool read = result.file == storage::FailedFile::kSource;
  const std::string& path = read ? source : target;
  if (path.empty()) return {};
  return (read ? "It could not read " : "It could not write ") + path + ".";
}

// The same for a failed copy of `source` over `target`: the text, the file it is about, and why.
inline std::string CopyFailure(const std::string& text, const std::string& source,
                               const std::string& target, const storage::CopyResult& result) {
  const std::string file = FailedFileLine(source, target, result);
  return WithCause(file.empty() ? text : text + "\n" + file, result);
}

// The same for a copy into the game's own folder (or a removal there, with no `source`), with
// what the player can do where that folder would not take the file (access denied, or the file
// held by the running game). A source that could not be read is none of the game folder's doing.
inline std::string GameFileFailure(const std::string& text, const std::string& source,
                                   const std::string& target, const storage::CopyResult& result) {
  const bool folder_refused = result.file == storage::FailedFile::kTarget &&
                              (result.error == storage::FileError::kAccessDenied ||
                               result.error == storage::FileError::kInUse);
  std::string message =
      source.empty() ? WithCause(text, result) : CopyFailure(text, source, target, result);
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
