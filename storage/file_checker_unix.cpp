#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/file_checker.h"
#include "storage/files.h"

namespace storage {

namespace {

// More folders than this are checked path by path, so that a long list keeps few files open.
constexpr std::size_t kOpenFolders = 64;

}  // namespace

FileChecker::~FileChecker() {
  for (const auto& [path, folder] : folders_) {
    if (folder->fd >= 0) ::close(folder->fd);
  }
}

// Reads the folder whole once that costs about what the looks so far did: a folder entry is read
// some six times faster than a file is looked up, and the folder's size on disk, taken as 16
// bytes an entry, tells about twice the number of its entries, so a folder of up to 32 such
// entries for each file checked so far is read. Each time the checks double it is weighed again.
void FileChecker::Review(Folder& folder) {
  folder.next_review *= 2;
  struct stat st {};
  if (::fstat(folder.fd, &st) != 0 || st.st_size / 16 > 32 * static_cast<off_t>(folder.checks)) {
    return;
  }
  folder.files.reserve(static_cast<std::size_t>(st.st_size / 16));
  const int fd = ::openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_type == DT_REG) folder.files.emplace(entry->d_name);
  }
  ::closedir(dir);
  folder.listed = true;
}

bool FileChecker::Exists(const std::string& path) {
  const std::string place = FolderPart(path);
  if (place.empty() || place.size() == path.size()) return FileExists(path);
  auto known = folders_.find(place);
  if (known == folders_.end()) {
    if (folders_.size() >= kOpenFolders) return FileExists(path);
    auto folder = std::make_unique<Folder>();
    folder->fd = ::open(place.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    known = folders_.emplace(place, std::move(folder)).first;
  }
  Folder& folder = *known->second;
  if (folder.fd < 0) return FileExists(path);
  const char* name = path.c_str() + place.size();
  if (!folder.listed && ++folder.checks >= folder.next_review) Review(folder);
  // Listed as a plain file: it is one. Anything else is looked at itself, so that a file made
  // since, a link to a file or a name the file system matches in another way is still found.
  if (folder.listed && folder.files.count(name) > 0) return true;
  struct stat st {};
  return ::fstatat(folder.fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace storage
