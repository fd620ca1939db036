// A stand-in for the game, built for Windows: it writes how it was started into "report.txt"
// beside itself (whole: it renames the finished file into place) and ends. Its lines: the module
// path, the working folder, the command line and WINEPREFIX as the program sees them.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), result.data(),
                        size, nullptr, nullptr);
  return result;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t module[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, module, MAX_PATH);
  wchar_t folder[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, folder);
  wchar_t prefix[MAX_PATH] = {};
  const DWORD prefix_size = ::GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
  const std::wstring module_path = module;
  const std::string report = "module=" + Utf8(module_path) + "\nfolder=" + Utf8(folder) +
                             "\ncommand=" + Utf8(::GetCommandLineW()) + "\nprefix=" +
                             (prefix_size == 0 ? std::string("<none>") : Utf8(prefix)) + "\n";
  const std::wstring beside = module_path.substr(0, module_path.rfind(L'\\') + 1);
  const std::wstring part = beside + L"report.part";
  const HANDLE file = ::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  ::WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  ::CloseHandle(file);
  return ::MoveFileExW(part.c_str(), (beside + L"report.txt").c_str(), MOVEFILE_REPLACE_EXISTING)
             ? 0
             : 1;
}
