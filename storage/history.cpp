// The history of characters' files: set names, folder names, and keeping a set. The same on
// every platform; what it needs of the file system is in files.h and files_backend.h.
#include "storage/history.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <utility>

#include "storage/files.h"
#include "storage/files_backend.h"
#include "storage/temp_names.h"

namespace storage {

namespace {

using std::chrono::milliseconds;

struct Set {
  HistoryClock::time_point time;
  std::string folder;  // ends with the separator
};

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `name` with its ASCII letters in upper case: the same for two names that SameFileName finds
// the same.
std::string AsciiUpper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

// CON, PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9, in any letter case: names that stand for a
// device on Windows, also with an extension after them.
bool IsDeviceName(std::string_view base) {
  const std::string upper = AsciiUpper(base);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '0' && upper[3] <= '9';
}

bool NeedsEscape(unsigned char c) {
  constexpr std::string_view kNotAllowed = "<>:\"/\\|?*%";
  return c < 0x20 || kNotAllowed.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string Escaped(unsigned char c) {
  char text[4];
  std::snprintf(text, sizeof text, "%%%02X", c);
  return text;
}

// The sets in `folder`, oldest first. Entries whose names are no set names are not sets, nor is
// a file under a set's name (as the menu of sets sees them); the temporary sets among them that
// killed runs left there are removed on the way.
std::vector<Set> SetsIn(const std::string& folder) {
  std::vector<Set> sets;
  for (const std::string& name : ListFolder(folder)) {
    if (const auto time = SetTime(name)) {
      if (!FileExists(folder + name)) sets.push_back({*time, folder + name + kPathSeparator});
    } else if (IsTemporaryName(name)) {
      RemoveLeftoverFolder(folder + name);
    }
  }
  std::sort(sets.begin(), sets.end(), [](const Set& a, const Set& b) { return a.time < b.time; });
  return sets;
}

// True when `set` holds exactly the files `names`, with the bytes they have in `folder`. (A set
// mostly differs in its first file: the set is read only when all its files compare equal.)
bool SetHolds(const std::string& set, std::vector<std::string> names, const std::string& folder) {
  if (!std::all_of(names.begin(), names.end(), [&](const std::string& name) {
        return FilesEqual(folder + name, set + name);
      })) {
    return false;
  }
  std::vector<std::string> held = ListFolder(set);
  std::sort(held.begin(), held.end());
  std::sort(names.begin(), names.end());
  return held == names;
}

// Empties and removes a set that has a temporary name.
void RemoveTemporarySet(const std::string& set) {
  for (const std::string& name : ListFolder(set)) DeleteFile(set + name);
  RemoveFolder(set);
}

// Removes the set `set` (ending with the separator): it leaves its time name first, so that a
// set cut short while it is emptied is no set of the history, but a leftover removed later.
void RemoveSet(const std::string& set) {
  const std::string named = set.substr(0, set.size() - 1);
  const std::string temporary = TemporaryNameFor(named);
  if (!RenameFolderNew(named, temporary).ok()) return;  // it stays whole, for the next time
  RemoveLeftoverFolder(temporary);
}

// The folder that holds `folder` (which ends with the separator).
std::string ParentOf(const std::string& folder) {
  return FolderPart(std::string_view(folder).substr(0, folder.size() - 1));
}

}  // namespace

std::string CharacterHistoryFolder(const std::string& history, std::string_view character) {
  const std::string own = HistoryFolderName(character);
  for (const std::string& entry : ListFolder(history)) {
    if (SameFileName(entry, own)) return history + entry + kPathSeparator;
  }
  return history + own + kPathSeparator;
}

std::string HistoryFolderName(std::string_view name) {
  const bool device = IsDeviceName(name.substr(0, name.find('.')));
  std::string folder;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool last_dot_or_space = i + 1 == name.size() && (c == '.' || c == ' ');
    if (NeedsEscape(c) || last_dot_or_space || (device && i == 0)) {
      folder += Escaped(c);
    } else {
      folder += static_cast<char>(c);
    }
  }
  return folder;
}

std::string SetName(HistoryClock::time_point time) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(time);
  const auto day = floor<days>(ms);
  const year_month_day date(day);
  const hh_mm_ss clock(ms - day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u_%02d-%02d-%02d.%03dZ", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                int(clock.minutes().count()), int(clock.seconds().count()),
                int(clock.subseconds().count()));
  return text;
}

std::optional<HistoryClock::time_point> SetTime(std::string_view name) {
  using namespace std::chrono;
  // "YYYY-MM-DD_HH-MM-SS.mmmZ": the numbers start at these places.
  constexpr std::array<std::pair<std::size_t, std::size_t>, 7> kFields = {
      {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}, {20, 3}}};
  if (name.size() != 24) return std::nullopt;
  std::array<int, 7> value{};
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    const auto [start, length] = kFields[i];
    const char* first = name.data() + start;
    const auto [end, error] = std::from_chars(first, first + length, value[i]);
    if (error != std::errc() || end != first + length) return std::nullopt;
  }
  const year_month_day date{year(value[0]), month(static_cast<unsigned>(value[1])),
                            day(static_cast<unsigned>(value[2]))};
  if (!date.ok()) return std::nullopt;
  const HistoryClock::time_point time = sys_days(date) + hours(value[3]) + minutes(value[4]) +
                                        seconds(value[5]) + milliseconds(value[6]);
  // Only the name this time is written as: no signs, no hour 25, the separators in place.
  if (SetName(time) != name) return std::nullopt;
  return time;
}

std::vector<Replacing> ReplacedBy(const std::vector<std::string>& present, const std::string& from,
                                  const std::vector<std::string>& entries,
                                  const std::vector<std::string>& targets) {
  std::vector<Replacing> replacing;
  for (const std::string& file : present) {
    const auto at = std::find(targets.begin(), targets.end(), file);
    const auto entry = static_cast<std::size_t>(at - targets.begin());
    replacing.push_back({file, at == targets.end() ? std::string() : from + entries[entry]});
  }
  return replacing;
}

struct HistoryBatch::Pending {
  std::string character;
  std::string temporary;          // the set's folder now, ending with the separator
  std::string sets_folder;        // where it goes, ending with the separator
  HistoryClock::time_point time;  // the earliest time its name may stand for
  FolderHold hold;
  bool flush_first;  // its entries are second names, which its folder has to put on disk
  std::vector<std::string> oldest;  // the sets beyond kKeptSets once this one is in place
};

HistoryBatch::HistoryBatch() = default;

HistoryBatch::~HistoryBatch() { Finish(); }

HistoryKept KeepInHistory(const std::string& history, std::string_view character,
                          const std::string& folder, const std::vector<Replacing>& files,
                          HistoryKeep how, HistoryClock::time_point now) {
  HistoryBatch alone;
  HistoryKept kept = KeepInHistory(history, character, folder, files, how, alone, now);
  if (kept) {
    alone.Flush();
    kept = alone.Kept(character);
  }
  alone.Finish();
  return kept;
}

bool HistoryBatch::Flush() {
  std::vector<std::string> folders;
  for (const Pending& set : pending_) {
    if (set.flush_first) folders.push_back(set.temporary);
  }
  // Each set is on disk whole before it takes its time name.
  FlushFolders(folders);
  bool all = true;
  for (Pending& set : std::exchange(pending_, {})) {
    set.hold.Release();
    const std::string from = set.temporary.substr(0, set.temporary.size() - 1);
    CopyResult placed{FileError::kOther, 0};
    constexpr int kAttempts = 10;
    HistoryClock::time_point time = set.time;
    for (int attempt = 0; attempt < kAttempts && !placed.ok(); ++attempt, time += milliseconds(1)) {
      placed = RenameFolderNew(from, set.sets_folder + SetName(time));
    }
    if (!placed.ok()) {
      RemoveTemporarySet(set.temporary);
      failed_.push_back({set.character, {false, set.sets_folder, placed}});
      all = false;
    } else {
      to_prune_.insert(to_prune_.end(), set.oldest.begin(), set.oldest.end());
    }
  }
  // The sets can be found under their names before any of their files is replaced.
  FlushFolders(std::exchange(to_flush_, {}));
  return all;
}

HistoryKept HistoryBatch::Kept(std::string_view character) const {
  for (const auto& [name, failure] : failed_) {
    if (name == character) return failure;
  }
  return {};
}

void HistoryBatch::Finish(const std::string& reading) {
  Flush();
  // A set that cannot be removed only takes room; the next set tries again. The set that a copy
  // read stays: it may be the only copy of that version outside the folder it was copied into.
  for (const std::string& set : std::exchange(to_prune_, {})) {
    if (!SameFileName(set, reading)) RemoveSet(set);
  }
}

HistoryKept KeepInHistory(const std::string& history, std::string_view character,
                          const std::string& folder, const std::vector<Replacing>& files,
                          HistoryKeep how, HistoryBatch& batch, HistoryClock::time_point now) {
  // Replacing a file by the same bytes loses nothing; removing one does. (Most files compare
  // equal, and two files that do are files: the looks at what each name is come only for those
  // that do not.)
  const bool changes = std::any_of(files.begin(), files.end(), [&](const Replacing& file) {
    const std::string path = folder + file.name;
    if (file.removed) return FileExists(path);
    if (file.replacement.empty()) return false;
    const bool same = file.same.has_value() ? *file.same : FilesEqual(path, file.replacement);
    return !same && FileExists(path) && FileExists(file.replacement);
  });
  if (!changes) return {};
  // A file found the same as its replacement is a file (nothing else compares equal).
  std::vector<std::string> kept;
  for (const Replacing& file : files) {
    if (file.same.value_or(false) || FileExists(folder + file.name)) kept.push_back(file.name);
  }

  // The history folder is listed once for the batch (CharacterHistoryFolder's folder).
  auto listed = std::find_if(batch.folders_.begin(), batch.folders_.end(),
                             [&history](const auto& listing) { return listing.first == history; });
  if (listed == batch.folders_.end()) {
    std::unordered_map<std::string, std::string> folders;
    for (const std::string& entry : ListFolder(history)) folders.emplace(AsciiUpper(entry), entry);
    listed = batch.folders_.insert(batch.folders_.end(), {history, std::move(folders)});
  }
  const std::string own = HistoryFolderName(character);
  const auto found = listed->second.find(AsciiUpper(own));
  const std::string sets_folder =
      history + (found == listed->second.end() ? own : found->second) + kPathSeparator;
  const std::vector<Set> sets = SetsIn(sets_folder);
  if (!sets.empty() && SetHolds(sets.back().folder, kept, folder)) return {};
  // The folders are made the first time (a folder with sets has them already).
  const CopyResult history_made = sets.empty() ? CreateFolderTold(history) : CopyResult{};
  const CopyResult sets_folder_made = sets.empty() ? CreateFolderTold(sets_folder) : CopyResult{};
  const bool made_history = sets.empty() && history_made.ok();
  const bool made_sets_folder = sets.empty() && sets_folder_made.ok();
  // Another character of the batch whose folder this is finds it.
  if (made_sets_folder) listed->second.emplace(AsciiUpper(own), own);

  HistoryClock::time_point time = std::chrono::floor<milliseconds>(now);
  if (!sets.empty() && time <= sets.back().time) time = sets.back().time + milliseconds(1);
  const std::string temporary = TemporaryNameFor(sets_folder + SetName(time)) + kPathSeparator;
  if (const CopyResult made = CreateFolderTold(temporary); !made.ok()) {
    // A folder on the way that could not be made says more than "not found" for the set's.
    for (const auto& [path, why] :
         {std::pair{history, history_made}, std::pair{sets_folder, sets_folder_made}}) {
      if (made.error == FileError::kNotFound && !why.ok() && why.error != FileError::kOther) {
        return {false, path, why};
      }
    }
    return {false, sets_folder, made};
  }
  FolderHold hold(temporary);
  // Second names where the file system has them; the files that get none are copied, in one
  // batch whose folder is flushed once.
  std::vector<CopyJob> copies;
  bool linked_any = false;
  for (const std::string& name : kept) {
    if (how == HistoryKeep::kMove && LinkNewName(folder + name, temporary + name)) {
      linked_any = true;
    } else {
      copies.push_back({folder + name, temporary + name});
    }
  }
  const std::vector<CopyResult> copied = CopyFiles(copies);
  for (std::size_t i = 0; i < copied.size(); ++i) {
    if (copied[i].ok()) continue;
    hold.Release();
    RemoveTemporarySet(temporary);
    return {false, copies[i].source, copied[i]};
  }
  std::vector<std::string> oldest;
  for (std::size_t i = 0; i + kKeptSets < sets.size() + 1; ++i) oldest.push_back(sets[i].folder);
  batch.pending_.push_back({std::string(character), temporary, sets_folder, time, std::move(hold),
                            linked_any, std::move(oldest)});
  // Each folder is flushed once, the first time it comes (FlushFolders).
  batch.to_flush_.push_back(sets_folder);
  if (made_sets_folder) batch.to_flush_.push_back(history);
  if (made_history) batch.to_flush_.push_back(ParentOf(history));
  return {};
}

}  // namespace storage
