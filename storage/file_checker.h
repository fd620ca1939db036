#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace storage {

// Checks whether the files of a list exist, as FileExists does, one path after the other. Players
// keep a few hundred mods at most, often each in a folder of its own: reading folders whole or
// keeping them open pays nothing there.
class FileChecker {
 public:
  // Whether each of `paths` names an existing file, in the order given.
  std::vector<char> ExistAll(const std::vector<std::string_view>& paths);
  // True only when `path` names an existing file (not a folder; false for "").
  bool Exists(const std::string& path);
};

}  // namespace storage
