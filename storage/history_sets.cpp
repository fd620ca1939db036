// Reading a character's kept sets. The same on every platform.
#include "storage/history_sets.h"

#include <algorithm>

#include "storage/files.h"

namespace storage {

std::vector<HistorySet> HistorySets(const std::string& history, std::string_view character) {
  const std::string sets_folder = CharacterHistoryFolder(history, character);
  std::vector<HistorySet> sets;
  for (const std::string& name : ListFolder(sets_folder)) {
    // Temporary sets give no time and are passed over; unlike SetsIn, reading removes nothing.
    const auto time = SetTime(name);
    // A file under a set's name holds no set.
    if (!time || FileExists(sets_folder + name)) continue;
    HistorySet set{*time, sets_folder + name + kPathSeparator, {}};
    for (std::string& file : ListFolder(set.folder)) {
      if (FileExists(set.folder + file)) set.files.push_back(std::move(file));
    }
    std::sort(set.files.begin(), set.files.end());
    sets.push_back(std::move(set));
  }
  // The reverse of SetsIn's order. No two times tie, since SetTime accepts only the one name that
  // SetName writes for a time.
  std::sort(sets.begin(), sets.end(),
            [](const HistorySet& a, const HistorySet& b) { return a.time > b.time; });
  return sets;
}

}  // namespace storage
