#pragma once

#include <memory>
#include <string>

#include "storage/settings_store.h"

namespace storage {

// Where the user's settings file lives: $XDG_CONFIG_HOME/Kelvasto/Orrikan.reg, with ~/.config
// standing in for an unset or empty XDG_CONFIG_HOME.
std::string UserStorePath();

// A settings store kept in a text file in the Windows registry export format ("Windows Registry
// Editor Version 5.00"), rooted at HKEY_CURRENT_USER.
//
// Every change is applied to what is on disk at that moment, under an exclusive lock, and saved
// at once by writing a temporary file beside it and renaming it over the old one; so two
// programs sharing the file never lose each other's changes and a crash loses nothing. Within a
// batch (BeginBatch to EndBatch) the lock is held throughout, the changes apply to what was on
// disk at its start, and they are saved the same way once, at its end. Reads
// look at the file again only when it changed on disk. A file that cannot be read fully is
// copied aside (its name + ".damaged") before anything is written to it, and the problem is
// reported to `problems` with the file's name and the line.
std::unique_ptr<SettingsStore> OpenRegFileStore(const std::string& path, ProblemSink problems);

}  // namespace storage
