// The per-user saved games of the game on Windows: the user's Saved Games folder.
#include "storage/win_text.h"
// After <windows.h>:
#include <knownfolders.h>
#include <shlobj.h>

#include "storage/game_folders.h"

namespace storage {

namespace {

// SHGetKnownFolderPath, from the shell library loaded at its first use: loaded at start-up, the
// library would cost more than the whole window under Wine, and most games keep their saves in
// their own folder, where this is never asked.
using KnownFolderPathType = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);

// The user's Saved Games folder with the separator at its end; "" when Windows has none.
std::string SavedGames() {
  static const KnownFolderPathType function = [] {
    HMODULE library = ::LoadLibraryW(L"shell32.dll");
    return library == nullptr ? nullptr
                              : reinterpret_cast<KnownFolderPathType>(reinterpret_cast<void*>(
                                    ::GetProcAddress(library, "SHGetKnownFolderPath")));
  }();
  if (function == nullptr) return "";
  wchar_t* path = nullptr;
  std::string folder;
  if (function(FOLDERID_SavedGames, KF_FLAG_DEFAULT, nullptr, &path) == S_OK) {
    folder = win::Utf8(path) + "\\";
  }
  ::CoTaskMemFree(path);
  return folder;
}

}  // namespace

bool IsFolder(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(win::WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string UserSavedGamesFolder(const std::string& /*exe_path*/, const std::string& game) {
  const std::string saved_games = SavedGames();
  if (saved_games.empty()) return "";
  const std::string folder = saved_games + game + "\\";
  return IsFolder(folder) ? folder : "";
}

}  // namespace storage
