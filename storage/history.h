#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Before the files `names` of `folder` are replaced by the files of the same names in
// `replacements` (both folders end with the separator), keeps them as a new set of the character
// `character` in `history` (ending with the separator; made when missing). Entries that are no
// files are left out. No set is made when nothing would be lost: when every one of the files that
// `replacements` has a file for holds the same bytes as that file, or when the files are the same
// names with the same bytes as the newest set. A new set's name sorts after every set there
// (also when the clock went back). Once the set is on disk (flushed, with its folders), the
// oldest sets beyond kKeptSets are removed. True when the files may be replaced: kept, or nothing
// to keep; false when a set was needed and could not be made, and then nothing of it is left.
bool KeepInHistory(const std::string& history, std::string_view character,
                   const std::string& folder, const std::vector<std::string>& names,
                   const std::string& replacements, HistoryKeep how,
                   HistoryClock::time_point now = HistoryClock::now());

// The flushes to disk and the removal of old sets that KeepInHistory leaves, for several
// characters at once: their sets are made first, and the folders are flushed together, which
// costs the disk about as much as one character's. Flush() or Finish() before any file kept in a
// set of the batch is replaced; the destructor finishes when that was not done.
class HistoryBatch {
 public:
  HistoryBatch() = default;
  HistoryBatch(const HistoryBatch&) = delete;
  HistoryBatch& operator=(const HistoryBatch&) = delete;
  ~HistoryBatch() { Finish(); }

  // Puts every new set on disk, with its folders: before any file kept in a set of the batch is
  // replaced.
  void Flush();
  // Flush(), then removes the oldest sets beyond kKeptSets (which need not wait for the files
  // that the sets keep to be replaced).
  void Finish();
  // The folders that Flush() would put on disk, for a batch of copies that flushes them with its
  // own data before it replaces anything (CopyFiles): Flush() then has nothing left to do.
  std::vector<std::string> TakeFoldersToFlush() { return std::exchange(to_flush_, {}); }

 private:
  friend bool KeepInHistory(const std::string&, std::string_view, const std::string&,
                            const std::vector<std::string>&, const std::string&, HistoryKeep,
                            HistoryBatch&, HistoryClock::time_point);
  std::vector<std::string> to_flush_;  // in the order they are to be flushed
  std::vector<std::string> to_prune_;  // the characters' folders of sets
};

// KeepInHistory as part of `batch`: true when the set is made (or nothing is to be kept), and it
// is on disk once the batch is finished.
bool KeepInHistory(const std::string& history, std::string_view character,
                   const std::string& folder, const std::vector<std::string>& names,
                   const std::string& replacements, HistoryKeep how, HistoryBatch& batch,
                   HistoryClock::time_point now = HistoryClock::now());

}  // namespace storage
