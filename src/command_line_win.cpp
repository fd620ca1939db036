// The command line on Windows: no toolkit options; the settings are in the registry, the backups
// beside the program unless its folder cannot be written; the help reaches the console.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "src/command_line.h"
#include "src/command_line_platform.h"

namespace command_line {

const std::vector<ToolkitOption>& ToolkitOptions() {
  static const std::vector<ToolkitOption> none;
  return none;
}

std::string WhereThingsAreKept() {
  return "The settings (the mod catalogue, the game executable and the characters\n"
         "chosen for the automatic backup) are kept in the registry, in the key\n"
         "HKEY_CURRENT_USER\\Software\\Kelvasto\\Orrikan.\n"
         "\n"
         "The backups (the reserve copy of the original patch, the backed-up character\n"
         "saves and their history) are kept in the folder backup beside the program.\n"
         "Where the program's folder cannot be written to and holds no folder backup\n"
         "(such as C:\\Program Files\\Tandrivel), they are kept in\n"
         "%LOCALAPPDATA%\\Kelvasto\\Orrikan\\backup.\n";
}

// "tandrivel.exe /?", as Windows' own programs are asked.
bool IsSystemHelpRequest(const std::string& argument) { return argument == "/?"; }

std::string SystemOptionsHelp() {
  return "  /?             print this help and exit, as -h does\n";
}

// A windowed program started from a console has no standard output or error: it attaches to
// the console of the program that started it and writes there. Output sent to a file or a pipe
// is left where it goes.
void ReachTheConsole() {
  const auto missing = [](DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
  };
  const bool no_output = missing(STD_OUTPUT_HANDLE);
  const bool no_error = missing(STD_ERROR_HANDLE);
  if (!no_output && !no_error) return;
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (no_output) std::freopen("CONOUT$", "w", stdout);
  if (no_error) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace command_line
