#pragma once

// Text at the edge of the Windows API. The program's text is UTF-8 throughout; every call of a
// wide ("W") function converts its arguments with Wide() or WidePath() and its results with
// Utf8(). Windows only.
#include <windows.h>

#include <string>
#include <string_view>

namespace storage::win {

// UTF-8 to UTF-16; a byte that is no valid UTF-8 becomes U+FFFD.
std::wstring Wide(std::string_view text);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8(std::wstring_view text);

// A path for the file functions: UTF-16, and when it is too long for the classic limit of
// MAX_PATH (260) characters, made absolute and given the "\\?\" prefix that lifts the limit.
std::wstring WidePath(const std::string& path);

// The system's text for an error code, without the line break that ends it.
std::string ErrorText(DWORD error);

// Closes a handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(other.Release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }
  HANDLE Release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

}  // namespace storage::win
