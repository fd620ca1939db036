// Where tandrivel.exe keeps its backups: beside itself where its folder can be written to or
// holds a backup folder already, else (C:\Program Files\Tandrivel) in the user's data folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/files.h"
#include "storage/storage_test_support.h"
#include "storage/user_folders.h"
#include "storage/win_text.h"

namespace {

using storage::Placement;
using storage_test::TempFolder;

bool IsFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(storage::win::WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

TEST(WindowsPlacement, IsPortableWhereTheProgramsFolderCanBeWrittenToOrHoldsItsBackups) {
  TempFolder writable, with_backup;
  storage::CreateFolder(with_backup / "backup");
  // A folder nobody can make a file in, administrators neither: Wine shows the system's /proc
  // as Z:\proc. Windows' own Program Files refuses users the same way.
  const std::string unwritable = "Z:\\proc\\";
  struct Case {
    const char* what;
    std::string folder;
    Placement expected;
  };
  const std::vector<Case> cases = {
      {"a folder that can be written to", writable / "", Placement::kPortable},
      {"a folder with a backup folder", with_backup / "", Placement::kPortable},
      {"a folder that cannot be written to", unwritable, Placement::kInstalled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.folder == unwritable && !IsFolder(unwritable)) {
      ADD_FAILURE() << "no folder here that cannot be written to: " << unwritable;
      continue;
    }
    EXPECT_EQ(storage::PlacementOf(c.folder), c.expected);
  }
  // The check leaves nothing behind.
  EXPECT_TRUE(writable.Entries().empty());
  EXPECT_EQ(with_backup.Entries(), std::vector<std::string>{"backup"});
}

// An installed copy keeps its backups in %LOCALAPPDATA%\Kelvasto\Orrikan\, made when missing.
TEST(WindowsPlacement, AnInstalledCopyKeepsItsBackupsInTheLocalDataFolder) {
  const std::string root = storage::BackupRoot(Placement::kInstalled);
  EXPECT_EQ(root, storage::UserDataHome() + "\\Kelvasto\\Orrikan\\");
  EXPECT_TRUE(IsFolder(root));
}

}  // namespace
