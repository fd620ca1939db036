/*
 * Stores settings as values of Windows registry keys through one cursor-like current key: OpenKey
 * selects it, and the value methods then act on it until CloseKey or another OpenKey. Paths are
 * resolved against that current key or the store's root and tidied before they reach the system.
 * Reads go through Query, which fetches a value's type and raw bytes, and writes go through Set,
 * which can make a deleted key again. With no key open, reads give empty results while writes and
 * DeleteValue throw StoreError.
 */
#include "storage/registry_store.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "storage/win_text.h"

namespace storage {

namespace {

using win::Utf8;
using win::Wide;

constexpr std::string_view kRootName = "HKEY_CURRENT_USER";

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// `path` without separators at its ends and with each run of them made one.
std::string Tidy(std::string_view path) {
  std::string tidy;
  for (const char c : path) {
    // Skipping a separator at the start or after another leaves at most one at the end, so a
    // single pop_back finishes the job: "\A\\B\" becomes "A\B".
    if (c == '\\' && (tidy.empty() || tidy.back() == '\\')) continue;
    tidy += c;
  }
  if (!tidy.empty() && tidy.back() == '\\') tidy.pop_back();
  return tidy;
}

std::string Joined(const std::string& folder, const std::string& name) {
  // An empty side adds no separator, so joining "" and "A" gives "A", not "\A", which Resolve
  // would read as starting from the root.
  if (folder.empty()) return name;
  if (name.empty()) return folder;
  return folder + "\\" + name;
}

class RegistryStore final : public SettingsStore {
 public:
  explicit RegistryStore(const std::string& base) : base_(Tidy(base)) {
    // With an empty base, root_ keeps its initial HKEY_CURRENT_USER, a predefined handle that the
    // destructor must not close.
    if (base_.empty()) return;
    HKEY root = nullptr;
    const LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, Wide(base_).c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &root, nullptr);
    if (status != ERROR_SUCCESS) {
      throw StoreError("Cannot open the settings key " + Quoted(Describe({})) + ": " +
                       win::ErrorText(static_cast<DWORD>(status)));
    }
    root_ = root;
  }
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;
  ~RegistryStore() override {
    CloseKey();
    if (root_ != HKEY_CURRENT_USER) ::RegCloseKey(root_);
  }

  // Opens or creates the key and makes it current. On failure it returns false and the key that
  // was open before stays current, because the old handle is closed only after the new one is in
  // hand.
  bool OpenKey(const std::string& path, bool create) override {
    const std::string wanted = Resolve(path);
    HKEY key = nullptr;
    const std::wstring wide = Wide(wanted);
    const LSTATUS status = create ? ::RegCreateKeyExW(root_, wide.c_str(), 0, nullptr, 0,
                                                      KEY_ALL_ACCESS, nullptr, &key, nullptr)
                                  : ::RegOpenKeyExW(root_, wide.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (status != ERROR_SUCCESS) return false;
    CloseKey();
    current_ = key;
    currentPath_ = wanted;
    return true;
  }

  void CloseKey() override {
    if (current_ != nullptr) ::RegCloseKey(current_);
    current_ = nullptr;
    currentPath_.reset();
  }

  // An empty path with a key open resolves to that key itself, which is then deleted with all
  // below it. The current handle is not closed here; a later write through it gets
  // ERROR_KEY_DELETED, which Set handles.
  bool DeleteKey(const std::string& path) override {
    const std::string doomed = Resolve(path);
    if (doomed.empty()) return false;  // the root stays
    return ::RegDeleteTreeW(root_, Wide(doomed).c_str()) == ERROR_SUCCESS;
  }

  void GetValueNames(std::vector<std::string>& names) override {
    names.clear();
    if (current_ == nullptr) return;
    DWORD longest = 0;
    if (::RegQueryInfoKeyW(current_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &longest, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return;
    }
    // The reported longest length leaves out the terminating zero, but the buffer for
    // RegEnumValueW must have room for it.
    std::wstring name(longest + 1, L'\0');
    for (DWORD index = 0;;) {
      // The call overwrites length with the name's own length, so it is set back to the full
      // buffer size each time round.
      DWORD length = static_cast<DWORD>(name.size());
      const LSTATUS status = ::RegEnumValueW(current_, index, name.data(), &length, nullptr,
                                             nullptr, nullptr, nullptr);
      if (status == ERROR_MORE_DATA) {  // a value added since the size was asked
        name.resize(name.size() * 2);
        // The index is not advanced, so the same value is asked for again with the larger buffer.
        continue;
      }
      if (status != ERROR_SUCCESS) break;
      // The unnamed default value is no setting of the program's.
      if (length > 0) names.push_back(Utf8(std::wstring_view(name.data(), length)));
      ++index;
    }
  }

  bool ValueExists(const std::string& name) override {
    return current_ != nullptr && !name.empty() && Query(name).has_value();
  }

  std::string ReadString(const std::string& name) override {
    if (current_ == nullptr || name.empty()) return {};
    const std::optional<Value> value = Query(name);
    if (!value) return {};
    if (value->type != REG_SZ && value->type != REG_EXPAND_SZ) {
      throw StoreError("Invalid data type for value " + Quoted(name) + " in " +
                       Quoted(Describe(*currentPath_)) + ": it is not a string");
    }
    // An odd trailing byte is dropped: 7 bytes make 3 characters, and the copy below takes just 6
    // bytes.
    std::wstring text(value->data.size() / sizeof(wchar_t), L'\0');
    value->data.copy(reinterpret_cast<char*>(text.data()), text.size() * sizeof(wchar_t));
    // The stored text may or may not end with its terminating zeros.
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return Utf8(text);
  }

  void WriteString(const std::string& name, const std::string& text) override {
    const std::wstring wide = Wide(text);
    // The size is in bytes and counts the terminating zero, as REG_SZ expects: "ab" takes (2 + 1)
    // * 2 = 6.
    const auto size = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    Set(name, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()), size);
  }

  bool ReadBool(const std::string& name) override {
    if (current_ == nullptr || name.empty()) return false;
    const std::optional<Value> value = Query(name);
    if (!value) return false;
    if (value->type != REG_DWORD || value->data.size() != sizeof(std::uint32_t)) {
      throw StoreError("Invalid data type for value " + Quoted(name) + " in " +
                       Quoted(Describe(*currentPath_)) + ": it is not a 32-bit number");
    }
    // Any nonzero byte means true, so 256 counts as well as 1.
    return value->data.find_first_not_of('\0') != std::string::npos;
  }

  void WriteBool(const std::string& name, bool flag) override {
    const DWORD number = flag ? 1 : 0;
    Set(name, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  }

  bool DeleteValue(const std::string& name) override {
    RequireKey(name);
    LSTATUS status = ::RegDeleteValueW(current_, Wide(name).c_str());
    if (status == ERROR_KEY_DELETED) return false;  // gone with its key
    if (status == ERROR_FILE_NOT_FOUND) return false;
    if (status != ERROR_SUCCESS) Fail(name, status);
    return true;
  }

 private:
  struct Value {
    DWORD type = REG_NONE;
    std::string data;
  };

  std::string base_;
  HKEY root_ = HKEY_CURRENT_USER;
  // Set and cleared together with currentPath_, so the path may be dereferenced whenever this is
  // not null.
  HKEY current_ = nullptr;
  std::optional<std::string> currentPath_;  // below the root, as opened

  // The key path below the root that `path` names: from the current key unless it starts with
  // "\" or none is open.
  std::string Resolve(const std::string& path) const {
    // With "A\B" open, "C" gives "A\B\C", "\C" gives "C" and "" gives "A\B".
    if (currentPath_ && (path.empty() || path[0] != '\\')) return Tidy(Joined(*currentPath_, path));
    return Tidy(path);
  }

  // The key's full name, for messages.
  std::string Describe(const std::string& path) const {
    return Joined(Joined(std::string(kRootName), base_), path);
  }

  // Needs an open key. A 6-byte value takes two passes, one for the size and one for the data; if
  // it grew to 10 bytes in between, a third follows. An empty value returns on the first pass.
  // Callers cannot tell a missing value from one that failed to read.
  std::optional<Value> Query(const std::string& name) const {
    const std::wstring wide = Wide(name);
    Value value;
    DWORD size = 0;
    for (;;) {
      value.data.resize(size);
      DWORD got = size;
      const LSTATUS status = ::RegQueryValueExW(
          current_, wide.c_str(), nullptr, &value.type,
          size == 0 ? nullptr : reinterpret_cast<BYTE*>(value.data.data()), &got);
      if (status == ERROR_SUCCESS && (size != 0 || got == 0)) {
        value.data.resize(got);
        return value;
      }
      // The first call asks for the size only; ERROR_MORE_DATA when the value grew since.
      if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) return std::nullopt;
      size = got;
    }
  }

  void RequireKey(const std::string& name) const {
    if (current_ == nullptr) {
      throw StoreError("Cannot change value " + Quoted(name) + " in " + Quoted(Describe({})) +
                       ": no settings key is open");
    }
  }

  // Both callers run RequireKey first, which is what makes currentPath_ safe to dereference here.
  [[noreturn]] void Fail(const std::string& name, LSTATUS status) const {
    throw StoreError("Cannot change value " + Quoted(name) + " in " +
                     Quoted(Describe(*currentPath_)) + ": " +
                     win::ErrorText(static_cast<DWORD>(status)));
  }

  // Creates or replaces a value of the current key, which is made again when it was deleted
  // since it was opened (by this store or another program).
  void Set(const std::string& name, DWORD type, const BYTE* data, DWORD size) {
    RequireKey(name);
    if (name.empty()) throw StoreError("Invalid value name " + Quoted(name));
    const std::wstring wide = Wide(name);
    LSTATUS status = ::RegSetValueExW(current_, wide.c_str(), 0, type, data, size);
    if (status == ERROR_KEY_DELETED) {
      const std::string path = *currentPath_;
      // The leading "\" makes Resolve start from the root; without it, a current key "A" would
      // turn into "A\A". If this fails, the old path is still set for the message, which reports
      // the original status.
      if (!OpenKey("\\" + path, true)) Fail(name, status);
      status = ::RegSetValueExW(current_, wide.c_str(), 0, type, data, size);
    }
    if (status != ERROR_SUCCESS) Fail(name, status);
  }
};

}  // namespace

std::unique_ptr<SettingsStore> OpenRegistryStore(const std::string& base) {
  return std::make_unique<RegistryStore>(base);
}

}  // namespace storage
