#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "storage/files.h"

// The earlier versions of characters' files. A history folder holds one folder per character and
// in it one folder per set of files, named by the UTC time at which the set was kept, so that the
// names sort from oldest to newest.
namespace storage {

using HistoryClock = std::chrono::system_clock;

// How many sets of one character are kept.
inline constexpr std::size_t kKeptSets = 10;

// How the files reach the history.
enum class HistoryKeep {
  // They are about to be replaced: they get a second name in the set, and the copy that replaces
  // them drops their first one, so no data is copied. Where the file system has no second names,
  // they are copied.
  kMove,
  // They stay where they are; the set gets a copy.
  kCopy,
};

// The name of the folder that keeps the sets of the character `name`: the name itself where it
// is a folder name on every platform the program runs on, else with each character that is not
// allowed written as "%" and two hexadecimal digits ("%" itself too, so no two names share a
// folder): <>:"/\|?* and control characters anywhere, a dot or space at the end, and the first
// letter of a device name (CON, NUL, COM1, ...). "" for an empty name.
std::string HistoryFolderName(std::string_view name);

// The name of a set kept at `time`: "2026-12-20_09-58-10.123Z", year to milliseconds, UTC.
std::string SetName(HistoryClock::time_point time);
// The time a set name stands for; nothing for a name of another form.
std::optional<HistoryClock::time_point> SetTime(std::string_view name);

// The folder that keeps the sets of the character `character` in `history` (which ends with the
// separator), ending with the separator: the one there whose name is HistoryFolderName's but for
// the letter case of ASCII letters, so that one character has one folder however its files are
// written; HistoryFolderName's own where there is none yet.
std::string CharacterHistoryFolder(const std::string& history, std::string_view character);

// One file of a character that is about to be replaced, or removed.
struct Replacing {
  std::string name;         // its name in the folder whose files are replaced
  std::string replacement;  // the path of the file that replaces it; "" when none does
  // Whether the two hold the same bytes, where the caller has compared them already.
  std::optional<bool> same{};
  // No file replaces it, and it is removed: what it holds is lost unless it is kept.
  bool removed = false;
};

// Whether the history took what it had to keep; where not, what it could not take and why.
struct HistoryKept {
  bool ok = true;
  std::string path;  // the file that could not be kept, or the folder that could not be made
  CopyResult cause;
  explicit operator bool() const { return ok; }
};

// What copying the files `entries` of the folder `from` (ending with the separator) into a
// folder that holds `present` replaces there, where entry i takes the name `targets[i]`
// (TargetNames): one Replacing for each of `present`, with the file that replaces it, or "" where
// none does.
std::vector<Replacing> ReplacedBy(const std::vector<std::string>& present, const std::string& from,
                                  const std::vector<std::string>& entries,
                                  const std::vector<std::string>& targets);

// Before files of `folder` (ending with the separator) are replaced or removed, keeps the
// character `character`'s files `files` of it (by their names there; entries that are no files
// are left out) as a new set in `history` (ending with the separator; made when missing). No set
// is made when nothing would be lost: when every file that something replaces holds the same
// bytes as its replacement and none is removed, or when the files are the same names with the
// same bytes as the newest set. A set is made under a temporary name and takes its time name
// only once it is whole and on disk, so a set of the history is always whole; a temporary set
// that a killed run left there is removed. A new set's name sorts after every set there (also
// when the clock went back). Once the set is in place, the oldest sets beyond kKeptSets are
// removed: each leaves its time name before it is emptied. Ok when the files may be replaced:
// kept, or nothing to keep; not when a set was needed and could not be made, and then nothing
// of it is left.
HistoryKept KeepInHistory(const std::string& history, std::string_view character,
                          const std::string& folder, const std::vector<Replacing>& files,
                          HistoryKeep how, HistoryClock::time_point now = HistoryClock::now());

// KeepInHistory for several characters at once: their sets are made first, then put in place
// together by Flush(), which costs the disk about as much as one character's. Flush() before any
// file kept in a set of the batch is replaced, and Finish() after; the destructor finishes when
// that was not done.
class HistoryBatch {
 public:
  HistoryBatch();
  HistoryBatch(const HistoryBatch&) = delete;
  HistoryBatch& operator=(const HistoryBatch&) = delete;
  ~HistoryBatch();

  // Puts every new set on disk under its time name. False when one could not take it (and then
  // nothing of it is left): Kept() tells whose.
  bool Flush();
  // Ok unless the set of `character` was needed and could not be made: its files must not be
  // replaced then.
  HistoryKept Kept(std::string_view character) const;
  // Flush(), then removes the oldest sets beyond kKeptSets, all but `reading` (a set's folder,
  // ending with the separator), whose files were read for a copy.
  void Finish(const std::string& reading = {});

 private:
  friend HistoryKept KeepInHistory(const std::string&, std::string_view, const std::string&,
                                   const std::vector<Replacing>&, HistoryKeep, HistoryBatch&,
                                   HistoryClock::time_point);
  struct Pending;
  std::vector<Pending> pending_;  // sets made, under their temporary names
  std::vector<std::pair<std::string, HistoryKept>> failed_;  // the sets that could not be made
  // Folders made for the sets, in the order to flush them (each once: a folder may come again).
  std::vector<std::string> to_flush_;
  std::vector<std::string> to_prune_;  // the sets to remove once the batch is finished
  // The folders of characters' sets in each history folder, by their names in upper case, as
  // the batch first listed them and made them since: a batch of many characters looks at each
  // history folder once.
  std::vector<std::pair<std::string, std::unordered_map<std::string, std::string>>> folders_;
};

// KeepInHistory as part of `batch`: ok when the set is made (or nothing is to be kept); it is
// in place once the batch is flushed, which may still fail (HistoryBatch::Kept).
HistoryKept KeepInHistory(const std::string& history, std::string_view character,
                          const std::string& folder, const std::vector<Replacing>& files,
                          HistoryKeep how, HistoryBatch& batch,
                          HistoryClock::time_point now = HistoryClock::now());

}  // namespace storage
