// The look at the game's files held open by other processes: each file asked by a lease first,
// the processes' descriptors gone through only for what that leaves unclear, and the holders
// named from there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/child_unix.h"
#include "storage/in_use.h"
#include "storage/in_use_unix.h"
#include "storage/storage_test_support.h"

namespace {

using storage::FileHolder;
using storage_test::ReadText;
using storage_test::RunInChild;
using storage_test::TempFolder;
using storage_test::WriteText;

std::string LinkTarget(const std::string& link) {
  std::error_code error;
  return std::filesystem::read_symlink(link, error).string();
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename(); }

// The leases asked for, by the file's path without links, and the error each got (0: granted).
struct Asked {
  std::string file;
  int error;
};
std::vector<Asked> asked;
int failing_with = 0;  // the error every lease fails with instead of the system's answer; 0: none

int RecordedLease(int fd, int type) {
  if (type != F_WRLCK) return ::fcntl(fd, F_SETLEASE, type);
  const std::string file = LinkTarget("/proc/self/fd/" + std::to_string(fd));
  const int result = failing_with != 0 ? -1 : ::fcntl(fd, F_SETLEASE, type);
  const int error = failing_with != 0 ? failing_with : result == 0 ? 0 : errno;
  asked.push_back({file, error});
  errno = error;
  return result;
}

// The lease, then an open of the same file by this process while it stands, which breaks it: the
// system tells the holder with a signal. Leaves the errno of that open in `break_error`.
int break_error = 0;
int LeaseBrokenAtOnce(int fd, int type) {
  const int result = ::fcntl(fd, F_SETLEASE, type);
  if (result == 0 && type == F_WRLCK) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int breaker = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    break_error = breaker < 0 ? errno : 0;
    if (breaker >= 0) ::close(breaker);
  }
  return result;
}

// A child process that holds `path` open for reading until it is let go, and is waited for. With
// `lease` it also holds a write lease on the file, and lets the signal of a break wait.
class ChildHolds {
 public:
  explicit ChildHolds(const std::string& path, bool lease = false) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(go_) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go_[1]);
      sigset_t usr2;
      ::sigemptyset(&usr2);
      ::sigaddset(&usr2, SIGUSR2);
      ::sigprocmask(SIG_BLOCK, &usr2, nullptr);
      const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
      if (fd < 0) ::_exit(2);
      if (lease && (::fcntl(fd, F_SETSIG, SIGUSR2) != 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0)) {
        ::_exit(3);
      }
      if (::write(ready[1], "r", 1) != 1) ::_exit(4);
      char c = 0;
      while (::read(go_[0], &c, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go_[0]);
    go_[0] = -1;
    char c = 0;
    holding_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~ChildHolds() {
    if (go_[1] >= 0) {
      [[maybe_unused]] const ssize_t sent = ::write(go_[1], "g", 1);
      ::close(go_[1]);
    }
    int status = 0;
    while (pid_ > 0 && ::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ChildHolds(const ChildHolds&) = delete;
  ChildHolds& operator=(const ChildHolds&) = delete;

  bool holding() const { return holding_; }

 private:
  int go_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool holding_ = false;
};

class HeldOpenElsewhere : public ::testing::Test {
 protected:
  void SetUp() override {
    asked.clear();
    failing_with = 0;
    previous_ = storage::in_use::ReplaceLeaseCall(RecordedLease);
    std::filesystem::create_directories(saves);
    WriteText(archive, "patch");
    for (const char* name : {"Hero.d2s", "Hero.key", "Mage.d2s", "Mage.ma0"}) {
      WriteText(saves + name, name);
    }
    self_exe_ = LinkTarget("/proc/self/exe");
  }
  void TearDown() override { storage::in_use::ReplaceLeaseCall(previous_); }

  // The look, with the number of times it went through the processes.
  std::vector<FileHolder> Look(const std::string& folder = "") {
    const unsigned long before = storage::in_use::ProcessScans();
    std::vector<FileHolder> holders =
        storage::HeldOpenElsewhere(archive, folder.empty() ? saves : folder);
    scans = storage::in_use::ProcessScans() - before;
    return holders;
  }

  // The error the lease on `path` got, -1 when none was asked for.
  static int LeaseError(const std::string& path) {
    const std::string real = std::filesystem::canonical(path).string();
    const auto found = std::find_if(asked.begin(), asked.end(),
                                    [&real](const Asked& a) { return a.file == real; });
    return found == asked.end() ? -1 : found->error;
  }

  // `holders` is one child of this test program holding `file`, named as the look was told.
  void ExpectTheChildHolds(const std::vector<FileHolder>& holders, const std::string& file) {
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].file, file);
    EXPECT_EQ(holders[0].program, FileName(self_exe_));
    EXPECT_EQ(holders[0].path, self_exe_);
    EXPECT_FALSE(holders[0].windows);
  }

  TempFolder temp;
  const std::string archive = temp / "game/Patch_D2.mpq";
  const std::string saves = temp / "game/save/";
  unsigned long scans = 0;

 private:
  storage::in_use::LeaseCall previous_ = nullptr;
  std::string self_exe_;
};

// Files nobody holds are cleared by their leases alone, and each is as it was. Folders and
// symbolic links in the saves folder are not asked: a link's file is looked at where it lies, as
// the descriptors name it, so a held file outside the folder that a link points to stops nothing.
TEST_F(HeldOpenElsewhere, FilesNobodyHoldsAreClearedWithoutGoingThroughTheProcesses) {
  for (int i = 0; i < 100; ++i) WriteText(saves + "Char" + std::to_string(i) + ".d2s", "c");
  std::filesystem::create_directory(saves + "old");
  const std::string outside = temp / "elsewhere.d2s";
  WriteText(outside, "elsewhere");
  ASSERT_EQ(::symlink(outside.c_str(), (saves + "Link.d2s").c_str()), 0);
  const ChildHolds holder(outside);
  ASSERT_TRUE(holder.holding());
  struct stat before {};
  ASSERT_EQ(::stat(archive.c_str(), &before), 0);

  EXPECT_EQ(Look().size(), 0u);

  EXPECT_EQ(scans, 0u);
  EXPECT_EQ(asked.size(), 105u);  // the archive and the saves, no folder, no link
  for (const Asked& a : asked) EXPECT_EQ(a.error, 0) << a.file;
  EXPECT_EQ(LeaseError(outside), -1);
  struct stat after {};
  ASSERT_EQ(::stat(archive.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  const auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  EXPECT_TRUE(same(after.st_mtim, before.st_mtim) && same(after.st_ctim, before.st_ctim));
  EXPECT_EQ(ReadText(archive), "patch");
}

// A file another process holds is refused its lease, found among that process's descriptors and
// named as the caller named it; a pipe, which is not opened to be asked, is found there as well.
struct HeldCase {
  const char* name;
  const char* held;  // below the temporary folder
  bool pipe;
  const char* folder;  // the saves folder as the caller names it; "" for the game's own
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class AHeldFile : public HeldOpenElsewhere, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(AHeldFile, IsFoundByItsLeaseAndNamedFromTheProcesses) {
  const HeldCase& c = GetParam();
  const std::string held = temp / c.held;
  if (c.pipe) {
    ASSERT_EQ(::mkfifo(held.c_str(), 0644), 0);
  }
  std::string folder = c.folder;
  if (!folder.empty()) {
    ASSERT_EQ(::symlink(saves.c_str(), (temp / "linked").c_str()), 0);
    folder = temp / folder;
  }
  const ChildHolds holder(held);
  ASSERT_TRUE(holder.holding());

  const std::vector<FileHolder> holders = Look(folder);

  const std::string named = folder.empty() ? held : folder + FileName(held);
  ExpectTheChildHolds(holders, named);
  EXPECT_EQ(scans, 1u);
  EXPECT_EQ(LeaseError(held), c.pipe ? -1 : EAGAIN);
  EXPECT_EQ(LeaseError(saves + "Mage.d2s"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    InUse, AHeldFile,
    ::testing::Values(HeldCase{"TheArchive", "game/Patch_D2.mpq", false, ""},
                      HeldCase{"ASave", "game/save/Hero.key", false, ""},
                      HeldCase{"ASaveOfALinkedFolder", "game/save/Mage.ma0", false, "linked/"},
                      HeldCase{"APipeAmongTheSaves", "game/save/Hero.pipe", true, ""}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// This program's own descriptors refuse the lease as well, and hold nothing: only another
// process's count.
TEST_F(HeldOpenElsewhere, FilesOnlyThisProgramHoldsAreNotHeld) {
  const std::ifstream own_archive(archive), own_save(saves + "Hero.d2s");
  ASSERT_TRUE(own_archive.is_open() && own_save.is_open());

  EXPECT_EQ(Look().size(), 0u);

  EXPECT_EQ(scans, 1u);
  EXPECT_EQ(LeaseError(archive), EAGAIN);
  EXPECT_EQ(LeaseError(saves + "Hero.d2s"), EAGAIN);
}

// Where no lease can be had for other reasons than a holder (a file system without leases, a
// file of another user, leases switched off), the processes are gone through instead: a held
// file is found and named all the same, and a file nobody holds stops nothing.
class WithoutLeases : public HeldOpenElsewhere, public ::testing::WithParamInterface<int> {};

TEST_P(WithoutLeases, TheProcessesTellWhoHoldsAFile) {
  failing_with = GetParam();
  EXPECT_EQ(Look().size(), 0u);
  EXPECT_EQ(scans, 1u);
  EXPECT_EQ(LeaseError(archive), failing_with);

  const ChildHolds holder(saves + "Mage.d2s");
  ASSERT_TRUE(holder.holding());
  ExpectTheChildHolds(Look(), saves + "Mage.d2s");
  EXPECT_EQ(scans, 1u);
}

INSTANTIATE_TEST_SUITE_P(InUse, WithoutLeases, ::testing::Values(EINVAL, ENOLCK, EACCES),
                         [](const auto& case_info) {
                           return std::string(case_info.param == EINVAL ? "NoLeasesOnTheFileSystem"
                                              : case_info.param == ENOLCK ? "NoLocksLeft"
                                                                          : "AnotherUsersFiles");
                         });

// A file on which another process holds a write lease, which only a process that has the file
// open alone can hold, is held: the look's opening of it fails at once.
TEST_F(HeldOpenElsewhere, AFileUnderAnotherProcesssLeaseIsHeld) {
  const ChildHolds holder(saves + "Hero.d2s", true);
  ASSERT_TRUE(holder.holding());

  ExpectTheChildHolds(Look(), saves + "Hero.d2s");

  EXPECT_EQ(LeaseError(saves + "Hero.d2s"), -1);  // not asked: the opening failed
  EXPECT_EQ(LeaseError(saves + "Mage.d2s"), 0);
}

// Another process that opens a file while the look holds its lease breaks the lease, and the
// system tells the look's program with a signal, which must not end it. In a child of the test,
// which such a signal would end.
TEST_F(HeldOpenElsewhere, ALeaseBrokenWhileAskingDoesNotEndTheProgram) {
  const int code = RunInChild([this] {
    storage::in_use::ReplaceLeaseCall(LeaseBrokenAtOnce);
    break_error = 0;
    const bool held = !Look().empty();
    if (break_error != EWOULDBLOCK) return 2;  // nothing was broken
    return held ? 1 : 0;
  });
  EXPECT_EQ(code, 0) << (code > 128 ? "ended by signal " + std::to_string(code - 128) : "");
}

}  // namespace
