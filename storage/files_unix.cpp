#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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
#include "storage/replace_unix.h"
#include "storage/steps.h"

namespace storage {

const char kPathSeparator = '/';

namespace {

using posix::Fd;
using posix::WriteAll;

// Copies everything from the current offset of `in` to `out` with a buffer. A buffer that
// fits in the processor's cache copies several times faster than a larger one. On failure
// `failed` says which file it was (errno why).
bool CopyByBuffer(int in, int out, std::uint64_t copied, std::uint64_t size,
                  const CopyProgress& progress, FailedFile& failed) {
  constexpr std::size_t kBufferSize = std::size_t{256} << 10;
  const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  for (;;) {
    const ssize_t got = ::read(in, buffer.get(), kBufferSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      failed = FailedFile::kSource;
      return false;
    }
    if (got == 0) return true;
    if (!WriteAll(out, std::string_view(buffer.get(), static_cast<std::size_t>(got)))) {
      failed = FailedFile::kTarget;
      return false;
    }
    copied += static_cast<std::uint64_t>(got);
    if (progress) progress(copied, size);
  }
}

// Copies all of `in` (a regular file of `size` bytes, both descriptors at offset 0) to `out`,
// inside the kernel where the file systems allow it. On failure `failed` says which file it was
// (errno why); the kernel's own copy does not tell, and is taken for the target's.
bool CopyData(int in, int out, off_t size, const CopyProgress& progress, FailedFile& failed) {
  const auto total = static_cast<std::uint64_t>(size);
  // A small file (a save's are a few kilobytes) is written out whole: sharing its few blocks costs
  // xfs more than writing them, in the reference counts it then keeps for them until both copies
  // have changed or gone (a tenth of a backup of changed characters there).
  constexpr off_t kSmallestShared = off_t{64} << 10;
  if (size < kSmallestShared) {
    if (progress) progress(0, total);
    return CopyByBuffer(in, out, 0, total, progress, failed);
  }
  // Where the file system can share the data (btrfs, xfs with reflinks), the new file shares it
  // all in one step, which takes milliseconds whatever the size.
  if (::ioctl(out, FICLONE, in) == 0) {
    // Someone watching hears the start and the end, as of every copy.
    if (progress) {
      progress(0, total);
      progress(total, total);
    }
    return true;
  }
  // Otherwise someone watching gets to see the copy move on: in steps of 8 MiB at first,
  // growing to 64 MiB (a fraction of a second on a disk). With nobody watching the kernel takes
  // it in one go.
  constexpr std::size_t kFirstStep = std::size_t{8} << 20;
  constexpr std::size_t kLargestStep = std::size_t{64} << 20;
  std::size_t chunk = progress ? kFirstStep : std::size_t{1} << 30;
  off_t copied = 0;
  if (progress) progress(0, total);
  for (;;) {
    const ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
    if (moved > 0) {
      copied += moved;
      if (progress) {
        progress(static_cast<std::uint64_t>(copied), total);
        chunk = std::min(chunk * 2, kLargestStep);
      }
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
    if (!unsupported || copied != 0) {
      failed = FailedFile::kTarget;
      return false;
    }
    break;
  }
  return CopyByBuffer(in, out, 0, total, progress, failed);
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

FileError KindOf(int code) {
  switch (code) {
    case 0:
      return FileError::kOther;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileError::kAccessDenied;
    case ETXTBSY:
    case EBUSY:
    case EWOULDBLOCK:
      return FileError::kInUse;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileError::kDiskFull;
    case ENOENT:
    case ENOTDIR:
      return FileError::kNotFound;
    case EISDIR:
      return FileError::kNotAFile;
    case ENAMETOOLONG:
      return FileError::kNameTooLong;
    default:
      return FileError::kOther;
  }
}

// The failure that errno, as it is now, stands for.
CopyResult Failure(int code = errno) { return {KindOf(code), code}; }
CopyResult Failure(FileError error, int code) { return {error, code}; }
// The same for the source of a copy, which could not be read.
CopyResult SourceFailure(CopyResult why) {
  why.file = FailedFile::kSource;
  return why;
}

enum class Written {
  kFailed,     // nothing changed
  kUnchanged,  // the target is the source itself: the copy is done
  kPending,    // the data is in a file that has yet to take the target's place
};

// The first part of a copy: checks the source and the target and writes the data to the file
// that will replace the target, in `out`. The target is not touched yet; `replaced` is left open
// on it when it is a file, so that its space is given back only when the caller lets go of it.
// `failure` says why, when it fails.
Written WriteCopy(const std::string& source, const std::string& target,
                  const CopyProgress& progress, std::optional<posix::Replacement>& out,
                  Fd& replaced, CopyResult& failure) {
  const auto failed = [&failure](CopyResult why) {
    failure = why;
    return Written::kFailed;
  };
  // Not blocking: opening a pipe would wait for a writer for ever. Only a regular file goes on.
  const Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!in.valid()) return failed(SourceFailure(Failure()));
  struct stat from {};
  if (::fstat(in.get(), &from) != 0) return failed(SourceFailure(Failure()));
  if (!S_ISREG(from.st_mode)) return failed(SourceFailure(Failure(FileError::kNotAFile, 0)));

  std::optional<mode_t> keep_mode;
  struct stat to {};
  if (::lstat(target.c_str(), &to) == 0) {
    if (S_ISLNK(to.st_mode)) {
      // The link itself is replaced; only refuse one that leads to a folder.
      struct stat linked {};
      if (::stat(target.c_str(), &linked) == 0 && S_ISDIR(linked.st_mode)) {
        return failed(Failure(FileError::kNotAFile, 0));
      }
    } else {
      if (!S_ISREG(to.st_mode)) return failed(Failure(FileError::kNotAFile, 0));
      if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) return Written::kUnchanged;
      if ((to.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return failed(Failure(EACCES));
      replaced.Reset(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
      if (replaced.valid() && LockedByOthers(replaced.get())) return failed(Failure(EWOULDBLOCK));
      keep_mode = to.st_mode & 07777;
    }
  } else if (errno != ENOENT) {
    return failed(Failure());
  }

  posix::RemoveLeftovers(FolderPart(target));
  std::optional<posix::Replacement> begun = posix::Replacement::Begin(target, 0666, keep_mode);
  if (!begun) return failed(Failure());
  out.emplace(std::move(*begun));
  ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  FailedFile at = FailedFile::kTarget;
  if (!CopyData(in.get(), out->fd(), from.st_size, progress, at)) {
    CopyResult why = Failure();
    why.file = at;
    out.reset();
    return failed(why);
  }
  return Written::kPending;
}

// Hands the replaced file to `replaced`, or lets it go now.
void LetGo(Fd& file, ReplacedFiles* replaced) {
  if (replaced != nullptr && file.valid()) {
    replaced->Hold(file.Release());
  } else {
    file.Reset();
  }
}

}  // namespace

CopyResult CopyFileTold(const std::string& source, const std::string& target,
                        const CopyProgress& progress, ReplacedFiles* replaced) {
  std::optional<posix::Replacement> out;
  Fd old;
  CopyResult result;
  switch (WriteCopy(source, target, progress, out, old, result)) {
    case Written::kFailed:
      return result;
    case Written::kUnchanged:
      return {};
    case Written::kPending:
      break;
  }
  if (!out->Commit()) return Failure();
  LetGo(old, replaced);
  return {};
}

void ReplacedFiles::Release() {
  for (const int fd : std::exchange(held_, {})) ::close(fd);
}

namespace {

// A copy of a batch whose data is written and has yet to take its target's place.
struct PendingCopy {
  std::size_t job;
  posix::Replacement out;
  Fd replaced;
};

// Where the batch `jobs` may be cut into parts of about `most` jobs: never inside a group, so
// that each part ends after the last job of every group it holds.
std::vector<std::size_t> PartEnds(const std::vector<CopyJob>& jobs, std::size_t most) {
  std::map<std::size_t, std::size_t> last_of_group;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].group != CopyJob::kAlone) last_of_group[jobs[i].group] = i;
  }
  std::vector<std::size_t> ends;
  std::size_t start = 0;
  std::size_t must_reach = 0;  // the last job of the groups begun in this part
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].group != CopyJob::kAlone) {
      must_reach = std::max(must_reach, last_of_group[jobs[i].group]);
    }
    if (i + 1 - start >= most && must_reach <= i) {
      ends.push_back(i + 1);
      start = i + 1;
    }
  }
  if (start < jobs.size()) ends.push_back(jobs.size());
  return ends;
}

}  // namespace

std::vector<CopyResult> CopyFiles(const std::vector<CopyJob>& jobs, const CopyProgress& progress,
                                  ReplacedFiles* replaced, const std::string& note) {
  std::vector<CopyResult> results(jobs.size());
  // Someone watching hears of the whole batch: the bytes of every source together.
  std::vector<std::uint64_t> sizes(jobs.size(), 0);
  std::uint64_t total = 0;
  std::uint64_t before = 0;  // the bytes of the jobs before the one being copied
  if (progress) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      struct stat st {};
      if (!jobs[i].remove && ::stat(jobs[i].source.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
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
  const auto in_step = [&](std::size_t i) {
    return jobs[i].group != CopyJob::kAlone || !note.empty();
  };
  std::size_t first = 0;
  for (const std::size_t end : PartEnds(jobs, open_at_once)) {
    std::vector<PendingCopy> pending;
    std::vector<std::size_t> pending_of(jobs.size(), jobs.size());
    for (std::size_t i = first; i < end; ++i) {
      if (jobs[i].remove) {
        // Removed in its step, after a step cut short there is completed.
        posix::RemoveLeftovers(FolderPart(jobs[i].target));
        continue;
      }
      std::optional<posix::Replacement> out;
      Fd old;
      const Written written =
          WriteCopy(jobs[i].source, jobs[i].target, progress ? job_progress : CopyProgress(), out,
                    old, results[i]);
      if (progress) {
        before += sizes[i];
        progress(std::min(total, before), total);
      }
      if (written != Written::kPending) continue;
      // Writing the data out starts now, so that the flushes below find most of it on disk.
      ::sync_file_range(out->fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
      pending_of[i] = pending.size();
      pending.push_back({i, std::move(*out), std::move(old)});
    }
    for (PendingCopy& copy : pending) {
      if (!copy.out.Flush()) results[copy.job] = Failure();
    }
    // A step names the files it puts in place in its record. They are named only once every one
    // is flushed: naming a file that has none yet changes the file system's list of such files,
    // and with it the next one of them (on ext4 and xfs), whose flush would then wait for the
    // disk once more.
    for (PendingCopy& copy : pending) {
      if (results[copy.job].ok() && in_step(copy.job) && !copy.out.Name()) {
        results[copy.job] = Failure();
      }
    }
    // A group that lost one of its copies changes none of its targets.
    std::set<std::size_t> broken_groups;
    for (std::size_t i = first; i < end; ++i) {
      if (!results[i].ok() && jobs[i].group != CopyJob::kAlone) broken_groups.insert(jobs[i].group);
    }
    for (std::size_t i = first; i < end; ++i) {
      if (results[i].ok() && broken_groups.contains(jobs[i].group)) {
        results[i] = {FileError::kHeldBack, 0};
      }
    }
    // Each folder's changes of groups are one step; a copy alone takes its place by itself.
    std::vector<std::string> folders;
    std::vector<std::string> step_folders;
    std::map<std::string, std::vector<std::size_t>> step_jobs;
    for (std::size_t i = first; i < end; ++i) {
      if (!results[i].ok() || (!jobs[i].remove && pending_of[i] == jobs.size())) continue;
      const std::string folder = FolderPart(jobs[i].target);
      if (in_step(i)) {
        if (!step_jobs.contains(folder)) step_folders.push_back(folder);
        step_jobs[folder].push_back(i);
        continue;
      }
      if (!pending[pending_of[i]].out.Place()) {
        results[i] = Failure();
        continue;
      }
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        folders.push_back(folder);
      }
    }
    FlushFolders(folders);
    for (const std::string& folder : step_folders) {
      const std::vector<std::size_t>& in_folder = step_jobs[folder];
      std::vector<StepChange> changes;
      for (const std::size_t i : in_folder) {
        changes.push_back(
            {jobs[i].target,
             jobs[i].remove ? std::string() : pending[pending_of[i]].out.TemporaryPath(),
             jobs[i].group});
      }
      const StepResult step = MakeStep(folder, changes, note);
      for (std::size_t k = 0; k < in_folder.size(); ++k) {
        const std::size_t i = in_folder[k];
        results[i] = step.results[k];
        // A file in its place, or one the step still needs, is no longer this copy's to remove.
        if (!jobs[i].remove && (results[i].ok() || step.unfinished)) {
          pending[pending_of[i]].out.Forget();
        }
      }
    }
    // Only now are the replaced files let go, or handed over.
    for (PendingCopy& copy : pending)
      LetGo(copy.replaced, results[copy.job].ok() ? replaced : nullptr);
    first = end;
  }
  return results;
}

CopyResult RenameOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? CopyResult{} : Failure();
}

void OwnFile::Close() {
  if (handle_ != kNone) ::close(static_cast<int>(std::exchange(handle_, kNone)));
}

OwnFile OwnFile::Create(const std::string& path, std::string_view data, CopyResult& failure) {
  OwnFile file;
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd.valid()) {
    failure = errno == EEXIST ? Failure(FileError::kOther, EEXIST) : Failure();
    return file;
  }
  // Held while the step runs: a look at the folder by another running copy leaves it.
  while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
  }
  if (!WriteAll(fd.get(), data) || ::fsync(fd.get()) != 0) {
    failure = Failure();
    ::unlink(path.c_str());
    return file;
  }
  file.path_ = path;
  file.handle_ = fd.Release();
  return file;
}

OwnFile OwnFile::OpenUnheld(const std::string& path, std::string& data) {
  OwnFile file;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return file;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return file;
  constexpr off_t kLargest = off_t{16} << 20;  // no record is nearly as large
  if (st.st_size > kLargest) return file;
  data.assign(static_cast<std::size_t>(st.st_size), '\0');
  if (ReadFull(fd.get(), data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
    return file;
  }
  file.path_ = path;
  file.handle_ = fd.Release();
  return file;
}

bool OwnFile::Remove() {
  const bool removed = handle_ != kNone && ::unlink(path_.c_str()) == 0;
  Close();
  return removed;
}

bool LinkNewName(const std::string& existing, const std::string& link) {
  return ::link(existing.c_str(), link.c_str()) == 0;
}

void FlushFolders(const std::vector<std::string>& folders) {
  std::set<std::string> flushed;
  for (const std::string& folder : folders) {
    if (flushed.insert(folder).second) posix::SyncFolder(folder);
  }
}

CopyResult RenameFolderNew(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return Failure();
  // A file system that cannot promise it: the name is looked at first.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return Failure(EEXIST);
  if (errno != ENOENT) return Failure();
  return ::rename(from.c_str(), to.c_str()) == 0 ? CopyResult{} : Failure();
}

bool SameFileSystem(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         S_ISDIR(first.st_mode) && S_ISDIR(second.st_mode) && first.st_dev == second.st_dev;
}

FolderHold::FolderHold(const std::string& folder)
    : handle_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (handle_ >= 0 && ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) != 0) Release();
}

FolderHold::FolderHold(FolderHold&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FolderHold::~FolderHold() { Release(); }

void FolderHold::Release() {
  if (handle_ >= 0) ::close(static_cast<int>(std::exchange(handle_, -1)));
}

void RemoveLeftoverFolder(const std::string& folder) {
  const Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // A running copy that still fills it holds it locked.
  if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
  const std::string inside = folder.back() == '/' ? folder : folder + '/';
  for (const std::string& name : ListFolder(inside)) DeleteFile(inside + name);
  ::rmdir(folder.c_str());
}

std::string GameFolderAdvice() {
  return "Close the game if it is running; otherwise make the game's folder writable for your "
         "user.";
}

std::string SystemErrorText(int code) {
  char buffer[256] = {};
  // The GNU strerror_r, which may return a text of its own rather than fill the buffer.
  const char* text = ::strerror_r(code, buffer, sizeof buffer);
  return text != nullptr ? text : "";
}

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

CopyResult DeleteFileTold(const std::string& path) {
  struct stat st {};
  if (path.empty()) return Failure(ENOENT);
  if (::lstat(path.c_str(), &st) != 0) return Failure();
  if (S_ISDIR(st.st_mode)) return Failure(FileError::kNotAFile, 0);
  return ::unlink(path.c_str()) == 0 ? CopyResult{} : Failure();
}

bool CreateFolder(const std::string& path) { return CreateFolderTold(path).ok(); }

CopyResult CreateFolderTold(const std::string& path) {
  if (path.empty()) return Failure(ENOENT);
  return ::mkdir(path.c_str(), 0777) == 0 ? CopyResult{} : Failure();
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
