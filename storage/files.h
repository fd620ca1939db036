#pragma once

#include <string>
#include <string_view>
#include <vector>

// The folder and file operations of the program, on the platform's file system.
namespace storage {

// The platform's path separator, used for every path the program forms.
extern const char kPathSeparator;

// Everything up to and including the last separator of `path`; "" when there is none. Pure text.
std::string FolderPart(std::string_view path);

// Full path of the running executable.
std::string ProgramExePath();
// Folder part of ProgramExePath(), ending with the separator.
std::string ProgramFolder();

// True only when `path` names an existing file (not a folder; false for "").
bool FileExists(const std::string& path);

// Copies `source` over `target`, replacing it. The data goes to a temporary file in the target's
// folder, is flushed to disk, then renamed over the target: on any failure (source unreadable,
// target read-only or locked by another program, disk full) the target stays exactly as it was
// and the temporary file is removed. True on success.
bool CopyFile(const std::string& source, const std::string& target);

// Deletes one file; true on success (false for a folder or a missing file).
bool DeleteFile(const std::string& path);

// Creates one folder level; false when it could not be made or already exists.
bool CreateFolder(const std::string& path);

// Removes a folder only when it is empty; a trailing separator is accepted. True on success.
bool RemoveFolder(const std::string& path);

// The bare names of all entries of the pattern's folder whose names match the pattern's last
// part, where "*" stands for any run of characters and "?" for one; every kind of entry (hidden
// files and folders too), in the file system's order. Empty when nothing matches or the folder
// is missing.
std::vector<std::string> Enumerate(const std::string& pattern);

}  // namespace storage
