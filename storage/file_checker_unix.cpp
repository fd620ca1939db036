#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/file_checker.h"
#include "storage/files.h"

namespace storage {

namespace {

// More folders than this are checked path by path, so that a long list keeps few files open.
constexpr std::size_t kOpenFolders = 64;

// The plain files a folder lists. The names stand one after the other in one block, each after
// a byte with its length, and are found through a table of their places: a folder of many
// thousands of files costs two blocks of memory, not one allocation for every name.
class NameSet {
 public:
  // Makes room for about `names` names.
  void Reserve(std::size_t names) {
    std::size_t slots = 16;
    while (slots < 2 * names) slots *= 2;
    if (slots > slots_.size()) Rebuild(slots);
  }

  // A name that cannot be kept (longer than a folder entry's name can be) is left out: it is
  // then looked at itself.
  void Add(std::string_view name) {
    if (name.size() > 255 || names_.size() + name.size() + 1 >= UINT32_MAX) return;
    if (2 * (count_ + 1) > slots_.size()) Rebuild(slots_.empty() ? 16 : 2 * slots_.size());
    const auto place = static_cast<std::uint32_t>(names_.size());
    names_ += static_cast<char>(name.size());
    names_ += name;
    Place(Hash(name), place);
    ++count_;
  }

  bool Contains(std::string_view name) const {
    if (slots_.empty()) return false;
    const std::uint64_t hash = Hash(name);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) return false;
      if (static_cast<std::uint32_t>(slot >> 32) != tag) continue;
      const std::size_t place = static_cast<std::uint32_t>(slot) - 1;
      if (static_cast<unsigned char>(names_[place]) == name.size() &&
          std::memcmp(names_.data() + place + 1, name.data(), name.size()) == 0) {
        return true;
      }
    }
  }

 private:
  static std::uint64_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

  // A slot holds the name's hash in its upper half and its place in `names_` plus one in its
  // lower half; 0 is an empty slot.
  void Place(std::uint64_t hash, std::uint32_t place) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = (hash & 0xFFFFFFFF00000000u) | (std::uint64_t{place} + 1);
  }

  void Rebuild(std::size_t slots) {
    slots_.assign(slots, 0);
    for (std::size_t place = 0; place < names_.size();) {
      const std::size_t size = static_cast<unsigned char>(names_[place]);
      Place(Hash(std::string_view(names_).substr(place + 1, size)),
            static_cast<std::uint32_t>(place));
      place += size + 1;
    }
  }

  std::string names_;
  std::vector<std::uint64_t> slots_;  // a power of two of them, at most half in use
  std::size_t count_ = 0;
};

}  // namespace

struct FileChecker::Folder {
  int fd = -1;           // the folder open, or -1 when it could not be opened
  int checks = 0;        // files checked in it so far
  int next_review = 32;  // the number of checks at which reading it whole is weighed again
  int expected = 0;      // checks told by Expect and not weighed yet
  bool listed = false;   // whether `files` holds its plain files
  NameSet files;
};

FileChecker::FileChecker() = default;

FileChecker::~FileChecker() {
  for (const auto& [path, folder] : folders_) {
    if (folder->fd >= 0) ::close(folder->fd);
  }
}

FileChecker::Folder* FileChecker::FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return nullptr;
  const std::string_view place = std::string_view(path).substr(0, slash + 1);
  if (last_ != nullptr && place == last_place_) return last_;
  auto known = folders_.find(place);
  if (known == folders_.end()) {
    if (folders_.size() >= kOpenFolders) return nullptr;
    auto folder = std::make_unique<Folder>();
    std::string name(place);
    folder->fd = ::open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    known = folders_.emplace(std::move(name), std::move(folder)).first;
  }
  last_place_.assign(place);
  last_ = known->second.get();
  return last_;
}

// Reads the folder whole when that costs no more than `checks` looks at single files in it: a
// folder entry is read some six times faster than a file is looked up, and the folder's size on
// disk, taken as 16 bytes an entry, tells about twice the number of its entries, so a folder of
// up to 12 such entries a check is worth reading. Checks told beforehand are weighed so, once.
// Without them the checks made so far are weighed each time they double, and more readily (32
// entries a check), since at least as many are likely to follow.
void FileChecker::Review(Folder& folder, long long checks, long long entries_per_check) {
  struct stat st {};
  if (::fstat(folder.fd, &st) != 0 || st.st_size / 16 > entries_per_check * checks) return;
  folder.files.Reserve(static_cast<std::size_t>(st.st_size / 32));
  const int fd = ::openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_type == DT_REG) folder.files.Add(entry->d_name);
  }
  ::closedir(dir);
  folder.listed = true;
}

void FileChecker::Expect(const std::string& path) {
  Folder* folder = FolderOf(path);
  if (folder != nullptr && folder->fd >= 0 && !folder->listed) ++folder->expected;
}

bool FileChecker::Exists(const std::string& path) {
  Folder* folder = FolderOf(path);
  if (folder == nullptr || folder->fd < 0) return FileExists(path);
  const char* name = path.c_str() + path.rfind('/') + 1;
  if (!folder->listed) {
    ++folder->checks;
    if (folder->expected > 0) {
      Review(*folder, folder->expected, 12);
      folder->expected = 0;
    } else if (folder->checks >= folder->next_review) {
      folder->next_review *= 2;
      Review(*folder, folder->checks, 32);
    }
  }
  // Listed as a plain file: it is one. Anything else is looked at itself, so that a file made
  // since, a link to a file or a name the file system matches in another way is still found.
  if (folder->listed && folder->files.Contains(name)) return true;
  struct stat st {};
  return ::fstatat(folder->fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace storage
