#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace storage {

// Checks whether many files exist, as FileExists does, for one look at a whole list. Each folder
// is opened once and its files are looked up in it; a folder in which many files are checked is
// read whole once, so that each file it lists as a plain file needs no look of its own. Every
// other answer comes from a look at the file itself. A checker lives for one look at a list.
class FileChecker {
 public:
  FileChecker() = default;
  FileChecker(const FileChecker&) = delete;
  FileChecker& operator=(const FileChecker&) = delete;
  ~FileChecker();

  // True only when `path` names an existing file (not a folder; false for "").
  bool Exists(const std::string& path);

 private:
  struct Folder {
    int fd = -1;           // the folder open, or -1 when it could not be opened
    int checks = 0;        // files checked in it so far
    int next_review = 32;  // the number of checks at which reading it whole is weighed again
    bool listed = false;   // whether `files` holds its plain files
    std::unordered_set<std::string> files;
  };
  void Review(Folder& folder);

  std::unordered_map<std::string, std::unique_ptr<Folder>> folders_;
};

}  // namespace storage
