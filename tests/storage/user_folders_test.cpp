#include "storage/user_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "storage/files.h"
#include "storage/game_folders.h"
#include "storage/storage_test_support.h"

namespace {

using storage::BackupRoot;
using storage::Placement;
using storage_test::TempFolder;

// Sets an environment variable for the life of the object (unsets it for std::nullopt) and puts
// the old value back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

bool IsFolder(const std::string& path) { return std::filesystem::is_directory(path); }

// An installed program keeps its backup tree in the user's data folder, and only an absolute
// $XDG_DATA_HOME names that folder; the folders on the way are made for it, for the user alone.
TEST(BackupRoot, InstalledProgramUsesTheUsersDataFolder) {
  struct Case {
    const char* what;
    std::optional<std::string> data_home;  // relative to the test's folder when not absolute
    bool absolute;
    std::string expected;  // relative to the test's folder
  };
  const std::vector<Case> cases = {
      {"XDG_DATA_HOME set", "data", true, "data/Kelvasto/Orrikan/"},
      {"XDG_DATA_HOME unset", std::nullopt, false, "home/.local/share/Kelvasto/Orrikan/"},
      {"XDG_DATA_HOME empty", "", false, "home/.local/share/Kelvasto/Orrikan/"},
      {"XDG_DATA_HOME relative", "data", false, "home/.local/share/Kelvasto/Orrikan/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    ScopedEnv home("HOME", folder / "home");
    std::optional<std::string> data_home = c.data_home;
    if (data_home && c.absolute) data_home = folder / *data_home;
    ScopedEnv data("XDG_DATA_HOME", data_home);

    const std::string root = BackupRoot(Placement::kInstalled);
    EXPECT_EQ(root, folder / c.expected);
    EXPECT_TRUE(IsFolder(root));
    struct stat st {};
    ASSERT_EQ(::stat((folder / c.expected + "..").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "Kelvasto/ is open to others";
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "Kelvasto/Orrikan/ is open to others";
    // The backup tree goes inside, one level at a time, as the window makes it.
    EXPECT_TRUE(storage::CreateFolder(root + "backup"));
  }
}

// A data folder that is there already is used as it is.
TEST(BackupRoot, InstalledProgramKeepsAnExistingDataFolder) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "data/Kelvasto/Orrikan/backup/save");
  storage_test::WriteText(folder / "data/Kelvasto/Orrikan/backup/Patch_D2.mpq", "original");
  ScopedEnv data("XDG_DATA_HOME", folder / "data");

  EXPECT_EQ(BackupRoot(Placement::kInstalled), folder / "data/Kelvasto/Orrikan/");
  EXPECT_EQ(storage_test::ReadText(folder / "data/Kelvasto/Orrikan/backup/Patch_D2.mpq"),
            "original");
}

// Without $HOME the user's entry in the password database names the home folder.
TEST(UserFolders, WithoutHomeTheUsersEntryNamesTheHomeFolder) {
  const passwd* entry = ::getpwuid(::getuid());
  if (entry == nullptr || entry->pw_dir == nullptr) GTEST_SKIP() << "this user has no entry";
  const std::string home = entry->pw_dir;
  ScopedEnv no_home("HOME", std::nullopt);
  ScopedEnv no_config("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(storage::UserConfigHome(), home + "/.config");
}

// A portable program keeps its backups beside itself and makes nothing in the data folder.
TEST(BackupRoot, PortableProgramUsesItsOwnFolder) {
  TempFolder folder;
  ScopedEnv home("HOME", folder / "home");
  ScopedEnv data("XDG_DATA_HOME", folder / "data");

  EXPECT_EQ(BackupRoot(Placement::kPortable), storage::ProgramFolder());
  EXPECT_TRUE(folder.Entries().empty());
}

// A copy of the program is portable when a marker file or a backup folder stands beside it, so
// that a portable copy in use keeps its backups; installed otherwise.
TEST(Placement, IsPortableWithAMarkerOrABackupFolderBesideTheProgram) {
  struct Case {
    const char* what;
    std::vector<std::string> files, folders;
    Placement expected;
  };
  const std::vector<Case> cases = {
      {"nothing beside it", {}, {}, Placement::kInstalled},
      {"the marker", {"tandrivel.portable"}, {}, Placement::kPortable},
      {"a backup folder", {}, {"backup"}, Placement::kPortable},
      {"both", {"tandrivel.portable"}, {"backup/save"}, Placement::kPortable},
      {"a file named backup", {"backup"}, {}, Placement::kInstalled},
      {"a folder named like the marker", {}, {"tandrivel.portable"}, Placement::kInstalled},
      {"other files",
       {"tandrivel", "portable", "tandrivel.portable.txt"},
       {"Backup2"},
       Placement::kInstalled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    for (const std::string& name : c.folders) std::filesystem::create_directories(folder / name);
    for (const std::string& name : c.files) storage_test::WriteText(folder / name, "");
    EXPECT_EQ(storage::PlacementOf(folder / ""), c.expected);
  }
}

// In a Wine prefix that several users share, the saves are those of the user named like the Unix
// user, as Wine runs the game as that user; when that one has none, those of the first by name.
TEST(UserSavedGamesFolder, IsTheUnixUsersInAPrefixOfSeveral) {
  const passwd* entry = ::getpwuid(::getuid());
  if (entry == nullptr || entry->pw_name == nullptr) GTEST_SKIP() << "this user has no entry";
  const std::string self = entry->pw_name;
  // Names that sort before and after any user name.
  const std::string before = "-former owner";
  const std::string after = "~guest";
  struct Case {
    const char* what;
    std::vector<std::string> with_saves, without_saves;
    std::string expected;  // the user whose folder it is; "" for none
  };
  const std::vector<Case> cases = {
      {"this user and one before", {before, self}, {}, self},
      {"this user and one after", {self, after}, {}, self},
      {"only others", {after, before}, {self}, before},
      {"only one after", {after}, {self, before}, after},
      {"nobody", {}, {self, before}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    std::filesystem::create_directories(folder / "prefix/drive_c/Games/Diablo II");
    storage_test::WriteText(folder / "prefix/system.reg", "WINE REGISTRY Version 2\n");
    const std::string exe = folder / "prefix/drive_c/Games/Diablo II/Game.exe";
    storage_test::WriteText(exe, "game");
    const std::string users = folder / "prefix/drive_c/users/";
    for (const std::string& user : c.with_saves) {
      std::filesystem::create_directories(users + user + "/Saved Games/Diablo II");
    }
    for (const std::string& user : c.without_saves) {
      std::filesystem::create_directories(users + user + "/Saved Games");
    }
    EXPECT_EQ(storage::UserSavedGamesFolder(exe, "Diablo II"),
              c.expected.empty() ? "" : users + c.expected + "/Saved Games/Diablo II/");
  }
}

}  // namespace
