// The window's settings in a test on Windows: the program's own key below the current user, in
// the tests' Wine prefix; the tests that use it take turns (CTest's RESOURCE_LOCK).
#include <windows.h>

#include "storage/registry_store.h"
#include "window/settings_world.h"

namespace {
void DeleteProgramKey() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kelvasto\\Orrikan"); }
}  // namespace

std::string SettingsFile(const std::string& /*root*/) { return {}; }

void UseFreshSettings(const std::string& /*root*/) { DeleteProgramKey(); }

std::unique_ptr<storage::SettingsStore> OpenSettings(const std::string& /*root*/) {
  return storage::OpenRegistryStore("");
}

void ForgetSettings() { DeleteProgramKey(); }
