#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/files.h"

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

// Gives the folder (or file) `from` the new name `to`, which must not exist yet (an existing
// folder or file, even an empty one, is never replaced). Fails when `to` lies on another file
// system.
CopyResult RenameFolderNew(const std::string& from, const std::string& to);

// True when the folders `a` and `b` both exist and lie on one file system, where a file moves
// from one to the other by a rename.
bool SameFileSystem(const std::string& a, const std::string& b);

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

// Gives the file `from` the name `to`, replacing a file of that name; on disk before it returns
// where the platform does that itself (elsewhere the caller flushes the folder).
CopyResult RenameOver(const std::string& from, const std::string& to);

// A small file of this program's own (the record of a step): made new with its data on disk, and
// held open meanwhile, so that another running copy of the program leaves it alone.
class OwnFile {
 public:
  OwnFile() = default;
  OwnFile(OwnFile&& other) noexcept;
  OwnFile& operator=(OwnFile&& other) noexcept;
  OwnFile(const OwnFile&) = delete;
  OwnFile& operator=(const OwnFile&) = delete;
  ~OwnFile();

  // Makes the file `path`, which must not exist yet, holding `data`, flushed to disk (its name
  // is on disk once its folder is flushed). Not valid on failure, with `failure` saying why.
  static OwnFile Create(const std::string& path, std::string_view data, CopyResult& failure);
  // Opens the file `path` when no running copy of the program holds it, and reads it into
  // `data`; not valid when it is held, missing or unreadable.
  static OwnFile OpenUnheld(const std::string& path, std::string& data);

  bool valid() const { return handle_ != kNone; }
  // Removes the file and lets it go; true when it is gone.
  bool Remove();

 private:
  static constexpr std::intptr_t kNone = -1;
  void Close();
  std::string path_;
  std::intptr_t handle_ = kNone;
};

// The system's own words for the error `code` (errno, or a Windows error code), without a full
// stop at the end; "" when it has none.
std::string SystemErrorText(int code);

}  // namespace storage
