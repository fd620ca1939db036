#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace storage {

// Checks whether many files exist, as FileExists does, for one look at a whole list. Each folder
// is opened once and its files are looked up in it; a folder in which many files are checked is
// read whole once, so that each file it lists as a plain file needs no look of its own. Every
// other answer comes from a look at the file itself. A checker lives for one look at a list.
class FileChecker {
 public:
  FileChecker();
  FileChecker(const FileChecker&) = delete;
  FileChecker& operator=(const FileChecker&) = delete;
  ~FileChecker();

  // Whether each of `paths` names an existing file, as Exists tells one path at a time, for a
  // whole list at once: a folder in which many of them fall is weighed by all of them and read
  // whole before the first, and the names are looked up a few ahead of time.
  std::vector<char> ExistAll(const std::vector<std::string_view>& paths);
  // True only when `path` names an existing file (not a folder; false for "").
  bool Exists(const std::string& path);

 private:
  struct Folder;
  struct PlaceHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view place) const {
      return std::hash<std::string_view>{}(place);
    }
  };
  // The folder holding `path`, opened on first use; null for a path with no folder part and for
  // a folder beyond those kept open. `name` receives where the file's name starts in `path`.
  Folder* FolderOf(std::string_view path, std::size_t& name);
  void Review(Folder& folder, long long checks, long long entries_per_check);

  std::unordered_map<std::string, std::unique_ptr<Folder>, PlaceHash, std::equal_to<>> folders_;
  // The folder of the last path, found again without a lookup.
  std::string last_place_;
  Folder* last_ = nullptr;
};

}  // namespace storage
