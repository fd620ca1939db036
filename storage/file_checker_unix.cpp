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

// How many names ahead a list looks its names up: far enough for the memory to arrive in time.
constexpr std::size_t kAhead = 8;

// The plain files a folder lists. The names stand one after the other in one block, each after
// a byte with its length, and are found through a table of their places: a folder of many
// thousands of files costs two blocks of memory, not one allocation for every name. The names
// are all added first, then the table is made once.
class NameSet {
 public:
  static std::uint64_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

  // A name that cannot be kept (longer than a folder entry's name can be) is left out: it is
  // then looked at itself.
  void Add(std::string_view name) {
    if (name.size() > 255 || names_.size() + name.size() + 1 >= UINT32_MAX) return;
    places_.push_back(static_cast<std::uint32_t>(names_.size()));
    hashes_.push_back(Hash(name));
    names_ += static_cast<char>(name.size());
    names_ += name;
  }

  // Makes the table of the names added.
  void Seal() {
    std::size_t slots = 16;
    while (slots < 2 * places_.size()) slots *= 2;
    slots_.assign(slots, 0);
    mask_ = slots - 1;
    for (std::size_t i = 0; i < places_.size(); ++i) {
      if (i + kAhead < places_.size()) __builtin_prefetch(&slots_[hashes_[i + kAhead] & mask_], 1);
      Place(hashes_[i], places_[i]);
    }
    places_ = {};
    hashes_ = {};
  }

  // Fetches the first slot a lookup of `hash` reads, and then the name it points to, ahead of
  // the lookup.
  void FetchSlot(std::uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask_]);
  }
  void FetchName(std::uint64_t hash) const {
    if (slots_.empty()) return;
    const std::uint64_t slot = slots_[hash & mask_];
    if (slot != 0) __builtin_prefetch(names_.data() + (static_cast<std::uint32_t>(slot) - 1));
  }

  bool Contains(std::string_view name, std::uint64_t hash) const {
    if (slots_.empty()) return false;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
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
  // A slot holds the name's hash in its upper half and its place in `names_` plus one in its
  // lower half; 0 is an empty slot.
  void Place(std::uint64_t hash, std::uint32_t place) {
    std::size_t i = hash & mask_;
    while (slots_[i] != 0) i = (i + 1) & mask_;
    slots_[i] = (hash & 0xFFFFFFFF00000000u) | (std::uint64_t{place} + 1);
  }

  std::string names_;
  std::vector<std::uint64_t> slots_;  // a power of two of them, at most half in use
  std::size_t mask_ = 0;
  // The names added and not in the table yet.
  std::vector<std::uint32_t> places_;
  std::vector<std::uint64_t> hashes_;
};

}  // namespace

struct FileChecker::Folder {
  int fd = -1;           // the folder open, or -1 when it could not be opened
  int checks = 0;        // files checked in it so far
  int next_review = 32;  // the number of checks at which reading it whole is weighed again
  int expected = 0;      // checks of a list in it, while the list is weighed
  bool listed = false;   // whether `files` holds its plain files
  NameSet files;

  // A look at the file `name` itself.
  bool LookAt(const char* name) const {
    struct stat st {};
    return ::fstatat(fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
  }
};

FileChecker::FileChecker() = default;

FileChecker::~FileChecker() {
  for (const auto& [path, folder] : folders_) {
    if (folder->fd >= 0) ::close(folder->fd);
  }
}

FileChecker::Folder* FileChecker::FolderOf(std::string_view path, std::size_t& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == path.size()) return nullptr;
  name = slash + 1;
  const std::string_view place = path.substr(0, name);
  if (last_ != nullptr && place == last_place_) return last_;
  auto known = folders_.find(place);
  if (known == folders_.end()) {
    if (folders_.size() >= kOpenFolders) return nullptr;
    auto folder = std::make_unique<Folder>();
    std::string folder_path(place);
    folder->fd = ::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    known = folders_.emplace(std::move(folder_path), std::move(folder)).first;
  }
  last_place_.assign(place);
  last_ = known->second.get();
  return last_;
}

// Reads the folder whole when that costs no more than `checks` looks at single files in it: a
// folder entry is read some six times faster than a file is looked up, and the folder's size on
// disk, taken as 16 bytes an entry, tells about twice the number of its entries, so a folder of
// up to 12 such entries a check is worth reading. The checks of a whole list are weighed so, at
// once. One path at a time, the checks made so far are weighed each time they double, and more
// readily (32 entries a check), since at least as many are likely to follow.
void FileChecker::Review(Folder& folder, long long checks, long long entries_per_check) {
  struct stat st {};
  if (::fstat(folder.fd, &st) != 0 || st.st_size / 16 > entries_per_check * checks) return;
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
  folder.files.Seal();
  folder.listed = true;
}

std::vector<char> FileChecker::ExistAll(const std::vector<std::string_view>& paths) {
  const std::size_t count = paths.size();
  // Where each path's file is to be looked for: null for a path checked from its start.
  std::vector<Folder*> where(count, nullptr);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t name = 0;
    Folder* folder = FolderOf(paths[i], name);
    if (folder == nullptr || folder->fd < 0) continue;
    where[i] = folder;
    ++folder->checks;
    if (!folder->listed) ++folder->expected;
  }
  for (const auto& [place, folder] : folders_) {
    if (folder->expected == 0) continue;
    Review(*folder, folder->expected, 12);
    folder->expected = 0;
  }
  // The names in folders read whole are looked up in turn, their memory fetched ahead of time.
  std::vector<std::uint64_t> hashes(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    if (where[i] != nullptr && where[i]->listed) {
      hashes[i] = NameSet::Hash(paths[i].substr(paths[i].rfind('/') + 1));
    }
  }
  const auto listed = [&where](std::size_t i) { return where[i] != nullptr && where[i]->listed; };
  std::vector<char> found(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 2 * kAhead < count && listed(i + 2 * kAhead)) {
      where[i + 2 * kAhead]->files.FetchSlot(hashes[i + 2 * kAhead]);
    }
    if (i + kAhead < count && listed(i + kAhead)) {
      where[i + kAhead]->files.FetchName(hashes[i + kAhead]);
    }
    const Folder* folder = where[i];
    if (folder == nullptr) {
      found[i] = FileExists(std::string(paths[i]));
      continue;
    }
    const std::string_view name = paths[i].substr(paths[i].rfind('/') + 1);
    found[i] = (folder->listed && folder->files.Contains(name, hashes[i])) ||
               folder->LookAt(std::string(name).c_str());
  }
  return found;
}

bool FileChecker::Exists(const std::string& path) {
  std::size_t name = 0;
  Folder* folder = FolderOf(path, name);
  if (folder == nullptr || folder->fd < 0) return FileExists(path);
  if (!folder->listed && ++folder->checks >= folder->next_review) {
    folder->next_review *= 2;
    Review(*folder, folder->checks, 32);
  }
  // Listed as a plain file: it is one. Anything else is looked at itself, so that a file made
  // since, a link to a file or a name the file system matches in another way is still found.
  const std::string_view file = std::string_view(path).substr(name);
  if (folder->listed && folder->files.Contains(file, NameSet::Hash(file))) return true;
  return folder->LookAt(path.c_str() + name);
}

}  // namespace storage
