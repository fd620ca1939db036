/*
 * Puts the test program's own fsync, syncfs, rename, renameat2 and unlink in front of the
 * system's, which they then call through dlsym. A FlushWatch switches them on by filling in one
 * State for the whole process, guarded by its mutex. Flushes and successful renames are appended
 * to its events, a chosen flush fails with EIO, and a countdown can kill the process before a
 * rename or removal. Whether something is durable is worked out afterwards, from device and inode
 * numbers and from the order of the events.
 */
#include "storage/flush_watch_unix.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string_view>

namespace storage_test {

namespace {

// One for the process, so one watch at a time: making a watch clears the events, and destroying it
// stops the recording. The fields are read and written with `mutex` held.
struct State {
  std::mutex mutex;
  bool watching = false;
  bool file_system_flush_fails = false;
  std::string failing_data;
  std::vector<DiskEvent> events;
  int kill_at_rename = 0;       // counts down to the rename that is not made
  bool removals_count = false;  // and the removals of files too
};

// Made at the first call and never deleted, so a wrapped call made during static setup or at exit
// still finds a live mutex.
State& TheState() {
  static State* const state = new State;
  return *state;
}

// RTLD_NEXT searches the objects after this one, so the wrapper gets the system's function and not
// itself. F is a function type such as int(int).
template <class F>
F* Next(const char* name) {
  return reinterpret_cast<F*>(::dlsym(RTLD_NEXT, name));
}

// True when the file open as `fd` begins with `data`; read through /proc, which also opens a file
// that was opened for writing only, or has no name.
bool BeginsWith(int fd, const std::string& data) {
  // A fresh open has its own offset and access mode, so the caller's descriptor is left as it was.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::string start(data.size(), '\0');
  const ssize_t got = ::pread(in, start.data(), start.size(), 0);
  ::close(in);
  // A file shorter than `data` gives a short read and so no match. Empty `data` would match any
  // file that can be read, so fsync checks for that first.
  return got == static_cast<ssize_t>(data.size()) && start == data;
}

// Takes the mutex itself, and std::mutex is not recursive: call it without holding the lock.
void Record(DiskEvent event) {
  State& state = TheState();
  const std::lock_guard<std::mutex> lock(state.mutex);
  if (state.watching) state.events.push_back(std::move(event));
}

}  // namespace

FlushWatch::FlushWatch(bool file_system_flush_fails, std::string failing_data) {
  State& state = TheState();
  const std::lock_guard<std::mutex> lock(state.mutex);
  state.watching = true;
  state.file_system_flush_fails = file_system_flush_fails;
  state.failing_data = std::move(failing_data);
  state.events.clear();
}

FlushWatch::~FlushWatch() {
  State& state = TheState();
  const std::lock_guard<std::mutex> lock(state.mutex);
  state.watching = false;
  // The constructor does not reset the countdown, so one that was never reached must end here.
  state.kill_at_rename = 0;
  state.removals_count = false;
  state.file_system_flush_fails = false;
  state.failing_data.clear();
}

void FlushWatch::KillAtRename(int n) {
  State& state = TheState();
  const std::lock_guard<std::mutex> lock(state.mutex);
  // Both kinds of kill share this countdown, so the later call replaces the earlier one.
  state.kill_at_rename = n;
  state.removals_count = false;
}

void FlushWatch::KillAtChange(int n) {
  State& state = TheState();
  const std::lock_guard<std::mutex> lock(state.mutex);
  state.kill_at_rename = n;
  state.removals_count = true;
}

// Before a rename, or a removal: the end of the process when this is the change it was to be
// killed at.
void BeforeChange(bool removal) {
  State& state = TheState();
  bool kill = false;
  {
    const std::lock_guard<std::mutex> lock(state.mutex);
    // The decrement comes last, so only changes that count use up the number. With 2, the first
    // rename leaves 1 and the second reaches 0 and kills; at 0 nothing counts any more. A rename
    // that would fail counts too, as this runs before it.
    kill = state.watching && (!removal || state.removals_count) && state.kill_at_rename > 0 &&
           --state.kill_at_rename == 0;
  }
  if (kill) ::kill(::getpid(), SIGKILL);
}

void BeforeRename() { BeforeChange(false); }

std::vector<DiskEvent> FlushWatch::Events() const {
  State& state = TheState();
  const std::lock_guard<std::mutex> lock(state.mutex);
  return state.events;
}

bool FlushWatch::OnDiskWhereItIs(const std::string& path, std::string& why) const {
  struct stat file {};
  struct stat folder {};
  // "/a/b" gives "/a/". A path without a slash gives an empty folder, for which stat fails.
  const std::string folder_path = path.substr(0, path.rfind('/') + 1);
  if (::lstat(path.c_str(), &file) != 0 || ::stat(folder_path.c_str(), &folder) != 0) {
    why = "it is not there";
    return false;
  }
  const std::vector<DiskEvent> events = Events();
  const auto flushes = [&](const DiskEvent& e, const struct stat& what) {
    return (e.kind == DiskEvent::kFileFlush && e.device == what.st_dev && e.inode == what.st_ino) ||
           (e.kind == DiskEvent::kFileSystemFlush && e.device == what.st_dev);
  };
  std::size_t placed = events.size();
  for (std::size_t i = 0; i < events.size(); ++i) {
    // The last match wins. `path` must be spelled just as the rename was given it, and the inode
    // rules out another file that once took the same name.
    if (events[i].kind == DiskEvent::kRename && events[i].target == path &&
        events[i].inode == file.st_ino) {
      placed = i;
    }
  }
  if (placed == events.size()) {
    why = "no rename put it there";
    return false;
  }
  bool before = false;
  for (std::size_t i = 0; i < placed; ++i) before = before || flushes(events[i], file);
  bool after = false;
  for (std::size_t i = placed + 1; i < events.size(); ++i)
    after = after || flushes(events[i], folder);
  // Filled in even when both hold, so it means something only beside a false result.
  why = !before ? "it was not flushed before it took its place"
                : "its folder was not flushed after it took its place";
  return before && after;
}

bool FlushedWhileWatched(const FlushWatch& watch, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  const std::vector<DiskEvent> events = watch.Events();
  return std::any_of(events.begin(), events.end(), [&](const DiskEvent& e) {
    return (e.kind == DiskEvent::kFileFlush && e.device == st.st_dev && e.inode == st.st_ino) ||
           (e.kind == DiskEvent::kFileSystemFlush && e.device == st.st_dev);
  });
}

}  // namespace storage_test

using storage_test::DiskEvent;
using storage_test::TheState;

extern "C" int fsync(int fd) {
  static auto* const next = storage_test::Next<int(int)>("fsync");
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    // Recorded before the outcome is known, so a flush that is made to fail is among the events
    // too.
    storage_test::Record({DiskEvent::kFileFlush, st.st_dev, st.st_ino, {}});
    std::string failing;
    {
      storage_test::State& state = TheState();
      const std::lock_guard<std::mutex> lock(state.mutex);
      if (state.watching) failing = state.failing_data;
    }
    if (!failing.empty() && S_ISREG(st.st_mode) && storage_test::BeginsWith(fd, failing)) {
      errno = EIO;
      return -1;
    }
  }
  return next(fd);
}

extern "C" int syncfs(int fd) {
  static auto* const next = storage_test::Next<int(int)>("syncfs");
  struct stat st {};
  // Inode 0 stands for no single file: such an event is matched by its device alone.
  if (::fstat(fd, &st) == 0) storage_test::Record({DiskEvent::kFileSystemFlush, st.st_dev, 0, {}});
  bool fails = false;
  {
    storage_test::State& state = TheState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    fails = state.watching && state.file_system_flush_fails;
  }
  if (fails) {
    errno = EIO;
    return -1;
  }
  return next(fd);
}

extern "C" int rename(const char* from, const char* to) {
  static auto* const next = storage_test::Next<int(const char*, const char*)>("rename");
  storage_test::BeforeRename();
  struct stat st {};
  // Looked up before the rename, while `from` still names the file; lstat, because rename moves a
  // link itself and not its target.
  const bool known = ::lstat(from, &st) == 0;
  const int result = next(from, to);
  if (result == 0 && known) {
    storage_test::Record({DiskEvent::kRename, st.st_dev, st.st_ino, to});
  }
  return result;
}

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to,
                         unsigned int flags) {
  static auto* const next =
      storage_test::Next<int(int, const char*, int, const char*, unsigned int)>("renameat2");
  storage_test::BeforeRename();
  struct stat st {};
  const bool known = ::fstatat(from_folder, from, &st, AT_SYMLINK_NOFOLLOW) == 0;
  const int result = next(from_folder, from, to_folder, to, flags);
  if (result == 0 && known) {
    // `to` is recorded as given, not joined to `to_folder`, so OnDiskWhereItIs finds it only under
    // that same text.
    storage_test::Record({DiskEvent::kRename, st.st_dev, st.st_ino, to});
  }
  return result;
}

extern "C" int unlink(const char* path) {
  static auto* const next = storage_test::Next<int(const char*)>("unlink");
  // Counts only after KillAtChange; removals are not recorded as events.
  storage_test::BeforeChange(true);
  return next(path);
}
