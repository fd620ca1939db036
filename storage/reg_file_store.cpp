#include "storage/reg_file_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/files.h"
#include "storage/posix_io.h"
#include "storage/reg_format.h"
#include "storage/replace_unix.h"

namespace storage {

namespace {

using reg::Canonical;
using reg::Content;
using reg::EnsureKey;
using reg::IsWithin;
using reg::Item;
using reg::Key;
using reg::KeyExists;
using reg::KeyPath;
using reg::Kind;
using reg::kRoot;

std::string ErrorText(int error) { return std::strerror(error); }

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

// ---- Files --------------------------------------------------------------------------------

using posix::Fd;
using posix::WriteAll;

bool ReadAll(int fd, std::string& data) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    data.append(buffer, static_cast<std::size_t>(got));
  }
}

std::optional<std::string> ReadFile(const std::string& path) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::string data;
  if (!fd.valid() || !ReadAll(fd.get(), data)) return std::nullopt;
  return data;
}

void SyncFolder(const std::string& path) { posix::SyncFolder(FolderPart(path)); }

// What identifies one version of the file on disk.
struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
  struct timespec changed {};

  static Stamp Of(const struct stat& st) {
    return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  bool operator==(const Stamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

// ---- The store ----------------------------------------------------------------------------

class RegFileStore final : public SettingsStore {
 public:
  RegFileStore(std::string path, ProblemSink problems)
      : path_(std::move(path)), lockPath_(path_ + ".lock"), problems_(std::move(problems)) {
    Refresh();
  }

  bool OpenKey(const std::string& path, bool create) override {
    Refresh();
    const std::optional<KeyPath> resolved = Resolve(path);
    if (!resolved) return false;
    const KeyPath known = Canonical(content_, *resolved);
    if (KeyExists(content_, known)) {
      SetCurrent(known);
      return true;
    }
    if (!create) return false;
    KeyPath made;
    Modify([&](Content& content) {
      bool changed = false;
      made = EnsureKey(content, *resolved, changed).path;
      return changed;
    });
    SetCurrent(made);
    return true;
  }

  void CloseKey() override { SetCurrent(std::nullopt); }

  bool DeleteKey(const std::string& path) override {
    Refresh();
    const std::optional<KeyPath> resolved = Resolve(path);
    if (!resolved || resolved->size() < 2 || !KeyExists(content_, *resolved)) return false;
    bool removed = false;
    Modify([&](Content& content) {
      removed = content.RemoveKeys([&](const Key& key) { return IsWithin(key.path, *resolved); });
      return removed;
    });
    return removed;
  }

  void GetValueNames(std::vector<std::string>& names) override {
    names.clear();
    Refresh();
    if (const Key* key = CurrentKey()) {
      for (const Item& item : key->items) {
        if (item.IsNamedValue()) names.push_back(item.name);
      }
    }
  }

  bool ValueExists(const std::string& name) override { return Find(name) != nullptr; }

  std::string ReadString(const std::string& name) override {
    const Item* item = Find(name);
    if (item == nullptr) return {};
    if (item->kind != Kind::kString) {
      throw StoreError("Invalid data type for value " + Quoted(name) + " in " + Quoted(path_) +
                       ": it is not a string");
    }
    return item->text;
  }

  void WriteString(const std::string& name, const std::string& text) override {
    Set(name, [&](Item& item) {
      item.kind = Kind::kString;
      item.text = text;
    });
  }

  bool ReadBool(const std::string& name) override {
    const Item* item = Find(name);
    if (item == nullptr) return false;
    if (item->kind != Kind::kDword) {
      throw StoreError("Invalid data type for value " + Quoted(name) + " in " + Quoted(path_) +
                       ": it is not a 32-bit number");
    }
    return item->number != 0;
  }

  void WriteBool(const std::string& name, bool flag) override {
    Set(name, [&](Item& item) {
      item.kind = Kind::kDword;
      item.number = flag ? 1 : 0;
    });
  }

  bool DeleteValue(const std::string& name) override {
    RequireKey(name);
    bool removed = false;
    Modify([&](Content& content) {
      Key* key = content.Find(*current_);
      removed = key != nullptr && key->RemoveValue(name);
      return removed;
    });
    return removed;
  }

  // The lock is held from the start of the batch to its end, so that the changes are applied to
  // what is on disk at the start and no other program's change comes in between.
  void BeginBatch() override {
    if (batchDepth_ > 0) {
      ++batchDepth_;
      return;
    }
    Fd lock = Lock();
    Refresh(Look::kAlways);
    batchLock_ = std::move(lock);
    batchChanged_ = false;
    batchDepth_ = 1;
  }

  void EndBatch() override {
    if (batchDepth_ == 0 || --batchDepth_ > 0) return;
    const Fd lock = std::move(batchLock_);  // released when the batch is saved
    if (std::exchange(batchChanged_, false)) SaveOrForget();
  }

  void BeginSnapshot() override {
    if (snapshotDepth_++ == 0) Refresh(Look::kAlways);
  }

  void EndSnapshot() override {
    if (snapshotDepth_ > 0) --snapshotDepth_;
  }

 private:
  std::string path_;
  std::string lockPath_;
  ProblemSink problems_;
  Content content_;             // what the file held when last read or written
  std::optional<Stamp> stamp_;  // that file's stamp; none while the file is missing
  Fd held_;                     // that file kept open, so that its inode is not reused
  std::string blocked_;         // why the file must not be written; empty when it may be
  std::optional<KeyPath> current_;
  const Key* currentKey_ = nullptr;  // current_ in content_, when currentKnown_
  bool currentKnown_ = false;
  int batchDepth_ = 0;
  Fd batchLock_;               // the lock, held while a batch is open
  bool batchChanged_ = false;  // whether the open batch has changes to save
  int snapshotDepth_ = 0;      // while above 0, reads take the content as it is
  // The file as last read, when a failed save made the content be read again: its damage, if
  // any, was reported already.
  std::optional<Stamp> rereading_;

  std::optional<KeyPath> Resolve(const std::string& path) const {
    KeyPath resolved;
    if (current_ && (path.empty() || path[0] != '\\')) {
      resolved = *current_;
    } else {
      resolved.emplace_back(kRoot);
    }
    std::string_view rest = path;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\\');
      const std::string_view part = rest.substr(0, end);
      if (part.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
      if (!part.empty()) resolved.emplace_back(part);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    return resolved;
  }

  // The current key in the content, looked up once for each content and current key.
  const Key* CurrentKey() {
    if (!currentKnown_) {
      currentKey_ = current_ ? content_.Find(*current_) : nullptr;
      currentKnown_ = true;
    }
    return currentKey_;
  }

  void SetCurrent(std::optional<KeyPath> path) {
    current_ = std::move(path);
    currentKnown_ = false;
  }

  // To be called whenever the content changes: the current key is looked up again.
  void ContentChanged() { currentKnown_ = false; }

  const Item* Find(const std::string& name) {
    Refresh();
    const Key* key = CurrentKey();
    return key == nullptr ? nullptr : key->FindValue(name);
  }

  void RequireKey(const std::string& name) const {
    if (!current_) {
      throw StoreError("Cannot change value " + Quoted(name) + " in " + Quoted(path_) +
                       ": no settings key is open");
    }
  }

  // Creates or replaces a value of the current key (which is made again if it went away).
  template <class Change>
  void Set(const std::string& name, Change change) {
    RequireKey(name);
    if (name.empty() || name.find_first_of("\r\n") != std::string::npos) {
      throw StoreError("Invalid value name " + Quoted(name) + " for " + Quoted(path_));
    }
    KeyPath made;
    Modify([&](Content& content) {
      bool unused = false;
      Key& key = EnsureKey(content, *current_, unused);
      made = key.path;
      bool added = false;
      Item& item = key.ValueNamed(name, added);
      change(item);
      item.data.clear();
      item.line.clear();
      return true;
    });
    SetCurrent(std::move(made));
  }

  // Applies `change` to what is on disk now and saves the result, under the lock; within a batch,
  // to what was on disk at its start, saved at its end. `change` returns false when it found
  // nothing to change, and changes nothing when it throws.
  template <class Change>
  void Modify(Change change) {
    if (batchDepth_ > 0) {
      if (!blocked_.empty()) {
        throw StoreError("Cannot save the settings to " + Quoted(path_) + ": " + blocked_);
      }
      if (Apply(change)) batchChanged_ = true;
      return;
    }
    const Fd lock = Lock();
    Refresh(Look::kAlways);
    if (!blocked_.empty()) {
      throw StoreError("Cannot save the settings to " + Quoted(path_) + ": " + blocked_);
    }
    // Changed in place: a copy of all the settings per change would cost more than the save.
    if (Apply(change)) SaveOrForget();
  }

  // Applies `change` to the content; the current key is looked up again afterwards, also when
  // `change` throws.
  template <class Change>
  bool Apply(Change& change) {
    struct Looked {
      RegFileStore& store;
      ~Looked() { store.ContentChanged(); }
    } again{*this};
    return change(content_);
  }

  // Saves the content; when that fails, what is on disk is read again at the next look, so that
  // the content holds no change that was not saved.
  void SaveOrForget() {
    try {
      Save(content_);
    } catch (...) {
      rereading_ = stamp_;
      stamp_.reset();
      throw;
    }
  }

  Fd Lock() {
    Fd lock(::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.valid()) {
      throw StoreError("Cannot save the settings to " + Quoted(path_) + ": cannot open " +
                       Quoted(lockPath_) + ": " + ErrorText(errno));
    }
    while (::flock(lock.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        throw StoreError("Cannot save the settings to " + Quoted(path_) + ": cannot lock " +
                         Quoted(lockPath_) + ": " + ErrorText(errno));
      }
    }
    return lock;
  }

  void Save(const Content& content) {
    const std::string data = reg::Serialize(content);
    // A settings file that is a link to a file elsewhere keeps being that link: the file it
    // leads to is the one replaced.
    const std::string file = posix::FollowLinks(path_);
    const auto fail = [&](int error) {
      throw StoreError("Cannot save the settings to " + Quoted(path_) + ": " + ErrorText(error));
    };
    std::optional<mode_t> keep_mode;
    struct stat old {};
    if (::stat(file.c_str(), &old) == 0) keep_mode = old.st_mode & 07777;
    posix::RemoveLeftovers(FolderPart(file));
    std::optional<posix::Replacement> replacement =
        posix::Replacement::Begin(file, 0600, keep_mode);
    if (!replacement) fail(errno);
    if (!WriteAll(replacement->fd(), data) || !replacement->Commit()) fail(errno);
    Fd fd = replacement->TakeFd();
    struct stat now {};
    if (::fstat(fd.get(), &now) == 0) {
      stamp_ = Stamp::Of(now);
    } else {
      stamp_.reset();  // read it again next time
    }
    Hold(std::move(fd));
  }

  enum class Look {
    kAlways,           // before a change, and at the start of a snapshot
    kOutsideSnapshot,  // before a read
  };

  // Reads the file again when it changed on disk since it was last read or written. Within a
  // batch the file is as it was at its start; within a snapshot, reads take it as it was at its
  // start or at the last change.
  void Refresh(Look look = Look::kOutsideSnapshot) {
    if (batchDepth_ > 0) return;
    if (look == Look::kOutsideSnapshot && snapshotDepth_ > 0 && !rereading_) return;
    const std::optional<Stamp> reread = std::exchange(rereading_, std::nullopt);
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
      const int error = errno;
      if (error == ENOENT) {
        Forget();  // no file yet: an empty store
        return;
      }
      Unreadable(std::nullopt, error);
      return;
    }
    if (stamp_ && *stamp_ == Stamp::Of(st)) return;
    Fd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
      Unreadable(Stamp::Of(st), errno);
      return;
    }
    std::string data;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      Unreadable(Stamp::Of(st), S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
      return;
    }
    if (!ReadAll(fd.get(), data)) {
      Unreadable(Stamp::Of(st), errno);
      return;
    }
    reg::Parsed parsed = reg::Parse(data);
    content_ = std::move(parsed.content);
    ContentChanged();
    stamp_ = Stamp::Of(st);
    Hold(std::move(fd));
    blocked_.clear();
    if (parsed.bad_lines > 0 && reread != stamp_) Damaged(data, parsed);
  }

  // Keeps `fd` open as the file last read or written, letting go of the one before.
  void Hold(Fd fd) { held_ = std::move(fd); }

  void Forget() {
    content_ = {};
    ContentChanged();
    stamp_.reset();
    Hold(Fd());
    blocked_.clear();
  }

  void Unreadable(std::optional<Stamp> stamp, int error) {
    const std::string why = "cannot read it: " + ErrorText(error);
    const bool reported = blocked_ == why && stamp_ == stamp;
    content_ = {};
    ContentChanged();
    Hold(Fd());
    stamp_ = stamp;
    blocked_ = why;
    if (!reported) {
      Report("The settings file " + Quoted(path_) + " cannot be read (" + ErrorText(error) +
             "); changes to the settings will not be saved.");
    }
  }

  void Damaged(const std::string& data, const reg::Parsed& parser) {
    std::string text = "The settings file " + Quoted(path_) + " is damaged: line " +
                       std::to_string(parser.first_bad_line) + " cannot be read (" +
                       parser.first_problem + ")";
    if (parser.bad_lines > 1) {
      text += "; " + std::to_string(parser.bad_lines) + " lines in all were skipped";
    }
    std::string error;
    const std::string copy = KeepCopy(data, error);
    if (copy.empty()) {
      blocked_ = "it is damaged and no copy of it could be kept (" + error + ")";
      text += ". No copy of it could be kept (" + error +
              "), so changes to the settings will not be saved.";
    } else {
      text += ". A copy of it was kept as " + Quoted(copy) +
              "; the settings that could be read are used.";
    }
    Report(text);
  }

  // Writes `data` to a new file beside the settings file, or finds an earlier copy holding the
  // same. Returns its name, or "" with `error` set.
  std::string KeepCopy(const std::string& data, std::string& error) const {
    for (int number = 1; number < 1000; ++number) {
      std::string name = path_ + ".damaged";
      if (number > 1) name += '.' + std::to_string(number);
      Fd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      if (!fd.valid()) {
        if (errno != EEXIST) {
          error = ErrorText(errno);
          return {};
        }
        if (ReadFile(name) == data) return name;
        continue;
      }
      if (!WriteAll(fd.get(), data) || ::fsync(fd.get()) != 0) {
        error = ErrorText(errno);
        fd.Reset();
        ::unlink(name.c_str());
        return {};
      }
      SyncFolder(name);
      return name;
    }
    error = "too many copies already";
    return {};
  }

  void Report(const std::string& text) const {
    if (problems_) problems_(text);
  }
};

}  // namespace

std::unique_ptr<SettingsStore> OpenRegFileStore(const std::string& path, ProblemSink problems) {
  return std::make_unique<RegFileStore>(path, std::move(problems));
}

}  // namespace storage
