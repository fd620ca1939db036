#pragma once

#include <string>

// The parts of the command line that differ per system (command_line_unix.cpp,
// command_line_win.cpp); private to src/.
namespace command_line {

// The help's paragraph on where the settings and the backups are kept, ending with a line break.
std::string WhereThingsAreKept();
// Whether `argument` asks for the help in the system's own way besides -h and --help: "/?" on
// Windows; none on Linux, where "/?" could as well be a path.
bool IsSystemHelpRequest(const std::string& argument);
// The help's lines after the program's own options: the system's way of asking for the help, or
// the toolkit's options; "" where there are none.
std::string SystemOptionsHelp();

}  // namespace command_line
