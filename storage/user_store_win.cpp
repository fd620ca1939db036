#include "storage/registry_store.h"

namespace storage {

// The settings live in the registry itself; nothing there can be damaged in a way that the
// program would have to report.
std::unique_ptr<SettingsStore> CreateUserStore(ProblemSink /*problems*/) {
  return OpenRegistryStore("");
}

}  // namespace storage
