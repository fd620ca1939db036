#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The folder and file operations of the program, on the platform's file system.
namespace storage {

// The platform's path separator, used for every path the program forms.
extern const char kPathSeparator;

// Everything up to and including the last separator of `path` (on Windows "\", "/" or ":");
// "" when there is none. Pure text.
std::string FolderPart(std::string_view path);

// Full path of the running executable.
std::string ProgramExePath();
// Folder part of ProgramExePath(), ending with the separator.
std::string ProgramFolder();

// True only when `path` names an existing file (not a folder; false for "").
bool FileExists(const std::string& path);

// Copies `source` over `target`, replacing it. Only a regular file is copied: anything else (a
// folder, a pipe, a device) fails at once. The data goes to a temporary file in the target's
// folder that has no name until it is complete, is flushed to disk, then takes the target's
// place: on any failure (source unreadable, target read-only or locked by another program, disk
// full, the program killed) the target stays exactly as it was and no temporary file is left.
// A replaced target keeps its own permissions; a new one gets the usual ones for new files.
// Temporary files that an older or killed copy left in the target's folder are removed the first
// time this program copies into that folder. `progress`, when given, hears how far the copy has
// come (bytes copied, of the source's size) from time to time. True on success.
using CopyProgress = std::function<void(std::uint64_t copied, std::uint64_t total)>;
bool CopyFile(const std::string& source, const std::string& target,
              const CopyProgress& progress = {});

// One copy of a batch: `source` over `target`.
struct CopyJob {
  std::string source;
  std::string target;
};

// Makes every copy of `jobs` as CopyFile does, each target replaced whole or not at all and on
// disk before this returns, but in one batch that shares the flushes to disk: all the data is
// written first, then flushed (many files on one file system with one flush of all of it, where
// that flush tells of a failed write of any of them), then each file takes its target's place,
// then each folder's entries are flushed once, and only then are the replaced files let go (the
// file system takes their space back after this returns, see WaitForReleasedSpace).
// Every source is read before any target of the batch is replaced (on Windows, which has no
// unnamed files to hold back, the copies are made one after another). One flag per job, in the
// order of `jobs`: true where that copy succeeded. `progress`, when given, hears how far the
// batch has come (bytes copied, of all the sources' sizes). The entries of the folders
// `first_on_disk` (a history of what the batch replaces) are put on disk with the batch's data,
// before any target is replaced, also when nothing is copied.
std::vector<bool> CopyFiles(const std::vector<CopyJob>& jobs, const CopyProgress& progress = {},
                            const std::vector<std::string>& first_on_disk = {});

// Returns once the file system has taken back the space of every file that a batch of copies
// replaced, or the history removed, before: freeing it can take the file system longer than
// the rest of the work (on some disks each block is discarded, one after another), so it goes on
// after those calls return, off the caller's way. For measuring, and for checks that nothing of
// them is held any more.
void WaitForReleasedSpace();

// Keeps the file at `path` under the first free numbered name beside it ("Patch_D2.mpq" as
// "Patch_D2.1.mpq", then "Patch_D2.2.mpq", ...), without changing `path`: a second link to the
// same data where the file system allows it, else a copy. Returns the name it was kept under,
// or "" when it could not be kept.
std::string KeepNumberedCopy(const std::string& path);

// True when `a` and `b` are regular files holding the same bytes; false when they differ or
// either cannot be read (a pipe or a folder is not read, and fails at once).
bool FilesEqual(const std::string& a, const std::string& b);

// Deletes one file; true on success (false for a folder or a missing file).
bool DeleteFile(const std::string& path);

// Creates one folder level; false when it could not be made or already exists.
bool CreateFolder(const std::string& path);

// Removes a folder only when it is empty; a trailing separator is accepted. True on success.
bool RemoveFolder(const std::string& path);

// The bare names of all entries of `folder` ("" for the current folder), every kind of entry
// (hidden files and folders too), in the file system's order; never "." or "..". Empty when the
// folder is missing or cannot be read.
std::vector<std::string> ListFolder(const std::string& folder);

// True when `name` matches `pattern`, where "*" stands for any run of characters and "?" for
// one, and every other character for itself. As on the game's platform, ASCII letters match in
// either case, and a pattern ending in ".*" also matches the name without any extension
// ("Hero.*" matches "Hero" and "HERO.D2S").
bool WildcardMatch(std::string_view pattern, std::string_view name);

// The bare names of the entries of the pattern's folder whose names match the pattern's last
// part (WildcardMatch), in the file system's order. Empty when nothing matches or the folder is
// missing.
std::vector<std::string> Enumerate(const std::string& pattern);

// The files of the character `name` in `folder` (which ends with the separator): every entry
// whose name is `name` itself or `name` followed by "." and an extension, ASCII letters in either
// case. The name is taken literally: "*" and "?" in it are ordinary characters. An empty name has
// no files.
std::vector<std::string> CharacterFiles(const std::string& folder, std::string_view name);
// The same among `entries`, the names of a folder as ListFolder gives them: for looking up
// several characters with one look at the folder.
std::vector<std::string> CharacterFiles(const std::vector<std::string>& entries,
                                        std::string_view name);

// True when two file names are the same on the game's platform: equal but for the case of ASCII
// letters.
bool SameFileName(std::string_view a, std::string_view b);

}  // namespace storage
