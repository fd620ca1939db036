// File faults on Windows: the read-only attribute and a handle that shares nothing. Windows has
// no limit on a file's size to set and no named pipes among files.
#include <windows.h>

#include <string>

#include "window/file_faults.h"

namespace {

std::wstring Wide(const std::string& text) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

bool SetReadOnly(const std::string& path, bool read_only) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  const DWORD wanted = read_only ? (attributes | FILE_ATTRIBUTE_READONLY)
                                 : (attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  return SetFileAttributesW(wide.c_str(), wanted) != 0;
}

}  // namespace

bool MakeReadOnly(const std::string& path) { return SetReadOnly(path, true); }
bool MakeWritable(const std::string& path) { return SetReadOnly(path, false); }

struct HeldFile::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
};

HeldFile::HeldFile(const std::string& path) : handle_(std::make_unique<Handle>()) {
  handle_->file = CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
}

HeldFile::~HeldFile() {
  if (handle_->file != INVALID_HANDLE_VALUE) CloseHandle(handle_->file);
}

bool HeldFile::held() const { return handle_->file != INVALID_HANDLE_VALUE; }

std::unique_ptr<FileSizeLimit> LimitFileSize(long /*bytes*/) { return nullptr; }

bool MakePipe(const std::string& /*path*/) { return false; }

// Windows frees a replaced file's space as it goes: nothing of it is held to count.
int HeldReplacedFiles(const std::string& /*folder*/) { return -1; }
