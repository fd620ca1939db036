#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "storage/files.h"
#include "storage/files_backend.h"
#include "storage/posix_io.h"
#include "storage/replace_unix.h"

namespace storage {

const char kPathSeparator = '/';
const bool kNamesIgnoreCase = false;

namespace {

using posix::Fd;
using posix::WriteAll;

std::string NamePart(const std::string& path) { return path.substr(FolderPart(path).size()); }

// Copies everything from the current offset of `in` to `out` with a buffer. A buffer that
// fits in the processor's cache copies several times faster than a larger one.
bool CopyByBuffer(int in, int out) {
  constexpr std::size_t kBufferSize = std::size_t{256} << 10;
  const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  for (;;) {
    const ssize_t got = ::read(in, buffer.get(), kBufferSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    if (!WriteAll(out, std::string_view(buffer.get(), static_cast<std::size_t>(got)))) return false;
  }
}

// Copies all of `in` (a regular file of `size` bytes, both descriptors at offset 0) to `out`,
// inside the kernel where the file systems allow it.
bool CopyData(int in, int out, off_t size) {
  constexpr std::size_t kChunk = std::size_t{1} << 30;
  off_t copied = 0;
  for (;;) {
    const ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
    if (moved > 0) {
      copied += moved;
      continue;
    }
    if (moved == 0) {
      // Some file systems report end of file at once for files they cannot copy this way.
      if (copied == 0 && size > 0) break;
      return true;
    }
    if (errno == EINTR) continue;
    const bool unsupported =
        errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL;
    if (!unsupported || copied != 0) return false;
    break;
  }
  return CopyByBuffer(in, out);
}

// True when another open file holds a lock on the file that a writer would have to respect: an
// exclusive flock, or any fcntl record lock that conflicts with a write lock.
bool LockedByOthers(const std::string& path) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return false;
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return true;
  } else {
    ::flock(fd.get(), LOCK_UN);
  }
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  // An open-file-description probe also sees the record locks this process holds elsewhere.
  if (::fcntl(fd.get(), F_OFD_GETLK, &probe) != 0) {
    probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_GETLK, &probe) != 0) return false;
  }
  return probe.l_type != F_UNLCK;
}

}  // namespace

std::string FolderPart(std::string_view path) {
  const std::size_t last = path.rfind(kPathSeparator);
  if (last == std::string_view::npos) return {};
  return std::string(path.substr(0, last + 1));
}

std::string ProgramExePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CopyFile(const std::string& source, const std::string& target) {
  // Not blocking: opening a pipe would wait for a writer for ever. Only a regular file goes on.
  const Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!in.valid()) return false;
  struct stat from {};
  if (::fstat(in.get(), &from) != 0 || !S_ISREG(from.st_mode)) return false;

  std::optional<mode_t> keep_mode;
  struct stat to {};
  if (::lstat(target.c_str(), &to) == 0) {
    if (S_ISLNK(to.st_mode)) {
      // The link itself is replaced; only refuse one that leads to a folder.
      struct stat linked {};
      if (::stat(target.c_str(), &linked) == 0 && S_ISDIR(linked.st_mode)) return false;
    } else {
      if (!S_ISREG(to.st_mode)) return false;
      if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) return true;  // the same file
      if ((to.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
      if (LockedByOthers(target)) return false;
      keep_mode = to.st_mode & 07777;
    }
  } else if (errno != ENOENT) {
    return false;
  }

  posix::RemoveLeftovers(FolderPart(target), NamePart(target));
  std::optional<posix::Replacement> out = posix::Replacement::Begin(target, 0666, keep_mode);
  if (!out) return false;
  ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return CopyData(in.get(), out->fd(), from.st_size) && out->Commit();
}

bool LinkNewName(const std::string& existing, const std::string& link) {
  return ::link(existing.c_str(), link.c_str()) == 0;
}

bool DeleteFile(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool CreateFolder(const std::string& path) {
  return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
}

bool RemoveFolder(const std::string& path) { return !path.empty() && ::rmdir(path.c_str()) == 0; }

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                                &::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

}  // namespace storage
