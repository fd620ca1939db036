#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/history.h"

// Reading a character's kept sets, to offer them for bringing back.
namespace storage {

struct HistorySet {
  HistoryClock::time_point time;   // when it was kept
  std::string folder;              // ends with the separator
  std::vector<std::string> files;  // the bare names of the files it holds
};

// The sets of the character `character` in `history`, newest first, each with its files (entries
// that are no files are left out). An entry whose name is no set name is no set. Empty when the
// character has none or the folder cannot be read.
std::vector<HistorySet> HistorySets(const std::string& history, std::string_view character);

}  // namespace storage
