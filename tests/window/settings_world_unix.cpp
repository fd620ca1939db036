// The window's settings in a test: the settings file below the test's folder.
#include <stdlib.h>

#include <filesystem>

#include "storage/reg_file_store.h"
#include "window/settings_world.h"

std::string SettingsFile(const std::string& root) {
  return (std::filesystem::path(root) / "config/Kelvasto/Orrikan.reg").string();
}

void UseFreshSettings(const std::string& root) {
  std::filesystem::create_directories(std::filesystem::path(root) / "config/Kelvasto");
  setenv("XDG_CONFIG_HOME", (std::filesystem::path(root) / "config").c_str(), 1);
}

std::unique_ptr<storage::SettingsStore> OpenSettings(const std::string& root) {
  return storage::OpenRegFileStore(SettingsFile(root), nullptr);
}

void ForgetSettings() {}  // the file goes with the test's folder
