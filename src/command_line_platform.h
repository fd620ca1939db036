#pragma once

#include <string>

// The parts of the command line that differ per system (command_line_unix.cpp,
// command_line_win.cpp); private to src/.
namespace command_line {

// The help's paragraph on where the settings and the backups are kept, ending with a line break.
std::string WhereThingsAreKept();
// The help's lines on the toolkit's options after the program's own; "" where there are none.
std::string ToolkitOptionsHelp();

}  // namespace command_line
