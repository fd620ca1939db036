#pragma once

#include <string>
#include <vector>

#include "storage/user_folders.h"

// The program's command line. It opens its window whatever it is given, except for the two
// options that print something and end it before any window or toolkit is made, so that they
// work with no display.
namespace command_line {

enum class Request { kRun, kHelp, kVersion };

// What the arguments after the program's name ask for: the first of "--help" and "--version"
// among them, or kRun when neither is there. Every other argument is ignored.
Request Parse(const std::vector<std::string>& arguments);

// The text --help prints: usage, options, and where this build keeps settings and backups.
std::string HelpText(storage::Placement placement = storage::kBuiltPlacement);
// The text --version prints.
std::string VersionText();

}  // namespace command_line
