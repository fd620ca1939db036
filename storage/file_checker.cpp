/*
 * Looks each path up afresh through FileExists, keeping no results between calls.
 */
#include "storage/file_checker.h"

#include "storage/files.h"

namespace storage {

std::vector<char> FileChecker::ExistAll(const std::vector<std::string_view>& paths) {
  std::vector<char> found;
  found.reserve(paths.size());
  // FileExists needs a std::string, so each view is copied; a repeated path is checked again.
  for (const std::string_view path : paths) found.push_back(FileExists(std::string(path)));
  return found;
}

bool FileChecker::Exists(const std::string& path) { return FileExists(path); }

}  // namespace storage
