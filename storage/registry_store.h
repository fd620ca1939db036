#pragma once

#include <memory>
#include <string>

#include "storage/settings_store.h"

namespace storage {

// A settings store on the Windows registry below HKEY_CURRENT_USER. `base` is the key, below
// HKEY_CURRENT_USER, that the store takes as its root (created when missing); "" is
// HKEY_CURRENT_USER itself, as the program uses it. Text values are REG_SZ (REG_EXPAND_SZ is read
// as it is written, unexpanded), the switches REG_DWORD. Windows only.
std::unique_ptr<SettingsStore> OpenRegistryStore(const std::string& base);

}  // namespace storage
