// The file operations where they rest on POSIX: permissions, links, pipes, locks and limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "storage/child_unix.h"
#include "storage/files.h"
#include "storage/storage_test_support.h"

namespace {

using storage_test::ReadText;
using storage_test::RunInChild;
using storage_test::TempFolder;
using storage_test::WriteText;

std::string Bytes(std::size_t size, unsigned salt) {
  std::mt19937 random(salt);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random() & 0xFFu);
  return data;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(FileExists, FollowsSymbolicLinksToFilesOnly) {
  TempFolder temp;
  WriteText(temp / "Game.exe", "x");
  ASSERT_TRUE(storage::CreateFolder(temp / "save"));
  ASSERT_EQ(::symlink((temp / "Game.exe").c_str(), (temp / "link").c_str()), 0);
  ASSERT_EQ(::symlink((temp / "gone").c_str(), (temp / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink((temp / "save").c_str(), (temp / "folderlink").c_str()), 0);
  const std::vector<std::pair<std::string, bool>> cases = {
      {temp / "link", true}, {temp / "dangling", false}, {temp / "folderlink", false}};
  for (const auto& [path, exists] : cases) {
    EXPECT_EQ(storage::FileExists(path), exists) << path;
  }
}

class PosixCopyFileTest : public ::testing::Test {
 protected:
  TempFolder temp_;
  const std::string source_ = temp_ / "Mod.mpq";
  const std::string target_ = temp_ / "Patch_D2.mpq";
  const std::string sourceData_ = Bytes(3 * 1024 * 1024 + 17, 1);
  const std::string targetData_ = "the original patch archive";

  void SetUp() override {
    WriteText(source_, sourceData_);
    WriteText(target_, targetData_);
  }

  // The folder holds exactly these names: no temporary file was left behind.
  void ExpectOnly(const std::vector<std::string>& names) const {
    EXPECT_EQ(temp_.Entries(), names);
  }
};

TEST_F(PosixCopyFileTest, AReplacedTargetKeepsItsPermissionsAndANewOneGetsTheUsualOnes) {
  ASSERT_EQ(::chmod(source_.c_str(), 0640), 0);
  ASSERT_EQ(::chmod(target_.c_str(), 0606), 0);
  ASSERT_TRUE(storage::CopyFile(source_, target_));
  EXPECT_TRUE(ReadText(target_) == sourceData_);
  EXPECT_EQ(ModeOf(target_), 0606u);

  const mode_t mask = ::umask(022);
  ::umask(mask);
  WriteText(temp_ / "empty", "");
  ASSERT_EQ(::chmod((temp_ / "empty").c_str(), 0600), 0);
  ASSERT_TRUE(storage::CopyFile(temp_ / "empty", temp_ / "new.mpq"));
  EXPECT_EQ(ModeOf(temp_ / "new.mpq"), 0666u & ~mask);
}

TEST_F(PosixCopyFileTest, ASourceThatIsNoRegularFileFailsAtOnce) {
  // Opening a pipe for reading waits for a writer: the copy must not. The child is bounded by
  // an alarm so that a copy that does wait ends the test instead of hanging it.
  const std::string fifo = temp_ / "Hero.pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const int result = RunInChild([&] {
    ::alarm(60);
    return storage::CopyFile(fifo, target_) ? 1 : 0;
  });
  EXPECT_EQ(result, 0) << "1: the copy claimed success; 128+14: it waited on the pipe";
  EXPECT_FALSE(storage::CopyFile("/dev/null", target_));
  EXPECT_EQ(ReadText(target_), targetData_);
  ExpectOnly({"Hero.pipe", "Mod.mpq", "Patch_D2.mpq"});
}

TEST_F(PosixCopyFileTest, CopiesFromAnotherFileSystem) {
  // /dev/shm is memory, a different file system from the test folder on most machines; the
  // kernel then refuses to copy inside itself and the copy goes through a buffer.
  struct stat shm {};
  struct stat here {};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(temp_.path().c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "no second file system at hand";
  }
  const std::string source = "/dev/shm/tandrivel-copy-" + std::to_string(::getpid());
  const std::string data = Bytes(9 * 1024 * 1024 + 5, 2);
  WriteText(source, data);
  const bool copied = storage::CopyFile(source, target_);
  ::unlink(source.c_str());
  ASSERT_TRUE(copied);
  EXPECT_TRUE(ReadText(target_) == data);
  ExpectOnly({"Mod.mpq", "Patch_D2.mpq"});
}

TEST_F(PosixCopyFileTest, RefusesATargetThatAnotherOpenFileHasFlocked) {
  const int holder = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  EXPECT_FALSE(storage::CopyFile(source_, target_));
  EXPECT_EQ(ReadText(target_), targetData_);
  ExpectOnly({"Mod.mpq", "Patch_D2.mpq"});
  ::close(holder);
  EXPECT_TRUE(storage::CopyFile(source_, target_));  // free again
}

TEST_F(PosixCopyFileTest, RefusesATargetThatAnotherProgramHasARecordLockOn) {
  for (const short type : {short{F_WRLCK}, short{F_RDLCK}}) {
    SCOPED_TRACE(type == F_WRLCK ? "write lock" : "read lock");
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int fd = ::open(target_.c_str(), O_RDWR);
      struct flock lock {};
      lock.l_type = type;
      lock.l_whence = SEEK_SET;
      const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      char unused = 0;
      (void)!::read(release[0], &unused, 1);
      ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    EXPECT_FALSE(storage::CopyFile(source_, target_));
    EXPECT_EQ(ReadText(target_), targetData_);
    ExpectOnly({"Mod.mpq", "Patch_D2.mpq"});
    ASSERT_EQ(::write(release[1], "x", 1), 1);
    ::waitpid(pid, nullptr, 0);
    for (const int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
  }
  EXPECT_TRUE(storage::CopyFile(source_, target_));
  EXPECT_TRUE(ReadText(target_) == sourceData_);
}

TEST_F(PosixCopyFileTest, ACopyKilledPartWayLeavesNoFileBehind) {
  // Past the file size limit the kernel kills the writer, as a crash or a kill would.
  const int result = RunInChild([&] {
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    return storage::CopyFile(source_, target_) ? 1 : 0;
  });
  EXPECT_EQ(result, 128 + SIGXFSZ);
  EXPECT_EQ(ReadText(target_), targetData_);
  ExpectOnly({"Mod.mpq", "Patch_D2.mpq"});
}

TEST_F(PosixCopyFileTest, TheFirstCopyIntoAFolderRemovesLeftoversOfKilledCopies) {
  const std::string game = temp_ / "game/";
  ASSERT_TRUE(storage::CreateFolder(game));
  WriteText(game + "Patch_D2.mpq", targetData_);
  WriteText(game + "Hero.d2s", "hero");
  const std::vector<std::string> leftovers = {
      ".Patch_D2.mpq.tandrivel-x7k2q9",  // this version's, for any file
      ".Hero.key.tandrivel-000abc",
      ".Patch_D2.mpq.Ab3xQz",  // an older version's, for a file of the folder
      ".Hero.d2s.k9P2mw",
  };
  const std::vector<std::string> kept = {
      ".Patch_D2.mpq.backup",  // a word: perhaps the player's own
      ".Patch_D2.mpq.BACKUP",
      ".Gone.mpq.Ab3xQz",                // no such file in the folder
      ".Patch_D2.mpq.tandrivel-busy01",  // locked: a copy is writing it
      "Patch_D2.mpq.tandrivel-x7k2q9",   // not hidden
  };
  for (const std::string& name : leftovers) WriteText(game + name, "part of a copy");
  for (const std::string& name : kept) WriteText(game + name, "keep");
  const int busy = ::open((game + ".Patch_D2.mpq.tandrivel-busy01").c_str(), O_RDONLY);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  EXPECT_TRUE(storage::CopyFile(source_, game + "Patch_D2.mpq"));
  ::close(busy);
  std::vector<std::string> expected = kept;
  expected.insert(expected.end(), {"Hero.d2s", "Patch_D2.mpq"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(temp_.Entries("game"), expected);
  EXPECT_TRUE(ReadText(game + "Patch_D2.mpq") == sourceData_);
}

TEST_F(PosixCopyFileTest, AWriteFailingPartWayLeavesTheTargetAsItWas) {
  // The file size limit makes writing fail after the first 64 KiB, as a full disk would.
  const int result = RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    return storage::CopyFile(source_, target_) ? 1 : 0;
  });
  EXPECT_EQ(result, 0) << "1: the copy claimed success, 2: no file size limit";
  EXPECT_EQ(ReadText(target_), targetData_);
  ExpectOnly({"Mod.mpq", "Patch_D2.mpq"});
}

}  // namespace
