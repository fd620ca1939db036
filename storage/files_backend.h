#pragma once

#include <string>
#include <vector>

// What each platform's file operations give the platform-neutral part (files.cpp). Private to
// storage/.
namespace storage {

// Makes `link` a second name of the file `existing`; false when the file system cannot, or when
// `link` exists already.
bool LinkNewName(const std::string& existing, const std::string& link);

// Puts the entries of `folders` (new names in them, folders made in them) on disk where the
// platform lets a folder be flushed, each once, in that order; nothing is said about a failure,
// which the caller could not act on.
void FlushFolders(const std::vector<std::string>& folders);

// Gives the folder `from` the new name `to`, which must not exist yet (an existing folder, even
// an empty one, is never replaced). True on success.
bool RenameFolderNew(const std::string& from, const std::string& to);

// Keeps a temporary folder of this program's from being taken for a leftover of a killed run by
// another running copy, while it lives.
class FolderHold {
 public:
  explicit FolderHold(const std::string& folder);
  FolderHold(FolderHold&& other) noexcept;
  FolderHold& operator=(FolderHold&&) = delete;
  FolderHold(const FolderHold&) = delete;
  FolderHold& operator=(const FolderHold&) = delete;
  ~FolderHold();
  // Lets the folder go (before it is renamed: on Windows a held folder cannot be).
  void Release();

 private:
  long long handle_;
};

// Removes the folder `folder` with the files in it when it is a leftover of a killed run: no
// running copy holds it (FolderHold). Anything in it that is no file stays, and the folder too.
void RemoveLeftoverFolder(const std::string& folder);

// The system's own words for the error `code` (errno, or a Windows error code), without a full
// stop at the end; "" when it has none.
std::string SystemErrorText(int code);

}  // namespace storage
