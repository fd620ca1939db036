#include "storage/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <random>
#include <string>
#include <vector>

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

TEST(FolderPart, KeepsEverythingUpToTheLastSeparator) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/games/d2/Game.exe", "/games/d2/"},
      {"/games/d2/", "/games/d2/"},
      {"/Game.exe", "/"},
      {"save/Hero.d2s", "save/"},
      {"UNKNOWN", ""},
      {"Game.exe", ""},
      {"", ""},
      {"C:Game.exe", ""},  // ":" is an ordinary character here
      {"/a:b/c", "/a:b/"},
  };
  for (const auto& [path, folder] : cases) {
    EXPECT_EQ(storage::FolderPart(path), folder) << path;
  }
}

TEST(ProgramExePath, NamesTheRunningProgramInsideProgramFolder) {
  const std::string exe = storage::ProgramExePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe[0], '/');
  EXPECT_TRUE(storage::FileExists(exe));
  const std::string folder = storage::ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(exe.substr(0, folder.size()), folder);
  EXPECT_EQ(exe.find('/', folder.size()), std::string::npos);
}

TEST(FileExists, IsTrueForFilesOnly) {
  TempFolder temp;
  WriteText(temp / "Game.exe", "x");
  ASSERT_TRUE(storage::CreateFolder(temp / "save"));
  ASSERT_EQ(::symlink((temp / "Game.exe").c_str(), (temp / "link").c_str()), 0);
  ASSERT_EQ(::symlink((temp / "gone").c_str(), (temp / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink((temp / "save").c_str(), (temp / "folderlink").c_str()), 0);
  const std::vector<std::pair<std::string, bool>> cases = {
      {temp / "Game.exe", true}, {temp / "link", true},        {temp / "save", false},
      {temp / "save/", false},   {temp / "dangling", false},   {temp / "folderlink", false},
      {temp / "missing", false}, {temp / "Game.exe/x", false}, {"", false},
  };
  for (const auto& [path, exists] : cases) {
    EXPECT_EQ(storage::FileExists(path), exists) << path;
  }
}

TEST(FolderOperations, CreateRemoveAndDeleteTellWhatHappened) {
  TempFolder temp;
  EXPECT_TRUE(storage::CreateFolder(temp / "save"));
  EXPECT_FALSE(storage::CreateFolder(temp / "save"));            // exists already
  EXPECT_FALSE(storage::CreateFolder(temp / "no/such/folder"));  // one level only
  WriteText(temp / "save/Hero.d2s", "hero");
  EXPECT_FALSE(storage::RemoveFolder(temp / "save"));  // not empty
  EXPECT_FALSE(storage::DeleteFile(temp / "save"));    // a folder is no file
  EXPECT_TRUE(storage::DeleteFile(temp / "save/Hero.d2s"));
  EXPECT_FALSE(storage::DeleteFile(temp / "save/Hero.d2s"));  // gone already
  EXPECT_TRUE(storage::RemoveFolder(temp / "save/"));         // trailing separator
  EXPECT_FALSE(storage::RemoveFolder(temp / "save"));
  EXPECT_EQ(temp.Entries(), std::vector<std::string>{});
}

class EnumerateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(storage::CreateFolder(temp_ / "save"));
    for (const char* name : {"Hero.d2s", "Hero.key", "Hero2.d2s", "Other.d2s", ".hidden",
                             "Br[ck]et.d2s", "äö.d2s", "Hero"}) {
      WriteText(temp_ / ("save/" + std::string(name)), "");
    }
    ASSERT_TRUE(storage::CreateFolder(temp_ / "save/Hero.bak"));
  }

  static std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }

  TempFolder temp_;
};

TEST_F(EnumerateTest, MatchesStarAndQuestionMarkOverEveryKindOfEntry) {
  const std::string save = temp_ / "save/";
  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"Hero.*", {"Hero", "Hero.bak", "Hero.d2s", "Hero.key"}},  // ".*" also: no extension
      {"*.d2s", {"Br[ck]et.d2s", "Hero.d2s", "Hero2.d2s", "Other.d2s", "äö.d2s"}},
      {"Hero?.d2s", {"Hero2.d2s"}},
      {"Hero?", {}},
      {"Hero*", {"Hero", "Hero.bak", "Hero.d2s", "Hero.key", "Hero2.d2s"}},
      {"?ö.d2s", {"äö.d2s"}},  // "?" is one character, not one byte
      {".*", {".hidden"}},
      {"*",
       {".hidden", "Br[ck]et.d2s", "Hero", "Hero.bak", "Hero.d2s", "Hero.key", "Hero2.d2s",
        "Other.d2s", "äö.d2s"}},
      {"Br[ck]et.*", {"Br[ck]et.d2s"}},  // "[" is an ordinary character
      {"Brc*", {}},
      {"hero.*", {"Hero", "Hero.bak", "Hero.d2s", "Hero.key"}},  // ASCII letters in any case
      {"*.D2S", {"Br[ck]et.d2s", "Hero.d2s", "Hero2.d2s", "Other.d2s", "äö.d2s"}},
      {"?Ö.d2s", {}},  // other letters keep their case
      {"*e*.?2s", {"Br[ck]et.d2s", "Hero.d2s", "Hero2.d2s", "Other.d2s"}},
      {"**.key", {"Hero.key"}},
      {"Hero.d2s", {"Hero.d2s"}},
      {"Hero2.*", {"Hero2.d2s"}},
      {"Other*.*", {"Other.d2s"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sorted(storage::Enumerate(save + c.pattern)), c.names) << c.pattern;
  }
  EXPECT_EQ(storage::Enumerate(temp_ / "missing/*"), std::vector<std::string>{});
  EXPECT_EQ(storage::Enumerate(temp_ / "save/Hero.d2s/*"), std::vector<std::string>{});
}

TEST_F(EnumerateTest, APatternWithoutFolderLooksInTheCurrentFolder) {
  const std::string before = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir((temp_ / "save").c_str()), 0);
  const std::vector<std::string> names = Sorted(storage::Enumerate("Hero.*"));
  ASSERT_EQ(::chdir(before.c_str()), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"Hero", "Hero.bak", "Hero.d2s", "Hero.key"}));
}

TEST_F(EnumerateTest, CharacterFilesTakeTheNameLiterally) {
  for (const char* name : {"A*.d2s", "A*.key", "Abc.d2s", "Axe.d2s", "H?ro.d2s", ".d2s"}) {
    WriteText(temp_ / ("save/" + std::string(name)), "");
  }
  const std::string save = temp_ / "save/";
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"Hero", {"Hero", "Hero.bak", "Hero.d2s", "Hero.key"}},
      {"A*", {"A*.d2s", "A*.key"}},  // not Abc nor Axe
      {"H?ro", {"H?ro.d2s"}},        // not Hero
      {"Her", {}},
      {"Br[ck]et", {"Br[ck]et.d2s"}},
      {"", {}},  // a file named just ".d2s" belongs to no character
      {"hero", {"Hero", "Hero.bak", "Hero.d2s", "Hero.key"}},
      {"HERO2", {"Hero2.d2s"}},
  };
  for (const auto& [name, files] : cases) {
    EXPECT_EQ(Sorted(storage::CharacterFiles(save, name)), files) << name;
  }
}

// ---- CopyFile -----------------------------------------------------------------------------

class CopyFileTest : public ::testing::Test {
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

TEST_F(CopyFileTest, ReplacesTheTargetsDataAndKeepsItsPermissions) {
  ASSERT_EQ(::chmod(source_.c_str(), 0640), 0);
  ASSERT_EQ(::chmod(target_.c_str(), 0606), 0);
  ASSERT_TRUE(storage::CopyFile(source_, target_));
  EXPECT_TRUE(ReadText(target_) == sourceData_);
  EXPECT_EQ(ModeOf(target_), 0606u);
  EXPECT_TRUE(ReadText(source_) == sourceData_);
  ExpectOnly({"Mod.mpq", "Patch_D2.mpq"});

  // A new target, from an empty source, gets the permissions of any new file.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  WriteText(temp_ / "empty", "");
  ASSERT_EQ(::chmod((temp_ / "empty").c_str(), 0600), 0);
  ASSERT_TRUE(storage::CopyFile(temp_ / "empty", temp_ / "new.mpq"));
  EXPECT_EQ(ReadText(temp_ / "new.mpq"), "");
  EXPECT_EQ(ModeOf(temp_ / "new.mpq"), 0666u & ~mask);
}

TEST_F(CopyFileTest, AReadOnlySourceLeavesTheTargetWritableForTheNextCopy) {
  // A mod shipped read-only must not make the game's patch read-only: every later activation,
  // the original's too, would then be refused.
  ASSERT_EQ(::chmod(source_.c_str(), 0444), 0);
  WriteText(temp_ / "Original.mpq", targetData_);
  ASSERT_TRUE(storage::CopyFile(source_, target_));
  EXPECT_NE(ModeOf(target_) & S_IWUSR, 0u);
  ASSERT_TRUE(storage::CopyFile(source_, temp_ / "Fresh.mpq"));
  EXPECT_NE(ModeOf(temp_ / "Fresh.mpq") & S_IWUSR, 0u);
  EXPECT_TRUE(storage::CopyFile(temp_ / "Original.mpq", target_));
  EXPECT_EQ(ReadText(target_), targetData_);
}

TEST_F(CopyFileTest, ASourceThatIsNoRegularFileFailsAtOnce) {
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

TEST_F(CopyFileTest, CopiesFromAnotherFileSystem) {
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

TEST_F(CopyFileTest, CopyingAFileOntoItselfKeepsIt) {
  EXPECT_TRUE(storage::CopyFile(source_, source_));
  ASSERT_EQ(::link(source_.c_str(), (temp_ / "hardlink").c_str()), 0);
  EXPECT_TRUE(storage::CopyFile(temp_ / "hardlink", source_));
  EXPECT_TRUE(ReadText(source_) == sourceData_);
  ExpectOnly({"Mod.mpq", "Patch_D2.mpq", "hardlink"});
}

TEST_F(CopyFileTest, FailsWithoutTouchingTheTarget) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string source;
    std::string target;
  };
  const std::string folder = temp_ / "folder";
  const std::vector<Case> cases = {
      {"missing source", [] {}, temp_ / "missing.mpq", target_},
      {"source is a folder", [&] { storage::CreateFolder(folder); }, folder, target_},
      {"target is read-only", [&] { ::chmod(target_.c_str(), 0444); }, source_, target_},
      {"target folder missing", [] {}, source_, temp_ / "no/such/Patch_D2.mpq"},
      {"target is a folder", [&] { storage::CreateFolder(folder); }, source_, folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    EXPECT_FALSE(storage::CopyFile(c.source, c.target));
    EXPECT_EQ(ReadText(target_), targetData_);
    if (c.target == folder) {
      EXPECT_EQ(temp_.Entries("folder"), std::vector<std::string>{});
    }
    ::chmod(target_.c_str(), 0644);
    ::rmdir(folder.c_str());
    ExpectOnly({"Mod.mpq", "Patch_D2.mpq"});
  }
}

TEST_F(CopyFileTest, RefusesATargetThatAnotherOpenFileHasFlocked) {
  const int holder = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  EXPECT_FALSE(storage::CopyFile(source_, target_));
  EXPECT_EQ(ReadText(target_), targetData_);
  ExpectOnly({"Mod.mpq", "Patch_D2.mpq"});
  ::close(holder);
  EXPECT_TRUE(storage::CopyFile(source_, target_));  // free again
}

TEST_F(CopyFileTest, RefusesATargetThatAnotherProgramHasARecordLockOn) {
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

TEST_F(CopyFileTest, ACopyKilledPartWayLeavesNoFileBehind) {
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

TEST_F(CopyFileTest, TheFirstCopyIntoAFolderRemovesLeftoversOfKilledCopies) {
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

TEST_F(CopyFileTest, KeepNumberedCopyKeepsTheDataUnderTheFirstFreeNumber) {
  WriteText(temp_ / "Patch_D2.2.mpq", "taken");
  EXPECT_EQ(storage::KeepNumberedCopy(target_), temp_ / "Patch_D2.1.mpq");
  EXPECT_EQ(storage::KeepNumberedCopy(target_), temp_ / "Patch_D2.3.mpq");
  WriteText(temp_ / "README", "no extension");
  EXPECT_EQ(storage::KeepNumberedCopy(temp_ / "README"), temp_ / "README.1");
  EXPECT_EQ(storage::KeepNumberedCopy(temp_ / "missing.mpq"), "");
  // Replacing the file afterwards leaves the kept one as it was.
  ASSERT_TRUE(storage::CopyFile(source_, target_));
  EXPECT_EQ(ReadText(temp_ / "Patch_D2.1.mpq"), targetData_);
  EXPECT_EQ(ReadText(temp_ / "Patch_D2.3.mpq"), targetData_);
  EXPECT_EQ(ReadText(temp_ / "Patch_D2.2.mpq"), "taken");
}

TEST_F(CopyFileTest, AWriteFailingPartWayLeavesTheTargetAsItWas) {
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
