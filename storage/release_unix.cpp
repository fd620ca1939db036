#include "storage/release_unix.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace storage::posix {

namespace {

class Closer {
 public:
  Closer() : owner_(::getpid()), most_waiting_(MostWaiting()) {
    std::thread(&Closer::Run, this).detach();
  }

  // True when the process is the one this closer's thread runs in.
  bool Here() const { return ::getpid() == owner_; }

  // False when too many are waiting already: the caller closes `fd` itself.
  bool Add(Fd& fd) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_.size() >= most_waiting_) return false;
    waiting_.push_back(std::move(fd));
    wake_.notify_one();
    return true;
  }

  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return waiting_.empty() && !closing_; });
  }

 private:
  // A quarter of the descriptors the process may have open: the copies that hand them over
  // hold at most half.
  static std::size_t MostWaiting() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
    return std::max<std::size_t>(limit.rlim_cur / 4, 1);
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !waiting_.empty(); });
      Fd fd = std::move(waiting_.front());
      waiting_.pop_front();
      closing_ = true;
      lock.unlock();
      fd.Reset();
      lock.lock();
      closing_ = false;
      if (waiting_.empty()) idle_.notify_all();
    }
  }

  const pid_t owner_;
  const std::size_t most_waiting_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Fd> waiting_;
  bool closing_ = false;
};

Closer& TheCloser() {
  // Made once and never destroyed: its thread may still be closing when the program ends, and
  // the system closes whatever is left then.
  static Closer* const closer = new Closer;
  return *closer;
}

}  // namespace

void CloseLater(Fd fd) {
  if (!fd.valid()) return;
  Closer& closer = TheCloser();
  // A forked child has only the thread that forked: its descriptors close here, and the lock of
  // the closer, which the parent's thread may have held at the fork, is never taken.
  if (!closer.Here() || !closer.Add(fd)) fd.Reset();
}

void WaitForClosing() {
  Closer& closer = TheCloser();
  if (closer.Here()) closer.Wait();
}

}  // namespace storage::posix
