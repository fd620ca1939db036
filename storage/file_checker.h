#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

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

  // Tells the checker that `path` is going to be checked. A folder whose coming checks are all
  // told first is weighed once, at its first check, by all of them: one in which many fall is
  // read whole at once rather than after some of them were looked up one by one.
  void Expect(const std::string& path);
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
  // a folder beyond those kept open.
  Folder* FolderOf(const std::string& path);
  void Review(Folder& folder, long long checks, long long entries_per_check);

  std::unordered_map<std::string, std::unique_ptr<Folder>, PlaceHash, std::equal_to<>> folders_;
  // The folder of the last path, found again without a lookup.
  std::string last_place_;
  Folder* last_ = nullptr;
};

}  // namespace storage
