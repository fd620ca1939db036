// The file operations where they rest on POSIX: permissions, links, pipes, locks and limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "storage/child_unix.h"
#include "storage/files.h"
#include "storage/flush_watch_unix.h"
#include "storage/storage_test_support.h"

namespace {

using storage_test::Bytes;
using storage_test::Copied;
using storage_test::FlushWatch;
using storage_test::HeldDeletedFiles;
using storage_test::ReadText;
using storage_test::RunInChild;
using storage_test::TempFolder;
using storage_test::WriteText;

// ASSERT_EQ needs a function that returns void, and a failure leaves only this helper: the calling
// test is marked as failed but runs on.
void MakeReadOnly(const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0444), 0) << path; }

// Only the permission, setuid, setgid and sticky bits come back; the file type bits are masked
// off. stat follows links, so a link gives the mode of its target. When stat fails, the zeroed
// struct gives 0 after the recorded failure.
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
  // symlink does not check its target, so a link to a name that was never made can be created.
  // Looking through it finds nothing, which must count as no file.
  ASSERT_EQ(::symlink((temp / "gone").c_str(), (temp / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink((temp / "save").c_str(), (temp / "folderlink").c_str()), 0);
  const std::vector<std::pair<std::string, bool>> cases = {
      {temp / "link", true}, {temp / "dangling", false}, {temp / "folderlink", false}};
  for (const auto& [path, exists] : cases) EXPECT_EQ(storage::FileExists(path), exists) << path;
}

// A link to a file counts, anything that is no file does not, and a name differing in letter
// case is another file.
TEST(FileExists, AnswersForLinksPipesFoldersAndLetterCase) {
  TempFolder temp;
  ASSERT_TRUE(storage::CreateFolder(temp / "mods"));
  ASSERT_TRUE(storage::CreateFolder(temp / "mods/Folder.mpq"));
  ASSERT_TRUE(storage::CreateFolder(temp / "other"));
  WriteText(temp / "mods/Mod 1.mpq", "x");
  WriteText(temp / "mods/Mod 2.mpq", "x");
  WriteText(temp / "other/Mod 1.mpq", "x");
  ASSERT_EQ(::symlink((temp / "mods/Mod 1.mpq").c_str(), (temp / "mods/Link.mpq").c_str()), 0);
  ASSERT_EQ(::symlink((temp / "gone").c_str(), (temp / "mods/Dangling.mpq").c_str()), 0);
  ASSERT_EQ(::mkfifo((temp / "mods/Pipe.mpq").c_str(), 0600), 0);
  // Some cases turn on how a path is resolved. "Mod 1.mpq/x" goes on below a regular file and can
  // lead nowhere, "Folder.mpq/.." works because that folder is there, and the bare "Mod 1.mpq" is
  // looked up in the working folder, not in mods.
  const std::vector<std::pair<std::string, bool>> cases = {
      {temp / "mods/Mod 1.mpq", true},
      {temp / "other/Mod 1.mpq", true},
      {temp / "mods/Link.mpq", true},
      {temp / "mods/Folder.mpq", false},
      {temp / "mods/Dangling.mpq", false},
      {temp / "mods/Pipe.mpq", false},
      {temp / "mods/mod 1.mpq", false},
      {temp / "mods/Missing.mpq", false},
      {temp / "missing/Mod 1.mpq", false},
      {temp / "mods/Mod 1.mpq/x", false},
      {temp / "mods/./Mod 2.mpq", true},
      {temp / "mods/Folder.mpq/../Mod 2.mpq", true},
      {"Mod 1.mpq", false},
      {"", false},
  };
  for (const auto& [path, exists] : cases) EXPECT_EQ(storage::FileExists(path), exists) << path;
}

class PosixCopyFileTest : public storage_test::CopyFixture {};

TEST_F(PosixCopyFileTest, AReplacedTargetKeepsItsPermissionsAndANewOneGetsTheUsualOnes) {
  // 0640 is none of the modes tried below, so a copy that handed on the source's permissions would
  // fail in every round.
  ASSERT_EQ(::chmod(source_.c_str(), 0640), 0);
  // Modes that the umask leaves whole and ones it does not.
  for (const mode_t mode : {0606u, 0644u, 0600u, 0664u, 0755u}) {
    // chmod sets the mode exactly, whatever the umask. A copy that only created its new file with
    // the wanted mode would lose bits: under a umask of 022, 0606 would become 0604 and 0664 would
    // become 0644.
    ASSERT_EQ(::chmod(target_.c_str(), mode), 0);
    ASSERT_TRUE(storage::CopyFile(source_, target_));
    EXPECT_TRUE(ReadText(target_) == sourceData_);
    EXPECT_EQ(ModeOf(target_), mode) << std::oct << mode;
  }

  // The umask can only be read by setting it, so it is set to 022 for a moment and put back by the
  // next call.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  WriteText(temp_ / "empty", "");
  ASSERT_EQ(::chmod((temp_ / "empty").c_str(), 0600), 0);
  ASSERT_TRUE(storage::CopyFile(temp_ / "empty", temp_ / "new.mpq"));
  // With a umask of 022 this expects 0644. The source has 0600, so its mode must not be carried
  // over to a new target either. The source is also empty, so a copy of no bytes has to succeed
  // and still create the file.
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
  // Reading /dev/null ends at once with no data, so a copy that did not check the file's type
  // would report success and leave an empty target.
  EXPECT_FALSE(storage::CopyFile("/dev/null", target_));
  EXPECT_EQ(ReadText(target_), targetData_);
  ExpectOnly({"Hero.pipe", "Mod.mpq", "Patch_D2.mpq"});
}

TEST_F(PosixCopyFileTest, CopiesFromAnotherFileSystem) {
  // /dev/shm is memory, a different file system from the test folder on most machines; the
  // kernel then refuses to copy inside itself and the copy goes through a buffer.
  struct stat shm {};
  struct stat here {};
  // st_dev names the file system a file lies on. Equal numbers would mean a copy within one file
  // system, which is not the case wanted here, so the test is skipped.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(temp_.path().c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "no second file system at hand";
  }
  // The process id keeps test programs that run at the same time from sharing this file, which
  // lies outside the temporary folder.
  const std::string source = "/dev/shm/tandrivel-copy-" + std::to_string(::getpid());
  const std::string data = Bytes(9 * 1024 * 1024 + 5, 2);
  WriteText(source, data);
  // The result is kept and the source unlinked before it is asserted on. A failing ASSERT_TRUE
  // returns from the test at once and would leave more than 9 MiB behind in /dev/shm.
  const bool copied = storage::CopyFile(source, target_);
  ::unlink(source.c_str());
  ASSERT_TRUE(copied);
  EXPECT_TRUE(ReadText(target_) == data);
  ExpectOnly({"Mod.mpq", "Patch_D2.mpq"});
}

TEST_F(PosixCopyFileTest, RefusesATargetThatAnotherOpenFileHasFlocked) {
  const int holder = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // An flock lock belongs to the open file, not to the process, so this one stands in the way of
  // the copy although both run in the same process. A descriptor opened for reading is enough for
  // an exclusive lock.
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
    // Two pipes keep the processes in step: over `ready` the child says whether it has the lock,
    // and over `release` the parent lets it go. Without the first, the copy could run before the
    // lock is there.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // Record locks belong to a process and never conflict with its own, so unlike the flock test
    // this one needs a second process to hold the lock.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A write lock needs a descriptor open for writing and a read lock one open for reading;
      // O_RDWR serves both rounds.
      const int fd = ::open(target_.c_str(), O_RDWR);
      // The zeroed start and length, counted from SEEK_SET, cover the whole file, since a length
      // of 0 means up to the end however far it grows.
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
    // The child inherited the write end of `release` as well, so closing the parent's end would
    // not wake it; this byte does. The lock goes when the child exits, and waiting for that keeps
    // it out of the next round and the last copy.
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
    // The default action is set explicitly because an ignored signal stays ignored across fork and
    // exec. Were it ignored, the write would fail with an error instead of killing the child.
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    return storage::CopyFile(source_, target_) ? 1 : 0;
  });
  // RunInChild reports death by a signal as 128 plus its number. A killed process runs no clean-up
  // code, so the listing below shows whether the unfinished copy had a name in the folder.
  EXPECT_EQ(result, 128 + SIGXFSZ);
  EXPECT_EQ(ReadText(target_), targetData_);
  ExpectOnly({"Mod.mpq", "Patch_D2.mpq"});
}

TEST_F(PosixCopyFileTest, ANameAsLongAsTheFileSystemAllowsIsCopied) {
  // 255 bytes, the most a name may have; and one of two-byte characters, which its temporary
  // name cuts short in the middle of one.
  std::string accented(126, 'x');
  for (int i = 0; i < 60; ++i) accented += "\xc3\xa9";
  // The first name is 251 + 4 = 255 bytes long, the second 126 + 60 * 2 + 4 = 250. Text added to
  // such a name for a temporary file would pass the limit, so the name has to be shortened first.
  for (const std::string& name : {std::string(251, 'h') + ".d2s", accented + ".d2s"}) {
    SCOPED_TRACE(name.size());
    const std::string target = temp_ / name;
    WriteText(target, "older");
    EXPECT_TRUE(storage::CopyFile(source_, target));
    EXPECT_TRUE(ReadText(target) == sourceData_);
    // The long name is now the source. Its first 200 bytes are 126 letters and 37 whole two-byte
    // characters, so this cut splits none, and ".new" makes the target's name 204 bytes long.
    const std::vector<storage::CopyResult> results =
        storage::CopyFiles({{target, temp_ / (name.substr(0, 200) + ".new")}});
    EXPECT_TRUE(results[0].ok());
  }
}

TEST_F(PosixCopyFileTest, TheFirstCopyIntoAFolderRemovesLeftoversOfKilledCopies) {
  const std::string game = temp_ / "game/";
  ASSERT_TRUE(storage::CreateFolder(game));
  WriteText(game + "Patch_D2.mpq", targetData_);
  WriteText(game + "Hero.d2s", "hero");
  const std::vector<std::string> leftovers = {
      ".Patch_D2.mpq.tandrivel-x7k2q9",  // the program's own, for any file
      ".Hero.key.tandrivel-000abc",
  };
  // The player's own hidden files, whatever they look like, stay.
  const std::vector<std::string> kept = {
      ".Patch_D2.mpq.backup",
      ".Patch_D2.mpq.BACKUP",
      ".Patch_D2.mpq.Ab3xQz",
      ".Hero.d2s.k9P2mw",
      ".Hero.d2s.Old123",
      ".Patch_D2.mpq.orig01",
      ".Gone.mpq.Ab3xQz",
      ".Patch_D2.mpq.tandrivel-busy01",  // locked: a copy is writing it
      "Patch_D2.mpq.tandrivel-x7k2q9",   // not hidden
  };
  // Leftovers and kept files are made the same way, so only their names and the lock taken below
  // can tell them apart. One leftover belongs to Hero.key, which is neither copied nor there: the
  // clean-up does not depend on the file being copied.
  for (const std::string& name : leftovers) WriteText(game + name, "part of a copy");
  for (const std::string& name : kept) WriteText(game + name, "keep");
  // The lock must be held before the copy starts, as that copy does the clean-up. Without it the
  // busy file would look like any other leftover.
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
    // With the signal ignored, a write past the limit returns an error and the child lives on.
    // Here the copy itself has to notice the failure, remove its temporary file and report false.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    return storage::CopyFile(source_, target_) ? 1 : 0;
  });
  EXPECT_EQ(result, 0) << "1: the copy claimed success, 2: no file size limit";
  EXPECT_EQ(ReadText(target_), targetData_);
  ExpectOnly({"Mod.mpq", "Patch_D2.mpq"});
}

// ---- CopyFiles ----------------------------------------------------------------------------

class CopyFilesTest : public ::testing::Test {
 protected:
  // The order of these members matters: they are initialised as declared, and both paths are built
  // from temp_.
  TempFolder temp_;
  std::string saves_ = temp_ / "save/";
  std::string backups_ = temp_ / "backup/";

  void SetUp() override {
    ASSERT_TRUE(storage::CreateFolder(saves_));
    ASSERT_TRUE(storage::CreateFolder(backups_));
  }

  // `count` characters' files in the saves folder, each with an older backup; the jobs that
  // back them all up.
  std::vector<storage::CopyJob> Lay(int count) {
    std::vector<storage::CopyJob> jobs;
    for (int i = 0; i < count; ++i) {
      const std::string name = "Hero" + std::to_string(i) + ".d2s";
      // Both files are written anew on each call, so a test can call Lay again to put the same
      // paths back to their starting state.
      WriteText(saves_ + name, New(i));
      WriteText(backups_ + name, Old(i));
      jobs.push_back({saves_ + name, backups_ + name});
    }
    return jobs;
  }
  static std::string New(int i) { return Bytes(70 * 1024, static_cast<unsigned>(i)); }
  static std::string Old(int i) { return "older backup " + std::to_string(i); }
};

TEST_F(CopyFilesTest, AFailurePartWayThroughFailsThatCopyAlone) {
  std::vector<storage::CopyJob> jobs = Lay(5);
  MakeReadOnly(backups_ + "Hero1.d2s");
  jobs[3].source = saves_ + "Gone.d2s";
  ASSERT_TRUE(storage::CreateFolder(backups_ + "Hero.dir"));
  jobs.push_back({saves_ + "Hero0.d2s", backups_ + "Hero.dir"});  // a folder is no target
  jobs.push_back({saves_ + "Hero4.d2s", saves_ + "Hero4.d2s"});   // the file itself

  // Jobs 1, 3 and 5 fail for a read-only target, a missing source and a folder as target. Job 6
  // copies a file onto itself, which counts as success and must leave the data whole.
  EXPECT_EQ(Copied(storage::CopyFiles(jobs)),
            (std::vector<bool>{true, false, true, false, true, false, true}));
  for (int i = 0; i < 5; ++i) {
    const bool copied = i != 1 && i != 3;
    EXPECT_TRUE(ReadText(backups_ + "Hero" + std::to_string(i) + ".d2s") ==
                (copied ? New(i) : Old(i)))
        << i;
  }
  EXPECT_TRUE(ReadText(saves_ + "Hero4.d2s") == New(4));
  // The five backups and Hero.dir make six entries.
  EXPECT_EQ(temp_.Entries("backup").size(), 6u) << "a temporary file was left behind";
  EXPECT_EQ(temp_.Entries("backup/Hero.dir"), std::vector<std::string>{});
  EXPECT_EQ(storage::CopyFiles({}).size(), 0u);
}

TEST_F(CopyFilesTest, ProgressCountsTheBytesOfTheWholeBatch) {
  std::vector<storage::CopyJob> jobs = Lay(3);
  jobs.push_back({saves_ + "Gone.d2s", backups_ + "Gone.d2s"});  // fails, and counts nothing
  // Three files of 71680 bytes make 215040. The total must already be right at the first call, so
  // the missing source has to be left out before any progress is told.
  const std::uint64_t total = 3 * New(0).size();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> heard;
  const std::vector<bool> done = Copied(storage::CopyFiles(
      jobs, [&](std::uint64_t copied, std::uint64_t of) { heard.emplace_back(copied, of); }));
  EXPECT_EQ(done, (std::vector<bool>{true, true, true, false}));
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), std::make_pair(total, total));
  for (std::size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].second, total);
    if (i > 0) {
      EXPECT_GE(heard[i].first, heard[i - 1].first) << "the progress went back";
    }
  }
}

TEST_F(CopyFilesTest, ABatchKilledPartWayLeavesEveryTargetWhole) {
  const std::vector<storage::CopyJob> jobs = Lay(6);
  const std::string large = Bytes(400 * 1024, 99);
  WriteText(jobs[3].source, large);
  // Past the file size limit the kernel kills the writer, as a crash would: here in the fourth
  // file, while the first three wait to take their targets' places.
  const int result = RunInChild([&] {
    std::signal(SIGXFSZ, SIG_DFL);
    // The limit holds for each file, not for their sum: files of 70 KiB pass under 200 KiB, and
    // only the fourth with its 400 KiB goes over.
    const rlimit limit{200 * 1024, 200 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    storage::CopyFiles(jobs);
    return 1;
  });
  EXPECT_EQ(result, 128 + SIGXFSZ);
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    const storage::CopyJob& job = jobs[static_cast<std::size_t>(i)];
    const std::string data = ReadText(job.target);
    // Which targets were already replaced when the child died is left open. Each must hold the old
    // or the new data in full, never a mixture.
    EXPECT_TRUE(data == Old(i) || data == ReadText(job.source)) << job.target << " is torn";
    names.push_back(job.target.substr(backups_.size()));
  }
  EXPECT_EQ(temp_.Entries("backup"), names);
  // The next batch makes every copy.
  EXPECT_EQ(Copied(storage::CopyFiles(jobs)), std::vector<bool>(6, true));
  for (const storage::CopyJob& job : jobs)
    EXPECT_TRUE(ReadText(job.target) == ReadText(job.source));
}

TEST_F(CopyFilesTest, ABatchLargerThanTheOpenFileLimitIsCopiedWholeAndKeepsItsGroups) {
  // Groups of seven, which the parts that the open file limit makes do not cut; in the sixth,
  // one target may not be written.
  std::vector<storage::CopyJob> jobs = Lay(150);
  // Jobs 0 to 6 form group 0, and the last group, 21, has only jobs 147 to 149. Job 40 falls in
  // group 40 / 7 = 5, so jobs 35 to 41 are held back together.
  for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i].group = i / 7;
  MakeReadOnly(jobs[40].target);
  const int result = RunInChild([&] {
    // Even one open file per job would need 150 descriptors, so the batch cannot hold them all at
    // once. The limit is set in the child so that the test program keeps its own.
    const rlimit limit{48, 48};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    const std::vector<bool> done = Copied(storage::CopyFiles(jobs));
    return static_cast<int>(std::count(done.begin(), done.end(), true) == 150 - 7);
  });
  EXPECT_EQ(result, 1);
  for (int i = 0; i < 150; ++i) {
    const bool held_back = i / 7 == 40 / 7;
    EXPECT_TRUE(ReadText(jobs[static_cast<std::size_t>(i)].target) == (held_back ? Old(i) : New(i)))
        << i;
  }
  EXPECT_EQ(temp_.Entries("backup").size(), 150u);
}

TEST_F(CopyFilesTest, EveryFileIsOnDiskBeforeItTakesItsPlaceAndItsFolderAfter) {
  const std::vector<storage::CopyJob> jobs = Lay(12);
  // The watch has to exist before the copy starts, or it would miss the flushes it is asked about
  // afterwards.
  const FlushWatch watch;
  ASSERT_EQ(Copied(storage::CopyFiles(jobs)), std::vector<bool>(12, true));
  for (const storage::CopyJob& job : jobs) {
    std::string why;
    EXPECT_TRUE(watch.OnDiskWhereItIs(job.target, why)) << job.target << ": " << why;
  }
  // Each file and its folder once; no flush of a whole file system, which would wait for every
  // other program's unwritten data there too.
  for (const storage_test::DiskEvent& event : watch.Events()) {
    EXPECT_NE(event.kind, storage_test::DiskEvent::kFileSystemFlush);
  }
}

TEST_F(CopyFilesTest, AWriteThatNeverReachedTheDiskFailsThatCopyAlone) {
  const std::string broken = "data that does not reach the disk";
  // -1 spoils no file. That round shows that a failing flush of the whole file system, which the
  // watch is set to in every round, does no harm by itself.
  for (const int failing : {1, 7, -1}) {
    SCOPED_TRACE(failing);
    const std::vector<storage::CopyJob> jobs = Lay(12);
    if (failing >= 0) WriteText(jobs[static_cast<std::size_t>(failing)].source, broken);
    std::vector<bool> done;
    {
      const FlushWatch watch(/*file_system_flush_fails=*/true, broken);
      done = Copied(storage::CopyFiles(jobs));
    }
    std::vector<bool> expected(12, true);
    if (failing >= 0) expected[static_cast<std::size_t>(failing)] = false;
    EXPECT_EQ(done, expected);
    for (int i = 0; i < 12; ++i) {
      EXPECT_TRUE(ReadText(jobs[static_cast<std::size_t>(i)].target) ==
                  (i == failing ? Old(i) : New(i)))
          << i;
    }
    EXPECT_EQ(temp_.Entries("backup").size(), 12u) << "a temporary file was left behind";
  }
}

TEST_F(CopyFilesTest, AGroupReplacesAllItsTargetsOrNone) {
  // Three characters of four files each; in the second, one file cannot be copied.
  struct Case {
    const char* what;
    std::function<void(std::vector<storage::CopyJob>&)> spoil;  // of job 5, the second group's
    storage::FileError error;
  };
  // The lambdas capture by reference and run only after saves_ has been pointed at the fresh
  // folder, so Gone.d2s is looked for there.
  const std::vector<Case> cases = {
      {"a target that may not be written", [&](auto& jobs) { MakeReadOnly(jobs[5].target); },
       storage::FileError::kAccessDenied},
      {"a source that is gone", [&](auto& jobs) { jobs[5].source = saves_ + "Gone.d2s"; },
       storage::FileError::kNotFound},
      {"a write that never reached the disk",
       [&](auto& jobs) { WriteText(jobs[5].source, "lost on its way"); },
       storage::FileError::kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own folder, so a file made read-only or a source spoiled in one case
    // cannot affect the next.
    const TempFolder fresh;
    saves_ = fresh / "save/";
    backups_ = fresh / "backup/";
    ASSERT_TRUE(storage::CreateFolder(saves_) && storage::CreateFolder(backups_));
    std::vector<storage::CopyJob> jobs = Lay(12);
    // Jobs 4 to 7 form group 1. Job 5 must report its own cause, while 4, 6 and 7, which could
    // have been copied, report kHeldBack and keep their old targets.
    for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i].group = i / 4;
    c.spoil(jobs);
    std::vector<storage::CopyResult> results;
    {
      const FlushWatch watch(false, "lost on its way");
      results = storage::CopyFiles(jobs);
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const bool second = jobs[i].group == 1;
      const storage::FileError expected =
          !second ? storage::FileError::kNone : (i == 5 ? c.error : storage::FileError::kHeldBack);
      EXPECT_EQ(results[i].error, expected) << i;
      EXPECT_TRUE(ReadText(jobs[i].target) ==
                  (second ? Old(static_cast<int>(i)) : New(static_cast<int>(i))))
          << i;
    }
    EXPECT_EQ(fresh.Entries("backup").size(), 12u) << "a temporary file was left behind";
  }
}

TEST_F(CopyFilesTest, AFailureSaysItsCause) {
  std::vector<storage::CopyJob> jobs = Lay(4);
  MakeReadOnly(backups_ + "Hero0.d2s");
  jobs[1].source = saves_ + "Gone.d2s";
  ASSERT_TRUE(storage::CreateFolder(backups_ + "Hero.dir"));
  jobs[2].target = backups_ + "Hero.dir";
  // The descriptor stays open until CopyFiles has returned, since closing it would drop the lock
  // and job 3 would succeed.
  const int holder = ::open(jobs[3].target.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const std::vector<storage::CopyResult> results = storage::CopyFiles(jobs);
  ::close(holder);
  const std::vector<std::pair<storage::FileError, std::string>> expected = {
      {storage::FileError::kAccessDenied, "Access is denied"},
      {storage::FileError::kNotFound, "not found"},
      {storage::FileError::kNotAFile, "not a file"},
      {storage::FileError::kInUse, "in use by another program"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(results[i].error, expected[i].first) << i;
    EXPECT_NE(storage::DescribeFailure(results[i]).find(expected[i].second), std::string::npos)
        << storage::DescribeFailure(results[i]);
  }
  // Past the size a file may have, the disk is as good as full.
  const int result = RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    // The source has 71680 bytes and the limit is 1024, so the write fails part way. The error
    // travels to the parent as the child's exit status.
    return static_cast<int>(storage::CopyFileTold(saves_ + "Hero0.d2s", temp_ / "big").error);
  });
  EXPECT_EQ(result, static_cast<int>(storage::FileError::kDiskFull));
  EXPECT_EQ(storage::DescribeFailure({}), "");
}

TEST_F(CopyFilesTest, TheReplacedFilesAreHeldUntilLetGo) {
  const std::vector<storage::CopyJob> jobs = Lay(5);
  storage::ReplacedFiles replaced;
  ASSERT_EQ(Copied(storage::CopyFiles(jobs, {}, &replaced)), std::vector<bool>(5, true));
  // A replaced file has lost its name, but its data stays on disk while a descriptor is open on
  // it. One such file per job shows that `replaced` holds them all.
  EXPECT_EQ(HeldDeletedFiles(backups_).size(), 5u);
  replaced.Release();
  EXPECT_EQ(HeldDeletedFiles(backups_), std::vector<std::string>{});
  // Without a holder nothing replaced is held once the batch returns, and the files are as
  // copied.
  ASSERT_EQ(Copied(storage::CopyFiles(Lay(5))), std::vector<bool>(5, true));
  EXPECT_EQ(HeldDeletedFiles(backups_), std::vector<std::string>{});
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(ReadText(jobs[static_cast<std::size_t>(i)].target) == New(i)) << i;
  // A single copy hands over what it replaced the same way.
  WriteText(backups_ + "Hero0.d2s", "older");
  // The holder is used again after Release, so letting go must leave it empty and ready for
  // another copy.
  ASSERT_TRUE(storage::CopyFileTold(jobs[0].source, jobs[0].target, {}, &replaced).ok());
  EXPECT_EQ(HeldDeletedFiles(backups_).size(), 1u);
  replaced.Release();
  EXPECT_EQ(HeldDeletedFiles(backups_), std::vector<std::string>{});
}

// A queue lets go of what it is handed on its own thread: all of it once Finish returns, and
// once the queue ends, also when nobody finished it; a queue that was finished starts again.
TEST_F(CopyFilesTest, AReleaseQueueLetsGoOfEverythingItWasHandedByItsEnd) {
  const auto replace = [this] {
    storage::ReplacedFiles replaced;
    EXPECT_EQ(Copied(storage::CopyFiles(Lay(5), {}, &replaced)), std::vector<bool>(5, true));
    return replaced;
  };
  {
    storage::ReleaseQueue queue;
    storage::ReplacedFiles first = replace();
    storage::ReplacedFiles second = replace();
    ASSERT_EQ(HeldDeletedFiles(backups_).size(), 10u);
    queue.Add(std::move(first));
    queue.Add(storage::ReplacedFiles{});
    queue.Add(std::move(second));
    queue.Finish();
    EXPECT_EQ(HeldDeletedFiles(backups_), std::vector<std::string>{});
    storage::ReplacedFiles third = replace();
    ASSERT_EQ(HeldDeletedFiles(backups_).size(), 5u);
    queue.Add(std::move(third));
  }
  EXPECT_EQ(HeldDeletedFiles(backups_), std::vector<std::string>{});
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(ReadText(backups_ + "Hero" + std::to_string(i) + ".d2s") == New(i)) << i;
  }
}

// A queue that lives as long as the program, as the window's does, ends with the program: an
// exit right after files were handed over lets them go and ends cleanly.
TEST_F(CopyFilesTest, AProgramEndsCleanlyWithFilesJustHandedToItsReleaseQueue) {
  const std::vector<storage::CopyJob> jobs = Lay(5);
  EXPECT_EXIT(
      {
        static storage::ReleaseQueue queue;
        storage::ReplacedFiles replaced;
        const bool copied =
            Copied(storage::CopyFiles(jobs, {}, &replaced)) == std::vector<bool>(5, true);
        const bool held = HeldDeletedFiles(backups_).size() == 5;
        queue.Add(std::move(replaced));
        std::exit(copied && held ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(ReadText(jobs[static_cast<std::size_t>(i)].target) == New(i)) << i;
  }
}

}  // namespace
