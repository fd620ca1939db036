#pragma once

// The settings store backends of this platform, each in a world of its own for one test: the
// file store on Linux, the registry on Windows. store_test.cpp checks the store's contract on
// every one of them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/settings_store.h"

namespace storage_test {

class StoreWorld {
 public:
  virtual ~StoreWorld() = default;
  // A new store object on this world's settings, as a new run of the program opens it.
  virtual std::unique_ptr<storage::SettingsStore> Open() = 0;
  // Puts values of kinds that the program never writes into the key at `key` (from the root),
  // which must not exist yet: "Binary" (bytes 00 ff 10), "Empty binary" (no bytes), "Multi" (the
  // texts "a" and "b"), "Qword" (the 64-bit number 1) and "Expand" (an expandable text,
  // "%HOME%/D2").
  virtual void PutForeignValues(const std::string& key) = 0;
};

struct StoreBackend {
  std::string name;  // part of each test's name
  std::function<std::unique_ptr<StoreWorld>()> make;
  // The backend lists value names sorted by name, not in the order they were created.
  bool names_sorted = false;
};

std::vector<StoreBackend> StoreBackends();

}  // namespace storage_test
