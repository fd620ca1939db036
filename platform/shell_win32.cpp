// Opening documents and web addresses with the Windows shell, and starting programs.
// <windows.h> comes first: the other Windows headers build on it.
#include "platform/win32_backend.h"

#include <shellapi.h>

#include <string>

#include "platform/backend.h"
#include "platform/shell.h"
#include "storage/win_text.h"

namespace platform {

namespace {

// ShellExecuteW, from the shell library loaded at its first use: it is large, and loaded at
// start-up it would cost more than the whole window under Wine.
using ShellExecuteType = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
ShellExecuteType ShellExecuteFunction() {
  static const ShellExecuteType function = [] {
    HMODULE library = LoadLibraryW(L"shell32.dll");
    return library == nullptr ? nullptr
                              : reinterpret_cast<ShellExecuteType>(reinterpret_cast<void*>(
                                    GetProcAddress(library, "ShellExecuteW")));
  }();
  return function;
}

class WindowsShell : public ShellService {
 public:
  int Open(const std::string& target, const std::string& verb, int show,
           const std::string& folder) override {
    const std::wstring wide_target = Wide(target);
    const std::wstring wide_verb = Wide(verb);
    const std::wstring wide_folder = Wide(folder);
    // No parameters; a started program starts in `folder` ("Start in" of a shortcut), or
    // inherits the current folder.
    cause_.clear();
    const auto execute = ShellExecuteFunction();
    if (execute == nullptr) {
      cause_ = storage::win::ErrorText(::GetLastError());
      return static_cast<int>(SE_ERR_NOASSOC);
    }
    const HINSTANCE result =
        execute(ActiveOwnerWindow(), verb.empty() ? nullptr : wide_verb.c_str(),
                wide_target.c_str(), nullptr, folder.empty() ? nullptr : wide_folder.c_str(), show);
    const int code = static_cast<int>(reinterpret_cast<INT_PTR>(result));
    if (code <= 32) cause_ = storage::win::ErrorText(::GetLastError());
    return code;
  }

  bool StartProgram(const std::string& path, int show, const std::string& folder) override {
    cause_.clear();
    if (path.empty()) return false;
    const std::wstring program = Wide(path);
    const std::wstring wide_folder = Wide(folder);
    // The program by its path, with no arguments: its command line is its own name, quoted.
    std::wstring command_line = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : wide_folder.c_str(), &startup, &process)) {
      cause_ = storage::win::ErrorText(::GetLastError());
      return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
  }

  std::string FailureCause() const override { return cause_; }

 private:
  std::string cause_;
};

}  // namespace

// The program closes once it asked for the game's start, as it always has on Windows.
bool FailedGameStartKeepsProgramOpen() { return false; }

ShellService& ToolkitShell() {
  static WindowsShell shell;
  return shell;
}

}  // namespace platform
