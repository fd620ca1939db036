#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace storage {

// A failure of the store that the calling handler does not catch: a write with no key open, a
// write the disk refuses, a read of a value of the wrong kind. Its text says what failed.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The per-user settings store: a tree of keys below the user's root, each key holding named
// values. Operations mirror the Windows registry class so that a registry backend can stand in
// for the file backend. Key paths use "\" as separator. Value names and key names compare
// without regard to letter case.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  // Opens the key at `path` and makes it the current key, closing any previous one. The path is
  // taken from the current key when one is open (and `path` does not start with "\"), from the
  // root otherwise. With `create` a missing key is created with its parents. False when the key
  // does not exist and was not created.
  virtual bool OpenKey(const std::string& path, bool create) = 0;
  // Closes the current key; afterwards there is none.
  virtual void CloseKey() = 0;
  // Deletes the key at `path` (resolved like OpenKey) with all its subkeys and values.
  virtual bool DeleteKey(const std::string& path) = 0;

  // Replaces the content of `names` with the names of all values of the current key, in the
  // order they were created. Empty when no key is open.
  virtual void GetValueNames(std::vector<std::string>& names) = 0;
  virtual bool ValueExists(const std::string& name) = 0;

  // A missing value, or no open key, gives "". A value that is not a string throws StoreError.
  virtual std::string ReadString(const std::string& name) = 0;
  // Creates or replaces a string value; throws StoreError when no key is open or saving fails.
  virtual void WriteString(const std::string& name, const std::string& text) = 0;
  // Reads a 32-bit integer value; true when not 0. A missing value gives false; a value of
  // another kind throws StoreError.
  virtual bool ReadBool(const std::string& name) = 0;
  // Creates or replaces a 32-bit integer value, 1 or 0.
  virtual void WriteBool(const std::string& name, bool flag) = 0;
  // Removes the value; false when there was none.
  virtual bool DeleteValue(const std::string& name) = 0;

  // Groups the changes up to the matching EndBatch into one save, for a store that saves each
  // change at once (a store that needs none does nothing). Batches nest; the outermost counts.
  // Another program's changes made before BeginBatch are kept, and none come in between.
  // Prefer SettingsBatch, which cannot forget EndBatch.
  virtual void BeginBatch() {}
  // Saves the changes of the batch; throws StoreError, with the changes lost, when that fails.
  virtual void EndBatch() {}

  // Up to the matching EndSnapshot, reads look at what is stored once, at the start, instead of
  // at every read, for a store that looks again at every read (a store that needs none does
  // nothing). Changes are still applied to what is stored at the moment they are made, and what
  // they find is read from then on. Snapshots nest; the outermost counts. Prefer
  // SettingsSnapshot, which cannot forget EndSnapshot.
  virtual void BeginSnapshot() {}
  virtual void EndSnapshot() {}
};

// A batch of changes for the lifetime of this object. The batch is saved at the end of the scope,
// also when the scope is left by an exception: changes made before it are kept. Saving throws
// StoreError only when no exception is on its way already (that one is the failure to report).
class SettingsBatch {
 public:
  explicit SettingsBatch(SettingsStore& store)
      : store_(store), exceptions_(std::uncaught_exceptions()) {
    store_.BeginBatch();
  }
  SettingsBatch(const SettingsBatch&) = delete;
  SettingsBatch& operator=(const SettingsBatch&) = delete;
  ~SettingsBatch() noexcept(false) {
    if (std::uncaught_exceptions() == exceptions_) {
      store_.EndBatch();
      return;
    }
    try {
      store_.EndBatch();
    } catch (const StoreError&) {
      // The exception already on its way ends the handler and is shown.
    }
  }

 private:
  SettingsStore& store_;
  int exceptions_;
};

// A snapshot of the settings for the lifetime of this object: one handler's many reads look at
// what is stored once, and another program's changes are seen by the next handler.
class SettingsSnapshot {
 public:
  explicit SettingsSnapshot(SettingsStore& store) : store_(store) { store_.BeginSnapshot(); }
  SettingsSnapshot(const SettingsSnapshot&) = delete;
  SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;
  ~SettingsSnapshot() { store_.EndSnapshot(); }

 private:
  SettingsStore& store_;
};

// Receives a problem found while reading the store that must reach the user but does not stop
// the program (a damaged settings file). The text names the file and the line.
using ProblemSink = std::function<void(const std::string& text)>;

// The store of the current user on this platform. `problems` may be empty.
std::unique_ptr<SettingsStore> CreateUserStore(ProblemSink problems);

}  // namespace storage
