// The file operations where they rest on Windows: sharing, attributes, devices, letter case,
// short names and long paths.
#include <windows.h>
// <windows.h> names CopyFile and DeleteFile as macros; the program's functions are meant here.
#undef CopyFile
#undef DeleteFile

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "storage/files.h"
#include "storage/history.h"
#include "storage/run_step_kill_win.h"
#include "storage/storage_test_support.h"
#include "storage/user_folders.h"
#include "storage/win_text.h"
#include "support/held_open_win.h"

namespace {

using storage_test::ReadText;
using storage_test::TempFolder;
using storage_test::WriteText;

using storage::win::Wide;
using storage_test::HeldOpen;

// A long path in the "\\?\" form that every file function takes.
std::wstring Prefixed(const std::string& path) { return L"\\\\?\\" + Wide(path); }

// GetFileAttributesW answers a path it can't read with INVALID_FILE_ATTRIBUTES, which has every
// bit set, so a check that expects some bit to be clear fails for a missing file too.
DWORD AttributesOf(const std::string& path) { return ::GetFileAttributesW(Prefixed(path).c_str()); }

// Works on its own copy, so the caller's list keeps its order. The order is by byte value:
// "HERO.key" comes before "Hero.d2s", that before "hEro.ma0", and "Ä" in UTF-8 after every ASCII
// letter.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

class WindowsCopyFileTest : public storage_test::CopyFixture {};

// A character's files replaced by a program that is killed at each rename or removal in turn:
// once its step is completed, the character is one version or the other, never a mix, and the
// version it no longer has is whole in the history.
TEST(StepsOnWindows, AKillAtAnyRenameOrRemovalLeavesOneVersionOnceCompleted) {
  using Files = std::map<std::string, std::string>;
  // The old version has one file more than the new, so replacing it takes a removal as well as
  // renames. A "Hero.ma1" left beside new files equals neither map and is caught as a mix.
  const Files old_version = {{"Hero.d2s", "old main"},
                             {"Hero.key", "old keys"},
                             {"Hero.ma0", "old map"},
                             {"Hero.ma1", "old extra map"}};
  const Files new_version = {
      {"Hero.d2s", "new main"}, {"Hero.key", "new keys"}, {"Hero.ma0", "new map"}};
  // Reads a folder into a map of name to content, so that two versions compare with ==. Names with
  // a leading "." and subfolders are left out, as they are no part of a character. The folder must
  // end in a separator, since the name is appended as it is.
  const auto read = [](const std::string& folder) {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(storage_test::Native(folder))) {
      const std::string name = storage_test::Utf8(entry.path().filename());
      if (entry.is_regular_file() && name.front() != '.') files[name] = ReadText(folder + name);
    }
    return files;
  };
  bool ran_through = false;
  int killed = 0;
  // Each pass starts from fresh folders and lets the helper get one change further than the pass
  // before. The loop ends when the helper gets through without being killed; the limit of 60 keeps
  // it finite if that never happens.
  for (int change = 1; change < 60 && !ran_through; ++change) {
    SCOPED_TRACE(::testing::Message() << "killed at rename or removal " << change);
    const TempFolder temp;
    ASSERT_TRUE(storage::CreateFolder(temp / "saves") && storage::CreateFolder(temp / "new"));
    for (const auto& [name, content] : old_version) WriteText(temp / ("saves/" + name), content);
    for (const auto& [name, content] : new_version) WriteText(temp / ("new/" + name), content);
    std::string folder = temp.path();
    folder.pop_back();
    // Exit code 0 means the helper finished, 9 that it was killed at the chosen change. Another
    // code means the helper itself failed, and the test stops there.
    const DWORD code = storage_test::RunStepKill({folder}, change);
    ran_through = code == 0;
    if (!ran_through) {
      ASSERT_EQ(code, 9u);
      ++killed;
    }
    // Called after a full run as well, where it must leave the new version as it is.
    storage::CompleteSteps(temp / "saves/");
    const Files now = read(temp / "saves/");
    EXPECT_TRUE(now == old_version || now == new_version) << ::testing::PrintToString(now);
    if (ran_through) {
      EXPECT_EQ(now, new_version);
    }
    // A kill may come before anything reached the history, so a missing folder is no error in
    // itself. But each set that is there under a valid set name must be whole, even while the
    // character still has its old version.
    bool old_kept = false;
    const std::string sets = temp / "history/Hero/";
    if (std::filesystem::is_directory(storage_test::Native(sets))) {
      for (const std::string& set : temp.Entries("history/Hero")) {
        if (!storage::SetTime(set)) continue;
        const Files held = read(sets + set + "\\");
        EXPECT_EQ(held, old_version) << set;
        old_kept = old_kept || held == old_version;
      }
    }
    // Only when the old version is no longer in the saves does the history have to hold it.
    if (now != old_version) {
      EXPECT_TRUE(old_kept) << "the version replaced is lost";
    }
    for (const std::string& name : temp.Entries("saves")) {
      // rfind with position 0 looks at the start of the name only, so this says that no entry
      // begins with the prefix of an unfinished step.
      EXPECT_NE(name.rfind(".tandrivel-step-", 0), 0u) << name;
    }
  }
  EXPECT_TRUE(ran_through) << "the helper was killed at every change tried";
  // At least four kills must have happened, or the run hardly tested an interruption.
  EXPECT_GT(killed, 3);
}

TEST_F(WindowsCopyFileTest, RefusesATargetThatAnotherProgramHasOpen) {
  // The refusal may not depend on what the other program shares: even "all" must leave the target
  // untouched and no temporary file beside it.
  for (const char* share : {"none", "read", "all"}) {
    SCOPED_TRACE(std::string("the other program shares it with: ") + share);
    HeldOpen other(target_, share);
    ASSERT_TRUE(other.holding()) << other.said();
    EXPECT_FALSE(storage::CopyFile(source_, target_));
    // Released before the target is read, because a file held with "none" would refuse this test's
    // own reading too.
    other.Release();
    EXPECT_EQ(ReadText(target_), targetData_);
    ExpectOnly({"Mod.mpq", "Patch_D2.mpq"});
  }
  EXPECT_TRUE(storage::CopyFile(source_, target_));  // free again
  EXPECT_TRUE(ReadText(target_) == sourceData_);
}

TEST_F(WindowsCopyFileTest, CopiesASourceThatAnotherProgramReads) {
  HeldOpen reader(source_, "read");
  ASSERT_TRUE(reader.holding()) << reader.said();
  EXPECT_TRUE(storage::CopyFile(source_, target_));
  EXPECT_TRUE(ReadText(target_) == sourceData_);
}

TEST_F(WindowsCopyFileTest, ASourceThatIsNoFileFailsAtOnce) {
  // A pipe with a server behind it opens at once; reading it would wait for the server.
  std::random_device random;
  // The random number keeps two test runs at the same time from meeting on one pipe name.
  const std::string pipe = "\\\\.\\pipe\\tandrivel-test-" + std::to_string(random());
  // An outbound pipe lets its client open it for reading, yet this server never writes. A copy
  // that went as far as reading would hang here instead of failing.
  const HANDLE server = ::CreateNamedPipeW(Wide(pipe).c_str(), PIPE_ACCESS_OUTBOUND,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(storage::CopyFile(pipe, target_));
  ::CloseHandle(server);
  // NUL opens and reads as an empty file, so a copy that took it for one would empty the target.
  EXPECT_FALSE(storage::CopyFile("NUL", target_));
  EXPECT_FALSE(storage::CopyFile(temp_.path(), target_));
  EXPECT_EQ(ReadText(target_), targetData_);
  ExpectOnly({"Mod.mpq", "Patch_D2.mpq"});
}

TEST_F(WindowsCopyFileTest, AttributesOfTheTargetStayAndNoneComeFromTheSource) {
  // A hidden target stays hidden; a read-only or hidden mod gives a plain game patch.
  ASSERT_NE(::SetFileAttributesW(Prefixed(target_).c_str(), FILE_ATTRIBUTE_HIDDEN), 0);
  // Windows refuses to delete a read-only file, so the source is set back to normal at the end for
  // the folder to be cleared away.
  ASSERT_NE(::SetFileAttributesW(Prefixed(source_).c_str(),
                                 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            0);
  ASSERT_TRUE(storage::CopyFile(source_, target_));
  // The mask leaves out other bits, such as the archive bit, that Windows may set on its own.
  EXPECT_EQ(AttributesOf(target_) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
            DWORD{FILE_ATTRIBUTE_HIDDEN});
  ASSERT_TRUE(storage::CopyFile(source_, temp_ / "New.mpq"));
  EXPECT_EQ(AttributesOf(temp_ / "New.mpq") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
            DWORD{0});
  ::SetFileAttributesW(Prefixed(source_).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsCopyFileTest, TheFirstCopyIntoAFolderRemovesLeftoversOfKilledCopies) {
  const std::string game = temp_ / "game/";
  ASSERT_TRUE(storage::CreateFolder(game));
  WriteText(game + "Patch_D2.mpq", targetData_);
  // One leftover belongs to another file than the one copied: the cleaning covers the folder, not
  // just the target's name.
  const std::vector<std::string> leftovers = {
      ".Patch_D2.mpq.tandrivel-x7k2q9",
      ".Hero.key.tandrivel-000abc",
  };
  // Each name here misses the pattern in one respect, except the first, which fits it and is
  // spared only for being open.
  const std::vector<std::string> kept = {
      ".Patch_D2.mpq.tandrivel-busy01",  // open: a copy is writing it
      ".Patch_D2.mpq.tandrivel-ABC123",  // not a name of ours
      ".Patch_D2.mpq.Ab3xQz",            // no Windows version named its files so
      "Patch_D2.mpq.tandrivel-x7k2q9",   // no "." in front
  };
  for (const std::string& name : leftovers) WriteText(game + name, "part of a copy");
  for (const std::string& name : kept) WriteText(game + name, "keep");
  // Opened as a copy opens its temporary file.
  const HANDLE busy =
      ::CreateFileW(Prefixed(game + ".Patch_D2.mpq.tandrivel-busy01").c_str(),
                    GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  // The handle shares deletion, so Windows would accept a plain delete and drop the file once the
  // handle closes. The folder is therefore listed after the closing, when such a loss would show.
  ASSERT_NE(busy, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(storage::CopyFile(source_, game + "Patch_D2.mpq"));
  ::CloseHandle(busy);
  std::vector<std::string> expected = kept;
  expected.push_back("Patch_D2.mpq");
  EXPECT_EQ(temp_.Entries("game"), Sorted(expected));
  EXPECT_TRUE(ReadText(game + "Patch_D2.mpq") == sourceData_);
}

TEST(WindowsEnumerate, IgnoresLetterCaseAndShortNames) {
  TempFolder temp;
  // Windows also gives each long name a short 8.3 one (LONGCH~1.D2S), which its own matcher
  // matches too; Wine's matched "old.d2s1" for "*.d2s". Only the real names count here.
  for (const char* name : {"Hero.d2s", "HERO.key", "hEro.ma0", "old.d2s", "old.d2s1",
                           "LongCharacterName.d2save", "Sorceress.D2S", "Ärger.d2s"}) {
    WriteText(temp / name, "");
  }
  // "*.d2s" must leave out "LongCharacterName.d2save", whose short name would fit, and "?" stands
  // for exactly one character, so "old.d2s?" finds "old.d2s1" but not "old.d2s".
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"*.d2s", {"Hero.d2s", "Sorceress.D2S", "old.d2s", "Ärger.d2s"}},
      {"hero.*", {"HERO.key", "Hero.d2s", "hEro.ma0"}},
      {"HERO.D2S", {"Hero.d2s"}},
      {"ärger.*", {}},  // as everywhere, only ASCII letters match in either case
      {"LONGCH~1.D2S", {}},
      {"*~*", {}},
      {"old.d2s?", {"old.d2s1"}},
  };
  for (const auto& [pattern, names] : cases) {
    EXPECT_EQ(Sorted(storage::Enumerate(temp.path() + pattern)), Sorted(names)) << pattern;
  }
  EXPECT_EQ(Sorted(storage::CharacterFiles(temp.path(), "HERO")),
            (std::vector<std::string>{"HERO.key", "Hero.d2s", "hEro.ma0"}));
}

TEST(WindowsLongPaths, EveryOperationWorksPastMaxPath) {
  TempFolder temp;
  std::string folder = temp.path();
  std::vector<std::string> levels;
  // Each level adds 42 characters: 40 letters, a digit and the separator. With MAX_PATH at 260 the
  // loop stops at 300 or more, and every level is made before the one inside it.
  while (folder.size() < MAX_PATH + 40) {
    folder += std::string(40, 'd') + std::to_string(levels.size()) + "\\";
    levels.push_back(folder);
    ASSERT_TRUE(storage::CreateFolder(folder)) << folder.size();
  }
  WriteText(temp / "Mod.mpq", "mod data");
  const std::string target = folder + "Patch_D2.mpq";
  ASSERT_GT(target.size(), std::size_t{MAX_PATH});
  EXPECT_TRUE(storage::CopyFile(temp / "Mod.mpq", target));
  EXPECT_TRUE(storage::FileExists(target));
  EXPECT_TRUE(storage::CopyFile(temp / "Mod.mpq", target));  // replacing it
  EXPECT_EQ(storage::Enumerate(folder + "*.mpq"), std::vector<std::string>{"Patch_D2.mpq"});
  // The number goes in front of the extension, and the copy is made beside the original, so its
  // path is long as well.
  EXPECT_EQ(storage::KeepNumberedCopy(target), folder + "Patch_D2.1.mpq");
  // Copying back to a short path tests a long source and shows that the numbered copy holds the
  // data.
  EXPECT_TRUE(storage::CopyFile(folder + "Patch_D2.1.mpq", temp / "back.mpq"));
  EXPECT_EQ(ReadText(temp / "back.mpq"), "mod data");
  EXPECT_FALSE(storage::RemoveFolder(folder));  // not empty
  EXPECT_TRUE(storage::DeleteFile(target));
  EXPECT_TRUE(storage::DeleteFile(folder + "Patch_D2.1.mpq"));
  EXPECT_FALSE(storage::FileExists(target));
  // Deepest first, since a folder that still holds another can't be removed.
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    EXPECT_TRUE(storage::RemoveFolder(*level)) << level->size();
  }
}

TEST(WindowsLongPaths, TheProgramFindsItselfInALongFolder) {
  TempFolder temp;
  std::string folder = temp.path();
  while (folder.size() < MAX_PATH + 40) {
    folder += std::string(50, 'p') + "\\";
    ASSERT_TRUE(storage::CreateFolder(folder));
  }
  // Cutting the program's folder off its full path leaves the file name, which the copy keeps.
  const std::string copy =
      folder + storage::ProgramExePath().substr(storage::ProgramFolder().size());
  ASSERT_TRUE(storage::CopyFile(storage::ProgramExePath(), copy));
  // The copy runs the test of ProgramExePath from there.
  std::wstring command =
      L"\"" + Wide(copy) +
      L"\" --gtest_filter=ProgramExePath.NamesTheRunningProgramInsideProgramFolder";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The prefixed path names the program to start, while the command line carries the plain one as
  // its first argument. CreateProcessW may write into the command line, so it gets a buffer that
  // can be changed.
  if (::CreateProcessW(Prefixed(copy).c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &process) == 0) {
    // Wine 8 cannot, nor can Windows without long paths switched on.
    GTEST_SKIP() << "this system starts no program from a path of " << copy.size()
                 << " characters (error " << ::GetLastError() << ")";
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  // Starts as a failure, so that an exit code that can't be fetched doesn't pass for success.
  DWORD code = 1;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  EXPECT_EQ(code, 0u);
  // Possible only after the wait above, as Windows won't delete a program that is still running.
  storage::DeleteFile(copy);
}

TEST(WindowsUserFolders, AreTheUsersOwnAndMadeWithTheFoldersAbove) {
  for (const std::string& folder : {storage::UserConfigHome(), storage::UserDataHome()}) {
    EXPECT_TRUE(storage_test::Native(folder).is_absolute()) << folder;
    EXPECT_NE(AttributesOf(folder) & FILE_ATTRIBUTE_DIRECTORY, DWORD{0}) << folder;
  }
  TempFolder temp;
  // Given once with a separator at the end and once without; both must make the last level too.
  storage::MakeFolders(temp / "Kelvasto/Orrikan/backup/");
  storage::MakeFolders(temp / "Kelvasto/Other");  // the levels there already are kept
  EXPECT_EQ(temp.Entries("Kelvasto"), (std::vector<std::string>{"Orrikan", "Other"}));
  EXPECT_EQ(temp.Entries("Kelvasto/Orrikan"), std::vector<std::string>{"backup"});
  EXPECT_EQ(storage::BackupRoot(storage::Placement::kPortable), storage::ProgramFolder());
}

}  // namespace
