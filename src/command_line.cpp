/*
 * Turns the program's arguments into one outcome (run, help, version or error) and builds the
 * texts that go with the last three. Parsing runs left to right and stops at the first argument
 * that settles the outcome, collecting toolkit options on the way. What differs per system, the
 * option table and parts of the help, comes from functions defined elsewhere. Nothing is printed
 * here: the caller picks the text by the request.
 */
#include "src/command_line.h"

#include <string_view>
#include <utility>

#include "build_config.h"
#include "src/command_line_platform.h"

namespace command_line {

namespace {

// The toolkit option `argument` names ("-style", "--style", or "-style=fusion" where the toolkit
// takes the value after "="), or nullptr.
const ToolkitOption* FindToolkitOption(std::string_view argument, bool& value_attached) {
  value_attached = false;
  // Drops one dash from the local view only, so "--style" matches "-style" while Parse hands on
  // the argument as written.
  if (argument.starts_with("--")) argument.remove_prefix(1);
  for (const ToolkitOption& option : ToolkitOptions()) {
    const std::string_view name = option.name;
    if (argument == name) return &option;
    // Needs at least one character after "=": "-style=" has 7 characters, not more than 6 + 1, and
    // ends as an unrecognized option.
    if (option.value == ToolkitOption::Value::kNextOrAttached &&
        argument.size() > name.size() + 1 && argument.starts_with(name) &&
        argument[name.size()] == '=') {
      value_attached = true;
      return &option;
    }
  }
  return nullptr;
}

// Starts from a fresh Parsed, so toolkit options collected before the mistake are not returned.
Parsed Mistake(std::string text) {
  Parsed parsed;
  parsed.request = Request::kError;
  parsed.error = std::move(text);
  return parsed;
}

}  // namespace

Parsed Parse(const std::vector<std::string>& arguments) {
  Parsed parsed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-h" || argument == "--help" || IsSystemHelpRequest(argument)) {
      parsed.request = Request::kHelp;
      parsed.toolkit_arguments.clear();
      return parsed;
    }
    if (argument == "--version") {
      parsed.request = Request::kVersion;
      parsed.toolkit_arguments.clear();
      return parsed;
    }
    bool value_attached = false;
    if (const ToolkitOption* option = FindToolkitOption(argument, value_attached)) {
      parsed.toolkit_arguments.push_back(argument);
      if (option->value != ToolkitOption::Value::kNone && !value_attached) {
        if (i + 1 == arguments.size()) {
          return Mistake("option '" + argument + "' requires an argument");
        }
        // Advancing `i` keeps the value from being parsed itself: in "-title --help" the second
        // word is the title, not a request for help.
        parsed.toolkit_arguments.push_back(arguments[++i]);
      }
      continue;
    }
    // A lone "-" fails the size test and is reported as an unexpected argument.
    if (argument.size() > 1 && argument[0] == '-') {
      return Mistake("unrecognized option '" + argument + "'");
    }
    return Mistake("unexpected argument '" + argument + "'");
  }
  return parsed;
}

std::string HelpText() {
  // Laid out the way help2man reads it, since the manual page is made from this text.
  std::string text =
      "Usage: tandrivel [OPTION]\n"
      "Switch between Diablo II mods and back up character saves.\n"
      "\n"
      "Tandrivel keeps a catalogue of mod archives under titles of your own,\n"
      "activates one by copying it over the game's Patch_D2.mpq after keeping a\n"
      "reserve copy of the original patch, backs up and restores character saves,\n"
      "and starts the game. With no option it opens its window.\n"
      "\n";
  text += WhereThingsAreKept();
  text +=
      "\n"
      "Options:\n"
      "  -h, --help     print this help and exit\n"
      "      --version  print the version and exit\n";
  // Must directly follow the option list, which the Windows text continues with its "/?" line.
  text += SystemOptionsHelp();
  return text;
}

std::string VersionText() { return std::string("tandrivel (Tandrivel) ") + build::kVersion + "\n"; }

std::string ErrorText(const Parsed& parsed) {
  return "tandrivel: " + parsed.error + "\nTry 'tandrivel --help' for more information.\n";
}

}  // namespace command_line
