#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "storage/files.h"
#include "storage/files_backend.h"
#include "storage/posix_io.h"
#include "storage/release_unix.h"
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

// True when another open file holds a lock on the file open as `fd` that a writer would have to
// respect: an exclusive flock, or any fcntl record lock that conflicts with a write lock.
bool LockedByOthers(int fd) {
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return true;
  } else {
    ::flock(fd, LOCK_UN);
  }
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  // An open-file-description probe also sees the record locks this process holds elsewhere.
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) {
    probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &probe) != 0) return false;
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

namespace {

enum class Written {
  kFailed,     // nothing changed
  kUnchanged,  // the target is the source itself: the copy is done
  kPending,    // the data is in a file that has yet to take the target's place
};

// The first part of a copy: checks the source and the target and writes the data to the file
// that will replace the target, in `out`. The target is not touched yet; `replaced` is left open
// on it when it is a file, so that the space it takes is given back when the caller closes that,
// once the copy is on disk: freeing it can take the file system longer than the copy (a
// synchronous discard of each of its blocks, on some disks).
Written WriteCopy(const std::string& source, const std::string& target,
                  const CopyProgress& progress, std::optional<posix::Replacement>& out,
                  Fd& replaced) {
  // Not blocking: opening a pipe would wait for a writer for ever. Only a regular file goes on.
  const Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!in.valid()) return Written::kFailed;
  struct stat from {};
  if (::fstat(in.get(), &from) != 0 || !S_ISREG(from.st_mode)) return Written::kFailed;

  std::optional<mode_t> keep_mode;
  struct stat to {};
  if (::lstat(target.c_str(), &to) == 0) {
    if (S_ISLNK(to.st_mode)) {
      // The link itself is replaced; only refuse one that leads to a folder.
      struct stat linked {};
      if (::stat(target.c_str(), &linked) == 0 && S_ISDIR(linked.st_mode)) return Written::kFailed;
    } else {
      if (!S_ISREG(to.st_mode)) return Written::kFailed;
      if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) return Written::kUnchanged;
      if ((to.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Written::kFailed;
      replaced.Reset(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
      if (replaced.valid() && LockedByOthers(replaced.get())) return Written::kFailed;
      keep_mode = to.st_mode & 07777;
    }
  } else if (errno != ENOENT) {
    return Written::kFailed;
  }

  posix::RemoveLeftovers(FolderPart(target), NamePart(target));
  std::optional<posix::Replacement> begun = posix::Replacement::Begin(target, 0666, keep_mode);
  if (!begun) return Written::kFailed;
  out.emplace(std::move(*begun));
  ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  if (!CopyData(in.get(), out->fd(), from.st_size, progress)) {
    out.reset();
    return Written::kFailed;
  }
  return Written::kPending;
}

}  // namespace

bool CopyFile(const std::string& source, const std::string& target, const CopyProgress& progress) {
  std::optional<posix::Replacement> out;
  Fd replaced;
  switch (WriteCopy(source, target, progress, out, replaced)) {
    case Written::kFailed:
      return false;
    case Written::kUnchanged:
      return true;
    case Written::kPending:
      break;
  }
  return out->Commit();
}

namespace {

// From this many files or folders on one file system on, one flush of all of it (where that
// flush tells of a failed write) costs less than flushing each.
constexpr std::size_t kFlushedTogether = 8;

// A folder whose entries are to be put on disk.
struct OpenFolder {
  Fd fd;
  dev_t device;
};

std::vector<OpenFolder> OpenFolders(const std::vector<std::string>& paths) {
  std::vector<OpenFolder> folders;
  for (const std::string& path : paths) {
    Fd fd(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (fd.valid() && ::fstat(fd.get(), &st) == 0) folders.push_back({std::move(fd), st.st_dev});
  }
  return folders;
}

// Puts the entries of `folders` on disk: on a file system where many are, with one flush of it.
void FlushFolders(const std::vector<OpenFolder>& folders) {
  std::map<dev_t, std::size_t> on_device;
  for (const OpenFolder& folder : folders) ++on_device[folder.device];
  // The file systems flushed whole, and for each whether that worked.
  std::map<dev_t, bool> flushed;
  for (const OpenFolder& folder : folders) {
    if (on_device[folder.device] >= kFlushedTogether && !flushed.contains(folder.device) &&
        posix::FlushesWholeFileSystem(folder.fd.get())) {
      flushed[folder.device] = posix::FlushFileSystem(folder.fd.get());
    }
  }
  for (const OpenFolder& folder : folders) {
    const auto whole = flushed.find(folder.device);
    if (whole == flushed.end() || !whole->second) ::fsync(folder.fd.get());
  }
}

// A copy of a batch whose data is written and has yet to take its target's place.
struct PendingCopy {
  std::size_t job;
  posix::Replacement out;
  Fd replaced;
  dev_t device = 0;
  bool whole_file_system = false;  // flushed with everything of its file system at once
};

// Puts the data of `pending` on disk. Many files on one file system whose flush of everything
// tells of a failed write (FlushesWholeFileSystem) go with one flush of it, which costs about as
// much as a flush of one of them; when it tells of a failure (of any file there), each file is
// flushed on its own, which tells which of them it hit. Other files are flushed one by one. One
// flag per pending copy: true where it is on disk.
std::vector<bool> FlushPending(std::vector<PendingCopy>& pending,
                               std::vector<OpenFolder>& folders) {
  std::map<dev_t, std::vector<std::size_t>> together;
  for (std::size_t k = 0; k < pending.size(); ++k) {
    if (pending[k].whole_file_system) together[pending[k].device].push_back(k);
  }
  std::erase_if(together, [](const auto& entry) { return entry.second.size() < kFlushedTogether; });
  std::vector<bool> flushed(pending.size(), false);
  std::vector<bool> alone(pending.size(), true);
  for (const auto& [device, members] : together) {
    // The mode is part of what the flush puts on disk.
    for (const std::size_t k : members) {
      flushed[k] = pending[k].out.SetMode();
      alone[k] = false;
    }
    // The first of them was opened before any of them was written: its flush hears of a failed
    // write of each.
    const bool whole = posix::FlushFileSystem(pending[members.front()].out.fd());
    // It also puts the entries of every folder there on disk.
    if (whole) std::erase_if(folders, [&](const OpenFolder& f) { return f.device == device; });
    if (whole) continue;
    for (const std::size_t k : members) flushed[k] = flushed[k] && pending[k].out.Flush();
  }
  for (std::size_t k = 0; k < pending.size(); ++k) {
    if (alone[k]) flushed[k] = pending[k].out.Flush();
  }
  FlushFolders(folders);
  folders.clear();
  return flushed;
}

}  // namespace

std::vector<bool> CopyFiles(const std::vector<CopyJob>& jobs, const CopyProgress& progress,
                            const std::vector<std::string>& first_on_disk) {
  std::vector<OpenFolder> before_placing = OpenFolders(first_on_disk);
  std::vector<bool> done(jobs.size(), false);
  // Someone watching hears of the whole batch: the bytes of every source together.
  std::vector<std::uint64_t> sizes(jobs.size(), 0);
  std::uint64_t total = 0;
  std::uint64_t before = 0;  // the bytes of the jobs before the one being copied
  if (progress) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      struct stat st {};
      if (::stat(jobs[i].source.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        sizes[i] = static_cast<std::uint64_t>(st.st_size);
        total += sizes[i];
      }
    }
  }
  const auto job_progress = [&](std::uint64_t copied, std::uint64_t /*size*/) {
    progress(std::min(total, before + copied), total);
  };
  // Every pending copy holds two descriptors (its new file and the target it replaces): a batch
  // goes in parts that stay well within the number of files a process may have open.
  std::size_t open_at_once = 256;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    open_at_once = std::clamp<std::size_t>(limit.rlim_cur / 4, 1, open_at_once);
  }
  std::map<dev_t, bool> whole_file_system;  // by device: FlushesWholeFileSystem
  for (std::size_t first = 0; first < jobs.size(); first += open_at_once) {
    const std::size_t end = std::min(jobs.size(), first + open_at_once);
    std::vector<PendingCopy> pending;
    for (std::size_t i = first; i < end; ++i) {
      std::optional<posix::Replacement> out;
      Fd replaced;
      const Written written = WriteCopy(jobs[i].source, jobs[i].target,
                                        progress ? job_progress : CopyProgress(), out, replaced);
      if (progress) {
        before += sizes[i];
        progress(std::min(total, before), total);
      }
      if (written == Written::kUnchanged) done[i] = true;
      if (written != Written::kPending) continue;
      PendingCopy copy{i, std::move(*out), std::move(replaced)};
      struct stat st {};
      if (::fstat(copy.out.fd(), &st) == 0) {
        copy.device = st.st_dev;
        auto known = whole_file_system.find(st.st_dev);
        if (known == whole_file_system.end()) {
          const bool whole = posix::FlushesWholeFileSystem(copy.out.fd());
          known = whole_file_system.emplace(st.st_dev, whole).first;
        }
        copy.whole_file_system = known->second;
      }
      // Where each file is flushed on its own, writing its data out starts now, so that the
      // flushes find most of it on disk; one flush of the whole file system writes it all at
      // once, which is quicker than file by file.
      if (!copy.whole_file_system) ::sync_file_range(copy.out.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
      pending.push_back(std::move(copy));
    }
    const std::vector<bool> flushed = FlushPending(pending, before_placing);
    std::set<std::string> folders;
    for (std::size_t k = 0; k < pending.size(); ++k) {
      const std::size_t i = pending[k].job;
      if (!flushed[k] || !pending[k].out.Place()) continue;
      folders.insert(FolderPart(jobs[i].target));
      done[i] = true;
    }
    FlushFolders(OpenFolders({folders.begin(), folders.end()}));
    // Only now are the replaced files let go.
    for (PendingCopy& copy : pending) posix::CloseLater(std::move(copy.replaced));
  }
  // With nothing to copy, nothing came to flush them.
  FlushFolders(before_placing);
  return done;
}

bool LinkNewName(const std::string& existing, const std::string& link) {
  return ::link(existing.c_str(), link.c_str()) == 0;
}

void FlushFolders(const std::vector<std::string>& folders) { FlushFolders(OpenFolders(folders)); }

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
  // The bytes are compared up to the size the files have: no read looks for their end (a file
  // that changes while it is compared can compare either way).
  auto left = static_cast<std::uint64_t>(st_first.st_size);
  constexpr std::uint64_t kBufferSize = std::uint64_t{64} << 10;
  const auto buffer_size = static_cast<std::size_t>(std::min(left, kBufferSize));
  const std::unique_ptr<char[]> one(new char[buffer_size]);
  const std::unique_ptr<char[]> other(new char[buffer_size]);
  while (left > 0) {
    const auto want = static_cast<std::size_t>(std::min(left, kBufferSize));
    const auto full = static_cast<ssize_t>(want);
    if (ReadFull(first.get(), one.get(), want) != full ||
        ReadFull(second.get(), other.get(), want) != full ||
        std::memcmp(one.get(), other.get(), want) != 0) {
      return false;
    }
    left -= want;
  }
  return true;
}

bool DeleteFile(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool DeleteFileLater(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  Fd held(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (::unlink(path.c_str()) != 0) return false;
  posix::CloseLater(std::move(held));
  return true;
}

bool RemoveFolderLater(const std::string& path) {
  if (path.empty()) return false;
  Fd held(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (::rmdir(path.c_str()) != 0) return false;
  posix::CloseLater(std::move(held));
  return true;
}

void WaitForReleasedSpace() { posix::WaitForClosing(); }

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
