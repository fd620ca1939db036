#include <windows.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

#include "storage/registry_store.h"
#include "storage/store_backends.h"
#include "storage/win_text.h"

namespace storage_test {

namespace {

using storage::win::Wide;

bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The registry of the user, below a key of the test's own so that no setting of a real
// installation is touched. The key goes with everything in it afterwards.
class RegistryWorld final : public StoreWorld {
 public:
  RegistryWorld() {
    std::random_device random;
    base_ = "Software\\Tandrivel tests\\" + std::to_string(random()) + std::to_string(random());
  }
  ~RegistryWorld() override {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(base_).c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tandrivel tests");  // when it is empty
  }

  std::unique_ptr<storage::SettingsStore> Open() override {
    return storage::OpenRegistryStore(base_);
  }

  void PutForeignValues(const std::string& key) override {
    HKEY handle = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, Wide(base_ + "\\" + key).c_str(), 0, nullptr, 0,
                          KEY_ALL_ACCESS, nullptr, &handle, nullptr) != ERROR_SUCCESS) {
      throw std::runtime_error("cannot make the key " + key);
    }
    const auto put = [&](const wchar_t* name, DWORD type, const void* data, std::size_t size) {
      ::RegSetValueExW(handle, name, 0, type, static_cast<const BYTE*>(data),
                       static_cast<DWORD>(size));
    };
    const unsigned char binary[] = {0x00, 0xFF, 0x10};
    put(L"Binary", REG_BINARY, binary, sizeof binary);
    put(L"Empty binary", REG_BINARY, nullptr, 0);
    const wchar_t multi[] = L"a\0b\0";
    put(L"Multi", REG_MULTI_SZ, multi, sizeof multi);
    const std::uint64_t qword = 1;
    put(L"Qword", REG_QWORD, &qword, sizeof qword);
    const wchar_t expand[] = L"%HOME%/D2";
    put(L"Expand", REG_EXPAND_SZ, expand, sizeof expand);
    ::RegCloseKey(handle);
  }

 private:
  std::string base_;
};

}  // namespace

std::vector<StoreBackend> StoreBackends() {
  // Wine's registry keeps a key's values sorted by name; Windows lists them as they were made.
  const bool wine = UnderWine();
  return {{wine ? "RegistryUnderWine" : "Registry",
           [] { return std::make_unique<RegistryWorld>(); }, wine}};
}

}  // namespace storage_test
