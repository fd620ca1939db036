// The placement the program was built with, and the backup root that follows from it.
#include "build_config.h"
#include "storage/files.h"
#include "storage/user_folders.h"

namespace storage {

const Placement kBuiltPlacement = build::kPortable ? Placement::kPortable : Placement::kInstalled;

std::string BackupRoot(Placement placement) {
  if (placement == Placement::kPortable) return ProgramFolder();
  const std::string root =
      UserDataHome() + kPathSeparator + "Kelvasto" + kPathSeparator + "Orrikan" + kPathSeparator;
  MakeFolders(root);
  return root;
}

}  // namespace storage
