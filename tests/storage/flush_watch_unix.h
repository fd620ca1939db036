#pragma once

// What reaches the disk and when: this test program's own fsync, syncfs and rename stand in front
// of the system's, so that a test sees the flushes and renames that a copy makes, in their order,
// and can have a flush fail as it does after a write that did not reach the disk.
#include <sys/types.h>

#include <string>
#include <vector>

#include "storage/held_files_unix.h"

namespace storage_test {

struct DiskEvent {
  enum Kind {
    kFileFlush,        // fsync of one file or folder
    kFileSystemFlush,  // syncfs of a whole file system
    kRename,
  };
  Kind kind;
  dev_t device = 0;
  ino_t inode = 0;     // the file flushed, or the file that a rename moved
  std::string target;  // where a rename put it
};

// While one lives, every flush and rename is recorded. A flush of a whole file system fails (EIO)
// when `file_system_flush_fails`, as after a write somewhere on it that failed; and the flush of
// a file whose data begins with `failing_data` (when that is not empty) fails, as after a write of
// that file that failed.
class FlushWatch {
 public:
  explicit FlushWatch(bool file_system_flush_fails = false, std::string failing_data = {});
  ~FlushWatch();
  FlushWatch(const FlushWatch&) = delete;
  FlushWatch& operator=(const FlushWatch&) = delete;

  std::vector<DiskEvent> Events() const;

  // Kills this process (SIGKILL, as a crash or a kill -9 would) at the `n`-th rename from now
  // on, before that rename is made; 0 for none.
  void KillAtRename(int n);
  // The same at the `n`-th rename or removal of a file (unlink) from now on.
  void KillAtChange(int n);

  // True when the file `path` is now was on disk before a rename put it there, and the folder
  // that holds it was flushed after that rename: by a flush of each, or of their file system.
  // `why` says what is missing otherwise.
  bool OnDiskWhereItIs(const std::string& path, std::string& why) const;
};

// True when the file or folder `path` was flushed while the watch lived: by a flush of it, or of
// its file system.
bool FlushedWhileWatched(const FlushWatch& watch, const std::string& path);

}  // namespace storage_test
