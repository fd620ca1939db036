/*
 * Converts strings, paths and error codes between the program's UTF-8 and the wide Windows API.
 * Both conversions ask for the length first and then fill a buffer of that size; the path and
 * error functions build on them.
 */
#include "storage/win_text.h"

#include <climits>

namespace storage::win {

std::wstring Wide(std::string_view text) {
  // The API takes lengths as int and treats a length of zero as an error, so both cases give an
  // empty result.
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::wstring WidePath(const std::string& path) {
  std::wstring wide = Wide(path);
  // CreateDirectoryW already stops at MAX_PATH - 12, room for an 8.3 name inside the folder.
  constexpr std::size_t kClassicLimit = MAX_PATH - 12;
  // Short paths stay as they are, relative ones included; a path that already has the prefix must
  // not get it twice.
  if (wide.size() < kClassicLimit || wide.starts_with(L"\\\\?\\")) return wide;
  DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  size = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  // With too small a buffer the call returns the size needed, terminator included; on success it
  // returns the length without it. A path that grew between the two calls is therefore returned
  // unprefixed.
  if (size == 0 || size >= full.size()) return wide;
  full.resize(size);
  // The prefixed form is taken literally: "/" is no separator there.
  for (wchar_t& c : full) {
    if (c == L'/') c = L'\\';
  }
  // \\server\share\a becomes \\?\UNC\server\share\a.
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string ErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer, length);
  ::LocalFree(buffer);
  // Takes off closing full stops and spaces too, so the text can stand inside a longer message.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) return "error " + std::to_string(error);
  return Utf8(text);
}

}  // namespace storage::win
