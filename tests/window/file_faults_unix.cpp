// File faults on POSIX systems: permissions, advisory locks, the file size limit, named pipes.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "window/file_faults.h"

bool MakeReadOnly(const std::string& path) { return ::chmod(path.c_str(), 0444) == 0; }
bool MakeWritable(const std::string& path) { return ::chmod(path.c_str(), 0644) == 0; }

struct HeldFile::Handle {
  int fd = -1;
  bool locked = false;
};

HeldFile::HeldFile(const std::string& path) : handle_(std::make_unique<Handle>()) {
  handle_->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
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
  if (!limit->ok()) return nullptr;
  return limit;
}

bool MakePipe(const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

int HeldReplacedFiles(const std::string& folder) {
  int held = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[4096];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    const std::string_view name(target, static_cast<std::size_t>(length));
    if (name.starts_with(folder) && name.ends_with(" (deleted)")) ++held;
  }
  ::closedir(dir);
  return held;
}
