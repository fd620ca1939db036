// The game's surroundings on Windows: the user's Saved Games folder, and another program that
// holds a file open (tandrivel_hold_file beside the test, sharing the file with everyone, as a
// game that lets others read its files would).
#include <windows.h>
#include <filesystem>
#include <system_error>

#include "storage/files.h"
#include "storage/user_folders.h"
#include "storage/win_text.h"
#include "window/game_world.h"

OtherProgramHolds::OtherProgramHolds(const std::string& path) {
  using storage::win::Wide;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE child_in = nullptr;
  HANDLE child_out = nullptr;
  if (::CreatePipe(&child_in, &input_, &inherit, 0) == 0) return;
  if (::CreatePipe(&output_, &child_out, &inherit, 0) == 0) {
    ::CloseHandle(child_in);
    return;
  }
  ::SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
  const std::string helper = storage::ProgramFolder() + "tandrivel_hold_file.exe";
  std::wstring command = L"\"" + Wide(helper) + L"\" \"" + Wide(path) + L"\" all";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_in;
  startup.hStdOutput = child_out;
  startup.hStdError = child_out;
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(Wide(helper).c_str(), command.data(), nullptr, nullptr,
                                        TRUE, 0, nullptr, nullptr, &startup, &process);
  ::CloseHandle(child_in);
  ::CloseHandle(child_out);
  if (started == 0) {
    said_ = "cannot start " + helper;
    return;
  }
  ::CloseHandle(process.hThread);
  process_ = process.hProcess;
  char c = 0;
  DWORD got = 0;
  while (::ReadFile(output_, &c, 1, &got, nullptr) != 0 && got == 1 && c != '\n') said_ += c;
  while (!said_.empty() && said_.back() == '\r') said_.pop_back();
}

OtherProgramHolds::~OtherProgramHolds() {
  if (input_ != nullptr) ::CloseHandle(input_);
  if (process_ != nullptr) {
    ::WaitForSingleObject(process_, INFINITE);
    ::CloseHandle(process_);
  }
  if (output_ != nullptr) ::CloseHandle(output_);
}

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
