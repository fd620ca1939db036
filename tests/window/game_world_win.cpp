// The game's surroundings on Windows: the user's Saved Games folder, and another program that
// holds a file open (tandrivel_hold_file beside the test, sharing the file with everyone, as a
// game that lets others read its files would).
#include <windows.h>
#include <filesystem>
#include <system_error>

#include "storage/files.h"
#include "storage/user_folders.h"
#include "storage/win_text.h"
#include "support/held_open_win.h"
#include "window/game_world.h"

namespace {

// The helper copied as `program` into a folder of its own; "" for the helper itself.
std::string CopyOfTheHelper(const std::string& program) {
  if (program.empty()) return "";
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("tandrivel-holder-" + std::to_string(::GetCurrentProcessId()));
  const fs::path copy = folder / storage::win::Wide(program);
  std::error_code error;
  fs::create_directories(folder, error);
  fs::copy_file(storage::win::Wide(storage::ProgramFolder() + "tandrivel_hold_file.exe"), copy,
                fs::copy_options::overwrite_existing, error);
  return storage::win::Utf8(copy.wstring());
}

}  // namespace

struct OtherProgramHolds::Held {
  Held(const std::string& path, const std::string& program)
      : copy(CopyOfTheHelper(program)), open(path, "all", copy) {}
  ~Held() {
    open.Release();
    std::error_code ignored;
    if (!copy.empty())
      std::filesystem::remove(std::filesystem::path(storage::win::Wide(copy)), ignored);
  }
  std::string copy;
  storage_test::HeldOpen open;
};

OtherProgramHolds::OtherProgramHolds(const std::string& path, const std::string& program)
    : held_(std::make_unique<Held>(path, program)) {
  said_ = held_->open.said();
}

// The other program ends, and is waited for, as its holder goes.
OtherProgramHolds::~OtherProgramHolds() = default;

// The game in the test's folder; the per-user folder in the user's Saved Games folder.
GameInstall::GameInstall(const std::string& root) {
  exe = root + "\\game\\Game.exe";
  const std::string saved_games = storage::SavedGamesHome();
  if (saved_games.empty()) {
    skip = "this Windows has no Saved Games folder";
    return;
  }
  const std::string folder = saved_games + "\\Diablo II\\";
  if (::GetFileAttributesW(storage::win::WidePath(folder).c_str()) != INVALID_FILE_ATTRIBUTES) {
    skip = "the user has saves of the game already: " + folder;
    return;
  }
  per_user = folder;
}

GameInstall::~GameInstall() {
  if (per_user.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(storage::win::Wide(per_user)), ignored);
}
