#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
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

// Why a file operation failed, in terms a player can act on.
enum class FileError {
  kNone,
  kAccessDenied,  // the file or its folder may not be changed (permissions, a read-only file)
  kInUse,         // another program holds the file
  kDiskFull,      // no room left on the disk, or more than a file may hold there
  kNotFound,      // the file, or a folder on its way, is not there
  kNotAFile,      // a folder, a pipe or a device where a file was expected
  kNameTooLong,
  kHeldBack,  // not copied because another file that belongs with it could not be
  kOther,     // anything else: the system's own code says what
};

// Which file of a copy a failure is about.
enum class FailedFile {
  kTarget,  // the target, or its folder, could not be written (a removal's file too)
  kSource,  // the source could not be read
};

// The outcome of one copy.
struct CopyResult {
  FileError error = FileError::kNone;
  int system_code = 0;  // errno, or the Windows error code, behind `error`; 0 when none
  FailedFile file = FailedFile::kTarget;
  bool ok() const { return error == FileError::kNone; }
};

// One line that says why a copy failed, in plain words ("The file is in use by another
// program."); "" for a copy that did not fail.
std::string DescribeFailure(const CopyResult& result);

// What a player can do when a file of the game's own folder cannot be replaced (access denied,
// or held by another program): one line.
std::string GameFolderAdvice();

// The files that copies replaced, held until this is let go. Freeing a large file's space can
// take the file system longer than the copy itself (on some disks every block is discarded, one
// after another): a caller that has more to do first (record what it did, tell the player) lets
// go of them afterwards. Holds nothing on Windows, which frees the space as the file goes.
class ReplacedFiles {
 public:
  ReplacedFiles() = default;
  ReplacedFiles(ReplacedFiles&& other) noexcept : held_(std::exchange(other.held_, {})) {}
  ReplacedFiles& operator=(ReplacedFiles&& other) noexcept;
  ReplacedFiles(const ReplacedFiles&) = delete;
  ReplacedFiles& operator=(const ReplacedFiles&) = delete;
  ~ReplacedFiles() { Release(); }

  // Lets go of every file held; the file system then takes their space back.
  void Release();
  bool empty() const { return held_.empty(); }
  // Takes over `descriptor`, an open file of the system's (used by the copies).
  void Hold(int descriptor) { held_.push_back(descriptor); }

 private:
  std::vector<int> held_;
};

// Lets go of replaced files on a thread of its own, in the order they are handed over, so that
// the thread that hands them over (the window's, with a message to paint) does not wait while
// the file system frees their space. The thread starts with the first files handed over and ends
// in Finish, which the end of this object runs as well: nothing handed over outlives it. Used
// from one thread; its own thread does nothing but let go of the files.
class ReleaseQueue {
 public:
  ReleaseQueue() = default;
  ReleaseQueue(const ReleaseQueue&) = delete;
  ReleaseQueue& operator=(const ReleaseQueue&) = delete;
  ~ReleaseQueue() { Finish(); }

  // Hands `files` over to be let go soon. An empty set (every set on Windows) starts nothing.
  // Where the system gives no thread, they are let go here, before this returns.
  void Add(ReplacedFiles files);
  // Waits until every file handed over is let go, and ends the thread; a later Add starts another.
  void Finish();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<ReplacedFiles> pending_;  // under mutex_
  bool finishing_ = false;             // under mutex_
  std::thread worker_;
};

// Copies `source` over `target`, replacing it. Only a regular file is copied: anything else (a
// folder, a pipe, a device) fails at once. The data goes to a temporary file in the target's
// folder that has no name until it is complete, is flushed to disk, then takes the target's
// place: on any failure (source unreadable, target read-only or locked by another program, disk
// full, the program killed) the target stays exactly as it was and no temporary file is left.
// A replaced target keeps its own permissions; a new one gets the usual ones for new files.
// Temporary files that a killed copy of this program left in the target's folder are removed the
// first time this program copies into that folder. `progress`, when given, hears how far the copy
// has come (bytes copied, of the source's size) from time to time. The file it replaced goes
// into `replaced` when given, else it is let go before this returns.
using CopyProgress = std::function<void(std::uint64_t copied, std::uint64_t total)>;
CopyResult CopyFileTold(const std::string& source, const std::string& target,
                        const CopyProgress& progress = {}, ReplacedFiles* replaced = nullptr);
// CopyFileTold, true on success.
bool CopyFile(const std::string& source, const std::string& target,
              const CopyProgress& progress = {});

// One copy of a batch: `source` over `target`; or, with `remove`, the removal of `target` (no
// source). Jobs of one `group` belong together (the files of one character, all in one folder):
// they change their targets all of them or none.
struct CopyJob {
  static constexpr std::size_t kAlone = static_cast<std::size_t>(-1);
  std::string source;
  std::string target;
  std::size_t group = kAlone;
  bool remove = false;
};

// Makes every copy of `jobs` as CopyFileTold does, each target replaced whole or not at all and
// on disk before this returns, but in one batch: every source is read and its data written and
// flushed before any target of the batch is replaced; then each file takes its target's place,
// then each folder's entries are flushed once. A group whose copies did not all get that far
// replaces none of its targets: its other jobs fail with FileError::kHeldBack. One result per
// job, in the order of `jobs`. `progress`, when given, hears how far the batch has come (bytes
// copied, of all the sources' sizes). The files the batch replaced go into `replaced` when
// given, else they are let go before this returns.
//
// A group's changes (its removals, then its files taking their places) are one step, which a kill
// cannot cut in two: before the first of them, a record of the step is written and put on disk in
// the group's folder, and it is removed once the last is made. CompleteSteps completes a step it
// finds recorded from the files that were made ready for it, so that the group ends changed
// whole; the first copy of a run into a folder does that as well. `note`, when given, is kept in
// the record of every group's step (also of a group of one job) for CompleteSteps to return, and
// such a record stays once the step is complete: the caller does what the note says (records a
// setting), then removes it with CompleteSteps, so that a kill in between leaves the note to the
// next start.
std::vector<CopyResult> CopyFiles(const std::vector<CopyJob>& jobs,
                                  const CopyProgress& progress = {},
                                  ReplacedFiles* replaced = nullptr, const std::string& note = {});

// Completes the steps of CopyFiles that a kill, or a failure after their first change, cut short
// in `folder` (ending with the separator, or "" for the current folder), and removes their
// records: each group changed whole. The notes of the steps it found, completed now or found
// complete already; a step that still cannot be completed (a file held) stays for a later call.
std::vector<std::string> CompleteSteps(const std::string& folder);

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
// DeleteFile, saying why it failed.
CopyResult DeleteFileTold(const std::string& path);

// Creates one folder level; false when it could not be made or already exists.
bool CreateFolder(const std::string& path);
// CreateFolder, saying why it failed.
CopyResult CreateFolderTold(const std::string& path);

// Makes `folder` (ending with the separator) and the folders above it that are missing; ok when
// it is there afterwards.
CopyResult CreateFolders(const std::string& folder);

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
// The files of each of the characters `names` among `entries`, as CharacterFiles finds them, in
// one pass over the entries: one list for each name, in the order of `names`.
std::vector<std::vector<std::string>> FilesOfCharacters(const std::vector<std::string>& entries,
                                                        const std::vector<std::string>& names);

// True when two file names are the same on the game's platform: equal but for the case of ASCII
// letters.
bool SameFileName(std::string_view a, std::string_view b);

// The names that the files `entries` of one folder take in another folder that holds `present`,
// one per entry: the name there that is exactly the entry's; else one there that differs from it
// only in the letter case of ASCII letters, and that is neither another entry's exact name nor
// taken by an earlier entry (so the game never finds two versions of one file, and two files
// never become one); else the entry's own name.
std::vector<std::string> TargetNames(const std::vector<std::string>& present,
                                     const std::vector<std::string>& entries);

}  // namespace storage
