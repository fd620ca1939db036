#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "storage/files.h"
#include "storage/files_backend.h"
#include "storage/posix_io.h"
#include "storage/replace_unix.h"

namespace storage {

const char kPathSeparator = '/';

namespace {

using posix::Fd;
using posix::WriteAll;

std::string NamePart(const std::string& path) { return path.substr(FolderPart(path).size()); }

// Copies everything from the current offset of `in` to `out` with a buffer. A buffer that
// fits in the processor's cache copies several times faster than a larger one.
bool CopyByBuffer(int in, int out, std::uint64_t copied, std::uint64_t size,
                  const CopyProgress& progress) {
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
    copied += static_cast<std::uint64_t>(got);
    if (progress) progress(copied, size);
  }
}

// Copies all of `in` (a regular file of `size` bytes, both descriptors at offset 0) to `out`,
// inside the kernel where the file systems allow it.
bool CopyData(int in, int out, off_t size, const CopyProgress& progress) {
  // Someone watching gets to see the copy move on; otherwise the kernel takes it in one go.
  const std::size_t chunk = progress ? std::size_t{8} << 20 : std::size_t{1} << 30;
  const auto total = static_cast<std::uint64_t>(size);
  off_t copied = 0;
  if (progress) progress(0, total);
  for (;;) {
    const ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
    if (moved > 0) {
      copied += moved;
      if (progress) progress(static_cast<std::uint64_t>(copied), total);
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
  return CopyByBuffer(in, out, 0, total, progress);
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 on failure.
ssize_t ReadFull(int fd, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, buffer + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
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

bool CopyFile(const std::string& source, const std::string& target, const CopyProgress& progress) {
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
  return CopyData(in.get(), out->fd(), from.st_size, progress) && out->Commit();
}

bool LinkNewName(const std::string& existing, const std::string& link) {
  return ::link(existing.c_str(), link.c_str()) == 0;
}

void FlushFolder(const std::string& folder) { posix::SyncFolder(folder); }

bool FilesEqual(const std::string& a, const std::string& b) {
  const Fd first(::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  const Fd second(::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st_first {};
  struct stat st_second {};
  if (!first.valid() || !second.valid() || ::fstat(first.get(), &st_first) != 0 ||
      ::fstat(second.get(), &st_second) != 0 || !S_ISREG(st_first.st_mode) ||
      !S_ISREG(st_second.st_mode) || st_first.st_size != st_second.st_size) {
    return false;
  }
  if (st_first.st_dev == st_second.st_dev && st_first.st_ino == st_second.st_ino) return true;
  constexpr std::size_t kBufferSize = std::size_t{64} << 10;
  const std::unique_ptr<char[]> one(new char[kBufferSize]);
  const std::unique_ptr<char[]> other(new char[kBufferSize]);
  for (;;) {
    const ssize_t got = ReadFull(first.get(), one.get(), kBufferSize);
    if (got < 0 || ReadFull(second.get(), other.get(), kBufferSize) != got) return false;
    if (got == 0) return true;
    if (std::memcmp(one.get(), other.get(), static_cast<std::size_t>(got)) != 0) return false;
  }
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
