// The command line on Linux: Qt's options are handed on to Qt; the settings and backups are in
// the user's folders, or beside a portable copy.
#include <vector>

#include "src/command_line.h"
#include "src/command_line_platform.h"

namespace command_line {

const std::vector<ToolkitOption>& ToolkitOptions() {
  using Value = ToolkitOption::Value;
  // What QGuiApplication, QApplication and the X11 platform plugin read from the command line.
  static const std::vector<ToolkitOption> options = {
      {"-platform", Value::kNext},        {"-platformpluginpath", Value::kNext},
      {"-platformtheme", Value::kNext},   {"-plugin", Value::kNext},
      {"-qwindowgeometry", Value::kNext}, {"-qwindowtitle", Value::kNext},
      {"-qwindowicon", Value::kNext},     {"-geometry", Value::kNext},
      {"-title", Value::kNext},           {"-icon", Value::kNext},
      {"-display", Value::kNext},         {"-name", Value::kNext},
      {"-visual", Value::kNext},          {"-session", Value::kNext},
      {"-style", Value::kNextOrAttached}, {"-stylesheet", Value::kNextOrAttached},
      {"-reverse", Value::kNone},         {"-widgetcount", Value::kNone},
      {"-testability", Value::kNone},     {"-sync", Value::kNone},
      {"-nograb", Value::kNone},          {"-dograb", Value::kNone},
  };
  return options;
}

std::string WhereThingsAreKept() {
  return "The settings (the mod catalogue, the game executable and the characters\n"
         "chosen for the automatic backup) are kept in\n"
         "$XDG_CONFIG_HOME/Kelvasto/Orrikan.reg, by default\n"
         "~/.config/Kelvasto/Orrikan.reg.\n"
         "\n"
         "The backups (the reserve copy of the original patch, the backed-up character\n"
         "saves and their history) are kept in $XDG_DATA_HOME/Kelvasto/Orrikan/backup,\n"
         "by default ~/.local/share/Kelvasto/Orrikan/backup. A portable copy of the\n"
         "program, one with a file tandrivel.portable or a folder backup beside it,\n"
         "keeps them in that folder backup instead.\n";
}

bool IsSystemHelpRequest(const std::string& /*argument*/) { return false; }

std::string SystemOptionsHelp() {
  return "\n"
         "Qt's own options, such as -platform NAME, -style NAME and -reverse, are\n"
         "handed on to Qt.\n";
}

// A program started from a terminal writes to it already.
void ReachTheConsole() {}

}  // namespace command_line
