#pragma once

#include <memory>
#include <string>

#include "storage/settings_store.h"

// The window's settings in a test: a file below the test's folder where the settings are a file,
// the user's own registry key on Windows (where the tests of the window take turns).

// Makes the settings the window will open fresh and empty, for a test whose folder is `root`.
void UseFreshSettings(const std::string& root);
// A store on those settings.
std::unique_ptr<storage::SettingsStore> OpenSettings(const std::string& root);
// Removes what the test left in them.
void ForgetSettings();
// The settings file below `root` (where the settings are a file).
std::string SettingsFile(const std::string& root);
