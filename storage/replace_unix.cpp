#include "storage/replace_unix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "storage/files.h"
#include "storage/temp_names.h"

namespace storage::posix {

namespace {

std::string FolderToOpen(const std::string& folder) { return folder.empty() ? "." : folder; }

// The mode change a file system cannot make (FAT through FUSE, some network shares) is no
// reason to fail a copy: the file's data is what matters.
bool ChangeMode(int fd, mode_t mode) {
  if (::fchmod(fd, mode) == 0) return true;
  return errno == ENOSYS || errno == EPERM || errno == EOPNOTSUPP;
}

bool LockExclusive(int fd, bool wait) {
  while (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

std::string FollowLinks(const std::string& path) {
  std::string current = path;
  constexpr int kMostLinks = 40;  // as the kernel allows
  for (int hop = 0; hop < kMostLinks; ++hop) {
    std::string linked(4096, '\0');
    const ssize_t length = ::readlink(current.c_str(), linked.data(), linked.size());
    if (length < 0 || static_cast<std::size_t>(length) >= linked.size()) return current;
    linked.resize(static_cast<std::size_t>(length));
    current = linked.front() == '/' ? linked : FolderPart(current) + linked;
  }
  return current;
}

void SyncFolder(const std::string& folder) {
  const Fd fd(::open(FolderToOpen(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

std::optional<Replacement> Replacement::Begin(const std::string& target, mode_t create_mode,
                                              std::optional<mode_t> keep_mode) {
  const std::string folder = FolderToOpen(FolderPart(target));
  // The new file is made with the mode it keeps, where the umask leaves that whole: changing the
  // mode of a written file later costs about as much as writing a small one.
  const mode_t mode = keep_mode.value_or(create_mode);
  const auto made_as_kept = [&keep_mode](int fd) {
    struct stat st {};
    if (keep_mode && ::fstat(fd, &st) == 0 && (st.st_mode & 07777) == *keep_mode) keep_mode.reset();
  };
  Fd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (fd.valid()) {
    made_as_kept(fd.get());
    return Replacement(target, std::move(fd), {}, keep_mode);
  }
  // EISDIR or EOPNOTSUPP: the kernel or file system has no unnamed files. A named one it is,
  // locked while it is written so that no other copy takes it for a leftover.
  if (errno != EISDIR && errno != EOPNOTSUPP && errno != EINVAL) return std::nullopt;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryNameFor(target);
    fd.Reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (fd.valid()) {
      LockExclusive(fd.get(), true);
      made_as_kept(fd.get());
      return Replacement(target, std::move(fd), std::move(name), keep_mode);
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

Replacement::Replacement(std::string target, Fd fd, std::string temp_name,
                         std::optional<mode_t> keep_mode)
    : target_(std::move(target)),
      fd_(std::move(fd)),
      named_(std::move(temp_name)),
      keep_mode_(keep_mode) {}

Replacement::Replacement(Replacement&& other) noexcept
    : target_(std::move(other.target_)),
      fd_(std::move(other.fd_)),
      named_(std::exchange(other.named_, {})),
      keep_mode_(other.keep_mode_) {}

Replacement::~Replacement() {
  if (!named_.empty()) ::unlink(named_.c_str());
}

bool Replacement::Commit() {
  if (!Flush() || !Place()) return false;
  SyncFolder(FolderPart(target_));
  return true;
}

bool Replacement::Flush() {
  if (keep_mode_ && !ChangeMode(fd_.get(), *keep_mode_)) return false;
  keep_mode_.reset();
  return ::fsync(fd_.get()) == 0;
}

bool Replacement::Name() {
  if (!named_.empty()) return true;
  // A new name cannot replace anything: the file gets a temporary one first.
  LockExclusive(fd_.get(), true);
  const std::string proc_path = "/proc/self/fd/" + std::to_string(fd_.get());
  for (int attempt = 0; attempt < 100 && named_.empty(); ++attempt) {
    std::string name = TemporaryNameFor(target_);
    if (::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        ::linkat(fd_.get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
      named_ = std::move(name);
    } else if (errno != EEXIST) {
      return false;
    }
  }
  return !named_.empty();
}

bool Replacement::Place() {
  // Named first, then it takes the target's place.
  if (!Name()) return false;
  if (::rename(named_.c_str(), target_.c_str()) != 0) return false;
  named_.clear();
  ::flock(fd_.get(), LOCK_UN);
  return true;
}

void RemoveLeftovers(const std::string& folder) {
  if (!FirstLookForLeftovers(folder)) return;
  // A step cut short needs the ready files it names: it is completed first.
  CompleteSteps(folder);
  for (const std::string& name : ListFolder(folder)) {
    if (!IsTemporaryName(name)) continue;
    const std::string path = folder + name;
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A copy that is still writing holds its file locked.
    if (!LockExclusive(fd.get(), false)) continue;
    ::unlink(path.c_str());
  }
}

}  // namespace storage::posix
