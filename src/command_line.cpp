#include "src/command_line.h"

#include "build_config.h"

namespace command_line {

Request Parse(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--help") return Request::kHelp;
    if (argument == "--version") return Request::kVersion;
  }
  return Request::kRun;
}

std::string HelpText(storage::Placement placement) {
  // Laid out the way help2man reads it, since the manual page is made from this text.
  std::string text =
      "Usage: tandrivel [OPTION]\n"
      "Switch between Diablo II mods and back up character saves.\n"
      "\n"
      "Tandrivel keeps a catalogue of mod archives under titles of your own,\n"
      "activates one by copying it over the game's Patch_D2.mpq after keeping a\n"
      "reserve copy of the original patch, backs up and restores character saves,\n"
      "and starts the game. With no option it opens its window; any other argument\n"
      "is ignored.\n"
      "\n"
      "The settings (the mod catalogue, the game executable and the characters\n"
      "chosen for the automatic backup) are kept in\n"
      "$XDG_CONFIG_HOME/Kelvasto/Orrikan.reg, by default\n"
      "~/.config/Kelvasto/Orrikan.reg.\n"
      "\n";
  if (placement == storage::Placement::kPortable) {
    text +=
        "The backups (the reserve copy of the original patch, the backed-up character\n"
        "saves and their history) are kept in the folder backup beside the program,\n"
        "which is portable: copied into another folder, it keeps its backups there.\n";
  } else {
    text +=
        "The backups (the reserve copy of the original patch, the backed-up character\n"
        "saves and their history) are kept in $XDG_DATA_HOME/Kelvasto/Orrikan/backup,\n"
        "by default ~/.local/share/Kelvasto/Orrikan/backup.\n";
  }
  text +=
      "\n"
      "Options:\n"
      "      --help     print this help and exit\n"
      "      --version  print the version and exit\n";
  return text;
}

std::string VersionText() { return std::string("tandrivel (Tandrivel) ") + build::kVersion + "\n"; }

}  // namespace command_line
