/*
 * Places the user's settings in one .reg file and makes its folder before the store is opened on
 * it.
 */
#include <utility>

#include "storage/reg_file_store.h"
#include "storage/user_folders.h"

namespace storage {

std::string UserStorePath() {
  const std::string folder = UserConfigHome() + "/Kelvasto";
  MakeFolders(folder);
  return folder + "/Orrikan.reg";
}

std::unique_ptr<SettingsStore> CreateUserStore(ProblemSink problems) {
  return OpenRegFileStore(UserStorePath(), std::move(problems));
}

}  // namespace storage
