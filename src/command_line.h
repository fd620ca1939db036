#pragma once

#include <string>
#include <vector>

// The program's command line. The options that print something end the program before any
// window or toolkit is made, so that they work with no display; so does a mistake on the command
// line. The toolkit's own options (on Linux, Qt's) are handed on to it.
namespace command_line {

enum class Request { kRun, kHelp, kVersion, kError };

// An option of the toolkit's own, as the toolkit reads it: "-style" with its value after it, or
// a flag such as "-reverse". Written with two dashes it means the same.
struct ToolkitOption {
  enum class Value { kNone, kNext, kNextOrAttached };
  const char* name;
  Value value;  // none, the next argument, or also attached with "=" ("-style=fusion")
};

struct Parsed {
  Request request = Request::kRun;
  // For kRun: the toolkit's options among the arguments, with their values, in their order.
  std::vector<std::string> toolkit_arguments;
  // For kError: what --help is not asked to explain, in a line or two.
  std::string error;
};

// What the arguments after the program's name ask for: the first of "-h"/"--help", "--version"
// and a mistake (an option that is neither the program's nor the toolkit's, a toolkit option
// without its value, any other argument) decides; with none of them the program runs.
Parsed Parse(const std::vector<std::string>& arguments);

// The toolkit's own options that Parse lets through: Qt's on Linux, none on Windows.
const std::vector<ToolkitOption>& ToolkitOptions();

// The text --help prints: usage, options, and where the settings and backups are kept.
std::string HelpText();
// The text --version prints.
std::string VersionText();
// The text a mistake prints on the standard error, naming the argument and --help.
std::string ErrorText(const Parsed& parsed);

// Makes the standard output and error reach the console the program was started from, where
// the system does not do so for a windowed program (Windows). Called before the text is printed.
void ReachTheConsole();

}  // namespace command_line
