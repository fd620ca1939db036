/*
 * Backs the store contract tests with a .reg text file in a temporary folder; stores opened from
 * one world share its path, so a test can write through one and read through another.
 */
#include "storage/reg_file_store.h"
#include "storage/storage_test_support.h"
#include "storage/store_backends.h"

namespace storage_test {

namespace {

class FileStoreWorld final : public StoreWorld {
 public:
  std::unique_ptr<storage::SettingsStore> Open() override {
    return storage::OpenRegFileStore(path_, {});
  }

  void PutForeignValues(const std::string& key) override {
    // Replaces the whole file, so settings written before this call are lost.
    WriteText(
        path_,
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" + key +
            "]\n"
            "\"Binary\"=hex:00,ff,10\n"
            "\"Empty binary\"=hex:\n"
            "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
            "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\n"
            "\"Expand\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,2f,00,44,00,32,00,00,00\n");
  }

 private:
  TempFolder folder_;
  // Built from folder_, so it must stay declared after it.
  std::string path_ = folder_ / "Orrikan.reg";
};

}  // namespace

std::vector<StoreBackend> StoreBackends() {
  return {{"FileStore", [] { return std::make_unique<FileStoreWorld>(); }, false}};
}

}  // namespace storage_test
