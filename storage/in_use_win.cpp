// Files held open by other programs on Windows: a file that another program has open, however
// it shares it, cannot be opened by one that shares it with nobody.
#include "storage/win_text.h"
// After <windows.h>:
#include <string>
#include <vector>

#include "storage/files.h"
#include "storage/in_use.h"

namespace storage {

namespace {

bool HeldOpen(const std::string& path) {
  const HANDLE handle = ::CreateFileW(win::WidePath(path).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

bool HeldOpenElsewhere(const std::string& file, const std::string& folder) {
  if (!file.empty() && HeldOpen(file)) return true;
  if (folder.empty()) return false;
  for (const std::string& name : ListFolder(folder)) {
    if (HeldOpen(folder + name)) return true;
  }
  return false;
}

}  // namespace storage
