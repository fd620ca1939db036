#pragma once

// Replacing a file whole: the new data goes to a file that has no name until it is complete and
// on disk, which then takes the old file's place in one step. Shared by the file copy and the
// settings file. Private to storage/.
#include <sys/types.h>

#include <optional>
#include <string>

#include "storage/posix_io.h"

namespace storage::posix {

class Replacement {
 public:
  // Starts the file that will replace `target`, in the target's folder. `create_mode` is for a
  // file made new (the umask applies); `keep_mode`, when given, is the mode it has instead, whole
  // (the permissions of the file it replaces). Nothing on failure, with errno set.
  static std::optional<Replacement> Begin(const std::string& target, mode_t create_mode,
                                          std::optional<mode_t> keep_mode);

  Replacement(Replacement&& other) noexcept;
  Replacement& operator=(Replacement&&) = delete;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  // Without Commit(), or after a failed one, nothing of the new file remains.
  ~Replacement();

  int fd() const { return fd_.get(); }

  // Flushes the data to disk and puts the file in the target's place. On failure (errno set) the
  // target is as it was. Afterwards fd() still reads the new file until TakeFd().
  bool Commit();
  // Commit() in steps, for a batch of files: Flush() sets the mode and flushes the data, Place()
  // then puts the file in the target's place without flushing the folder, which the caller
  // flushes before it reports the file as saved.
  bool Flush();
  bool Place();
  // The first half of Place(): the complete file gets a temporary name in the target's folder,
  // TemporaryPath(), held locked so that a cleanup by another copy leaves it.
  bool Name();
  const std::string& TemporaryPath() const { return named_; }
  // The named file took its target's place by other means, or stays for a later step to put
  // there: it is no longer removed when this goes.
  void Forget() { named_.clear(); }
  Fd TakeFd() { return std::move(fd_); }

 private:
  Replacement(std::string target, Fd fd, std::string temp_name, std::optional<mode_t> keep_mode);

  std::string target_;
  Fd fd_;
  std::string named_;  // the temporary name the file has now; empty while it has none
  std::optional<mode_t> keep_mode_;
};

// Removes from `folder` ("" for the current one) the temporary files that copies of this program
// left there when they were killed, which nothing is writing any more. Looks at each folder once
// in a run: only a program that was killed leaves such files.
void RemoveLeftovers(const std::string& folder);

// `path` with every symbolic link along its last part followed: the file that writing through
// `path` reaches, which need not exist yet. `path` itself when it is no link or cannot be read.
std::string FollowLinks(const std::string& path);

// Flushes the folder's entries (a rename in it) to disk; errors are of no use to the caller.
void SyncFolder(const std::string& folder);

}  // namespace storage::posix
