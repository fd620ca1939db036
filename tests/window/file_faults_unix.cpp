// File faults on POSIX systems: permissions, advisory locks, the file size limit, named pipes.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/held_files_unix.h"
#include "window/file_faults.h"

// Puts files and the process into states where file operations fail. HeldFile and the size limit
// undo themselves when destroyed, while a mode change stays until the other call, and MakeWritable
// sets 0644 whatever the mode was before.
bool MakeReadOnly(const std::string& path) { return ::chmod(path.c_str(), 0444) == 0; }
bool MakeWritable(const std::string& path) { return ::chmod(path.c_str(), 0644) == 0; }

struct HeldFile::Handle {
  int fd = -1;
  bool locked = false;
};

HeldFile::HeldFile(const std::string& path) : handle_(std::make_unique<Handle>()) {
  handle_->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // LOCK_NB makes a lock held elsewhere show at once as held() false instead of blocking.
  handle_->locked = handle_->fd >= 0 && ::flock(handle_->fd, LOCK_EX | LOCK_NB) == 0;
}

HeldFile::~HeldFile() {
  if (handle_->fd >= 0) ::close(handle_->fd);
}

bool HeldFile::held() const { return handle_->locked; }

namespace {

// The signal that a write past the limit raises is ignored, so the write just fails.
class RlimitFileSize : public FileSizeLimit {
 public:
  explicit RlimitFileSize(long bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_limit_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_limit_;
    // Only the soft limit changes; keeping the hard one lets the destructor raise it again without
    // privileges.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  // The limit goes back first, while SIGXFSZ is still ignored. Both settings are process-wide, so
  // overlapping objects must go in reverse order.
  ~RlimitFileSize() override {
    ::setrlimit(RLIMIT_FSIZE, &old_limit_);
    ::signal(SIGXFSZ, old_handler_);
  }
  RlimitFileSize(const RlimitFileSize&) = delete;
  RlimitFileSize& operator=(const RlimitFileSize&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit old_limit_{};
  sighandler_t old_handler_ = SIG_DFL;
  bool ok_ = false;
};

}  // namespace

std::unique_ptr<FileSizeLimit> LimitFileSize(long bytes) {
  auto limit = std::make_unique<RlimitFileSize>(bytes);
  // Returning here destroys the object, which also restores the signal handler.
  if (!limit->ok()) return nullptr;
  return limit;
}

bool MakePipe(const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

int HeldReplacedFiles(const std::string& folder) {
  return static_cast<int>(storage_test::HeldDeletedFiles(folder).size());
}
