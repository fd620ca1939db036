// The file operations that are the same on every platform: wildcard matching and enumeration,
// the files of a character, and numbered copies.
#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "storage/files.h"
#include "storage/files_backend.h"
#include "storage/game_folders.h"
#include "storage/utf8.h"

namespace storage {

namespace {

// ASCII letters without regard to case, as the game's platform compares file names.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares byte by byte, so bytes outside ASCII have to agree exactly. An empty `start` is the
// start of every name.
bool SameNameStart(std::string_view name, std::string_view start) {
  if (name.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (FoldAscii(name[i]) != FoldAscii(start[i])) return false;
  }
  return true;
}

// "*" matches any run of characters, "?" exactly one; everything else matches itself, ASCII
// letters in either case.
bool MatchesPlainly(std::string_view pattern, std::string_view name) {
  // A greedy match that goes back only to the last "*": an earlier one never has to take more,
  // since the later one can take up any run itself. For "*b" and "abb", the star first takes "a"
  // and "b" matches; a "b" is left over, so the star takes "ab" and the last "b" ends the match.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starP = std::string_view::npos;  // position after the last "*" seen
  std::size_t starN = 0;                       // where that "*" started matching in `name`
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      // Moves `n` past a whole UTF-8 character, so that one "?" is enough for a letter of several
      // bytes.
      utf8::Decode(name, n);
    } else if (p < pattern.size() && FoldAscii(pattern[p]) == FoldAscii(name[n])) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // The last "*" takes one more character, and the pattern after it is tried again from there.
      p = starP;
      utf8::Decode(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// "Patch_D2.mpq" and 1 give "Patch_D2.1.mpq"; a name without extension gets the number last.
std::string NumberedName(const std::string& path, int number) {
  // A dot counts only inside the name, after its first character: "/saves.old/Hero" gives
  // "/saves.old/Hero.1", and ".cfg" gives ".cfg.1".
  const std::size_t name_start = FolderPart(path).size();
  const std::size_t dot = path.rfind('.');
  std::string suffix = ".";
  suffix += std::to_string(number);
  if (dot == std::string::npos || dot <= name_start) return path + suffix;
  return path.substr(0, dot) + suffix + path.substr(dot);
}

}  // namespace

bool SameFileName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameNameStart(a, b);
}

std::vector<std::string> TargetNames(const std::vector<std::string>& present,
                                     const std::vector<std::string>& entries) {
  const auto contains = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  std::vector<std::string> targets;
  targets.reserve(entries.size());
  for (const std::string& entry : entries) {
    std::string target = entry;
    // An exact name wins over one that differs in case, so a folder that holds both spellings
    // keeps them apart.
    if (!contains(present, entry)) {
      for (const std::string& name : present) {
        // With "hero.d2s" present, the entries "Hero.d2s" and "HERO.d2s" give "hero.d2s" and
        // "HERO.d2s": the first takes the present name, and the second finds it taken and keeps
        // its own.
        if (SameFileName(name, entry) && !contains(entries, name) && !contains(targets, name)) {
          target = name;
          break;
        }
      }
    }
    targets.push_back(std::move(target));
  }
  return targets;
}

std::string DescribeFailure(const CopyResult& result) {
  switch (result.error) {
    case FileError::kNone:
      return {};
    case FileError::kAccessDenied:
      return "Access is denied: the file or its folder cannot be written.";
    case FileError::kInUse:
      return "The file is in use by another program.";
    case FileError::kDiskFull:
      return "The disk is full.";
    case FileError::kNotFound:
      return "The file or its folder was not found.";
    case FileError::kNotAFile:
      return "The path names a folder or a device, not a file.";
    case FileError::kNameTooLong:
      return "The file name is too long.";
    case FileError::kHeldBack:
      return "Another file of the character could not be copied, so none of its files was "
             "replaced.";
    case FileError::kOther:
      break;
  }
  const std::string text = SystemErrorText(result.system_code);
  return text.empty() ? "The system reported error " + std::to_string(result.system_code) + "."
                      : text + ".";
}

ReplacedFiles& ReplacedFiles::operator=(ReplacedFiles&& other) noexcept {
  if (this != &other) {
    // The files held so far are let go first: overwriting the list would leave their descriptors
    // open with nobody to close them.
    Release();
    held_ = std::exchange(other.held_, {});
  }
  return *this;
}

void ReleaseQueue::Add(ReplacedFiles files) {
  if (files.empty()) return;
  {
    // The lock ends with this block, before the thread is started: the failure path below takes
    // the same mutex, which one thread cannot lock twice.
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(std::move(files));
  }
  if (worker_.joinable()) {
    wake_.notify_one();
    return;
  }
  try {
    // The files are queued already, so the new thread's first wait returns at once and needs no
    // notification.
    worker_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to be had: they are let go now, as a copy without a holder does.
    const std::lock_guard<std::mutex> lock(mutex_);
    // Destroying the queued sets releases their files.
    pending_.clear();
  }
}

void ReleaseQueue::Finish() {
  if (!worker_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so that the change cannot fall between the worker's look at the flag
    // and its going to sleep, which would lose the wake-up and leave the join waiting.
    finishing_ = true;
  }
  wake_.notify_one();
  worker_.join();
  // The worker has ended, so no lock is needed. Left set, the flag would make the thread of a
  // later Add end as soon as its queue ran empty.
  finishing_ = false;
}

void ReleaseQueue::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return finishing_ || !pending_.empty(); });
    // Awake with nothing pending means that Finish was called; with files still queued the loop
    // goes on, so the queue is emptied before the thread ends.
    if (pending_.empty()) return;
    ReplacedFiles next = std::move(pending_.front());
    pending_.pop_front();
    // Releasing can be slow, so it is done without the lock, and Add can queue more meanwhile.
    lock.unlock();
    next.Release();
    lock.lock();
  }
}

OwnFile::OwnFile(OwnFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, kNone)) {}

OwnFile& OwnFile::operator=(OwnFile&& other) noexcept {
  if (this != &other) {
    // The handle held so far is closed before it is overwritten; `other` is left with kNone, so
    // its destructor has nothing to close.
    Close();
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, kNone);
  }
  return *this;
}

OwnFile::~OwnFile() { Close(); }

bool DeleteFile(const std::string& path) { return DeleteFileTold(path).ok(); }

CopyResult CreateFolders(const std::string& folder) {
  if (folder.empty() || IsFolder(folder)) return {};
  // Without its trailing separator, "a/b/" becomes "a/b", whose folder part is the parent "a/";
  // with it, FolderPart would return the folder itself.
  const std::string inside = folder.substr(0, folder.size() - 1);
  const std::string parent = FolderPart(inside);
  if (!parent.empty() && parent != folder) {
    if (const CopyResult made = CreateFolders(parent); !made.ok()) return made;
  }
  const CopyResult made = CreateFolderTold(folder);
  // A folder that someone else made since the first look counts as success.
  return made.ok() || IsFolder(folder) ? CopyResult{} : made;
}

bool CopyFile(const std::string& source, const std::string& target, const CopyProgress& progress) {
  return CopyFileTold(source, target, progress).ok();
}

std::string ProgramFolder() { return FolderPart(ProgramExePath()); }

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (MatchesPlainly(pattern, name)) return true;
  // "Hero.*" also stands for "Hero", as the game's platform reads such a pattern.
  constexpr std::string_view kAnyExtension = ".*";
  // The shorter pattern is tried only for names without a dot: "a.b.*" does not match "a.b". A
  // pattern that is just ".*" is not shortened to nothing.
  return pattern.size() > kAnyExtension.size() && pattern.ends_with(kAnyExtension) &&
         name.find('.') == std::string_view::npos &&
         MatchesPlainly(pattern.substr(0, pattern.size() - kAnyExtension.size()), name);
}

std::vector<std::string> Enumerate(const std::string& pattern) {
  const std::string folder = FolderPart(pattern);
  // Only the last part is a pattern; a "*" in the folder part is taken literally.
  const std::string_view name_pattern = std::string_view(pattern).substr(folder.size());
  std::vector<std::string> names = ListFolder(folder);
  std::erase_if(names, [&](const std::string& name) { return !WildcardMatch(name_pattern, name); });
  return names;
}

std::vector<std::string> CharacterFiles(const std::string& folder, std::string_view name) {
  if (name.empty()) return {};
  return CharacterFiles(ListFolder(folder), name);
}

std::vector<std::string> CharacterFiles(const std::vector<std::string>& entries,
                                        std::string_view name) {
  // One name gives exactly one list, even when it is empty, so front() is there.
  return FilesOfCharacters(entries, {std::string(name)}).front();
}

std::vector<std::vector<std::string>> FilesOfCharacters(const std::vector<std::string>& entries,
                                                        const std::vector<std::string>& names) {
  std::vector<std::vector<std::string>> files(names.size());
  const auto folded = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), FoldAscii);
    return text;
  };
  // Several indexes may share a key: names that are repeated or differ only in case each get the
  // full list.
  std::unordered_multimap<std::string, std::size_t> wanted;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!names[i].empty()) wanted.emplace(folded(names[i]), i);
  }
  // An entry is a file of each character whose name it starts with, up to one of its dots or
  // whole.
  for (const std::string& entry : entries) {
    const std::string name = folded(entry);
    // "a.b.c" is looked up as "a", "a.b" and "a.b.c". These differ in length, so an entry goes
    // into one character's list at most once.
    for (std::size_t end = 1; end <= name.size(); ++end) {
      if (end < name.size() && name[end] != '.') continue;
      const auto [first, last] = wanted.equal_range(name.substr(0, end));
      for (auto it = first; it != last; ++it) files[it->second].push_back(entry);
    }
  }
  return files;
}

std::string KeepNumberedCopy(const std::string& path) {
  if (!FileExists(path)) return {};
  constexpr int kMostCopies = 1000;
  for (int number = 1; number <= kMostCopies; ++number) {
    const std::string kept = NumberedName(path, number);
    if (FileExists(kept)) continue;
    // Linking fails when the name exists, so a file that appeared there since the check is not
    // replaced by this step.
    if (LinkNewName(path, kept)) return kept;
    // No second names on this file system, or the name is taken by something that is no file
    // (a copy onto a folder fails, and the next number is tried).
    if (!FileExists(kept) && CopyFile(path, kept)) return kept;
  }
  return {};
}

}  // namespace storage
