#pragma once

// Replacing characters' files in a folder: each character whole, what it replaces kept in the
// history first.
#include <optional>
#include <string>
#include <vector>

#include "storage/files.h"
#include "storage/history.h"

namespace storage {

// The version of one character that is to be in the folder: its files in a folder of their own.
struct CharacterVersion {
  std::string name;                // the character
  std::string folder;              // where its files are, ending with the separator
  std::vector<std::string> files;  // their bare names there
};

// Where the characters' files are replaced, and how.
struct CharacterChange {
  std::string folder;   // the folder whose files are replaced, ending with the separator
  std::string history;  // the history of that folder's characters, ending with the separator
  // kMove where the folder is the program's own (the backups), kCopy where it is the game's.
  HistoryKeep keep = HistoryKeep::kCopy;
  // The files of a character there that its new version lacks are removed (after the history
  // has kept them), so that the character is exactly that version.
  bool exact = false;
  // A set of the history (its folder) that the new versions are read from: never removed to
  // make room for a new set.
  std::string reading;
};

// What became of one file.
struct FileOutcome {
  std::string source;  // the new version's file; "" for a file removed
  std::string target;  // the file in the folder
  CopyResult result;   // replaced, removed, or the same bytes already; else why not
};

struct CharacterOutcome {
  std::string name;
  // Set when the history could not keep what the new version would replace: then nothing of
  // the character changed.
  std::optional<HistoryKept> not_kept;
  // One for each file of the new version, in their order, then one for each file removed.
  std::vector<FileOutcome> files;
  // True when the folder now holds the new version whole.
  bool whole() const;
};

// Puts the versions `versions` of their characters into the folder of `change`. For each
// character: each file of the new version goes to the name its file already has there (in any
// letter case, TargetNames); files that hold the same bytes already are not copied again; what
// is replaced or removed is kept as a set of the history first (nothing of the character changes
// when it cannot be); then every new file is written and on disk before the first takes its
// place, and the character's files change as one step that a kill cannot cut in two (CopyFiles):
// all of them, or none when one could not be copied. What is no file among the new version's
// (a folder, a pipe) is never copied and holds back nothing. The oldest sets beyond the number
// kept are removed last. One outcome for each of `versions`, in their order. `progress` and
// `replaced` are those of CopyFiles.
std::vector<CharacterOutcome> ReplaceCharacters(const CharacterChange& change,
                                                const std::vector<CharacterVersion>& versions,
                                                const CopyProgress& progress = {},
                                                ReplacedFiles* replaced = nullptr);

}  // namespace storage
