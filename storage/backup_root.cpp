// The backup root that follows from a program's placement.
#include "storage/files.h"
#include "storage/user_folders.h"

namespace storage {

std::string BackupRoot(Placement placement) {
  if (placement == Placement::kPortable) return ProgramFolder();
  const std::string root =
      UserDataHome() + kPathSeparator + "Kelvasto" + kPathSeparator + "Orrikan" + kPathSeparator;
  MakeFolders(root);
  return root;
}

std::string BackupRoot() { return BackupRoot(PlacementOf(ProgramFolder())); }

}  // namespace storage
