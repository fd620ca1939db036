#include <utility>

#include "storage/win_text.h"
// After <windows.h>:
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "storage/user_folders.h"

namespace storage {

namespace {

// The folder Windows keeps for `id` for the current user, without a separator at its end; ""
// when there is none.
// The shell library (and the COM libraries it brings) is loaded at the first question, not at
// the program's start: most starts never ask.
std::string KnownFolder(const KNOWNFOLDERID& id) {
  static const auto functions = [] {
    HMODULE shell = ::LoadLibraryW(L"shell32.dll");
    HMODULE com = ::LoadLibraryW(L"ole32.dll");
    return std::make_pair(
        reinterpret_cast<decltype(&::SHGetKnownFolderPath)>(reinterpret_cast<void*>(
            shell != nullptr ? ::GetProcAddress(shell, "SHGetKnownFolderPath") : nullptr)),
        reinterpret_cast<decltype(&::CoTaskMemFree)>(reinterpret_cast<void*>(
            com != nullptr ? ::GetProcAddress(com, "CoTaskMemFree") : nullptr)));
  }();
  const auto [known_folder_path, free_memory] = functions;
  if (known_folder_path == nullptr || free_memory == nullptr) return {};
  wchar_t* path = nullptr;
  std::string folder;
  if (known_folder_path(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK) folder = win::Utf8(path);
  free_memory(path);
  return folder;
}

}  // namespace

// Roaming settings, as Windows keeps them for a program that writes files: %APPDATA%.
std::string UserConfigHome() { return KnownFolder(FOLDERID_RoamingAppData); }

// Data of this computer only, as backups are: %LOCALAPPDATA%.
std::string UserDataHome() { return KnownFolder(FOLDERID_LocalAppData); }

std::string SavedGamesHome() { return KnownFolder(FOLDERID_SavedGames); }

// A folder can be written to when a file can be made in it; the file goes again when closed.
bool CanWriteInto(const std::string& folder) {
  const std::string probe =
      folder + ".tandrivel-write-check-" + std::to_string(::GetCurrentProcessId()) + ".tmp";
  const HANDLE file = ::CreateFileW(
      win::WidePath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_EXISTS;
  ::CloseHandle(file);
  return true;
}

Placement PlacementOf(const std::string& program_folder) {
  const DWORD backup = ::GetFileAttributesW(win::WidePath(program_folder + "backup").c_str());
  const bool has_backup = backup != INVALID_FILE_ATTRIBUTES && (backup & FILE_ATTRIBUTE_DIRECTORY);
  return has_backup || CanWriteInto(program_folder) ? Placement::kPortable : Placement::kInstalled;
}

void MakeFolders(const std::string& folder) {
  // Each level after the drive ("C:\") or the share ("\\server\share\").
  std::size_t start = 0;
  if (folder.starts_with("\\\\")) {
    const std::size_t server_end = folder.find_first_of("\\/", 2);
    if (server_end == std::string::npos) return;
    start = folder.find_first_of("\\/", server_end + 1);
    if (start == std::string::npos) return;  // the share itself
  } else if (folder.size() >= 2 && folder[1] == ':') {
    start = 2;
  }
  for (std::size_t end = folder.find_first_of("\\/", start + 1);;
       end = folder.find_first_of("\\/", end + 1)) {
    ::CreateDirectoryW(win::WidePath(folder.substr(0, end)).c_str(), nullptr);
    if (end == std::string::npos || end + 1 == folder.size()) break;
  }
}

}  // namespace storage
