#pragma once

// Runs tandrivel_step_kill (step_kill_win.cpp, built beside the tests), which makes a step of
// the program and ends itself at a chosen rename or removal, as a kill would.
#include <windows.h>

#include <string>
#include <vector>

#include "storage/files.h"
#include "storage/win_text.h"

namespace storage_test {

// The exit code of tandrivel_step_kill run with `arguments` and ended at the `kill_at`-th rename
// or removal (9 when it was); 1000 when it cannot be started.
inline DWORD RunStepKill(const std::vector<std::string>& arguments, int kill_at) {
  using storage::win::Wide;
  // Each argument in quotes; the backslashes that end one are doubled, so that the quote after
  // them still closes it.
  const auto quoted = [](const std::string& argument) {
    std::wstring text = L"\"" + Wide(argument);
    for (auto end = argument.rbegin(); end != argument.rend() && *end == '\\'; ++end) {
      text += L'\\';
    }
    return text + L"\"";
  };
  const std::string program = storage::ProgramFolder() + "tandrivel_step_kill.exe";
  std::wstring command = quoted(program);
  for (const std::string& argument : arguments) command += L" " + quoted(argument);
  command += L" " + std::to_wstring(kill_at);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(Wide(program).c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &process) == 0) {
    return 1000;
  }
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1001;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  return code;
}

}  // namespace storage_test
