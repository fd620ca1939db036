#pragma once

#include <string>
#include <vector>

// What each platform's file operations give the platform-neutral part (files.cpp). Private to
// storage/.
namespace storage {

// Makes `link` a second name of the file `existing`; false when the file system cannot, or when
// `link` exists already.
bool LinkNewName(const std::string& existing, const std::string& link);

// DeleteFile and RemoveFolder whose freed space the file system may take back after they return
// (WaitForReleasedSpace), off the caller's way: the name is gone at once.
bool DeleteFileLater(const std::string& path);
bool RemoveFolderLater(const std::string& path);

// Puts the entries of `folders` (new names in them, folders made in them) on disk where the
// platform lets a folder be flushed, in that order or all at once (the folders on one file
// system with one flush of it where that flush reaches them all); nothing is said about a
// failure, which the caller could not act on.
void FlushFolders(const std::vector<std::string>& folders);

}  // namespace storage
