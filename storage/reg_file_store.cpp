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

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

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
      current_ = known;
      return true;
    }
    if (!create) return false;
    KeyPath made;
    Modify([&](Content& content) {
      bool changed = false;
      made = EnsureKey(content, *resolved, changed).path;
      return changed;
    });
    current_ = made;
    return true;
  }

  void CloseKey() override { current_.reset(); }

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

 private:
  std::string path_;
  std::string lockPath_;
  ProblemSink problems_;
  Content content_;             // what the file held when last read or written
  std::optional<Stamp> stamp_;  // that file's stamp; none while the file is missing
  Fd held_;                     // that file kept open, so that its inode is not reused
  std::string blocked_;         // why the file must not be written; empty when it may be
  std::optional<KeyPath> current_;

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

  const Key* CurrentKey() const { return current_ ? content_.Find(*current_) : nullptr; }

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
    current_ = made;
  }

  // Applies `change` to what is on disk now and saves the result, under the lock. `change`
  // returns false when it found nothing to change.
  template <class Change>
  void Modify(Change change) {
    const Fd lock(::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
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
    Refresh();
    if (!blocked_.empty()) {
      throw StoreError("Cannot save the settings to " + Quoted(path_) + ": " + blocked_);
    }
    Content next = content_;
    if (!change(next)) return;
    Save(next);
    content_ = std::move(next);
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
    posix::RemoveLeftovers(FolderPart(file), file.substr(FolderPart(file).size()));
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
    held_ = std::move(fd);
  }

  // Reads the file again when it changed on disk since it was last read or written.
  void Refresh() {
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
    stamp_ = Stamp::Of(st);
    held_ = std::move(fd);
    blocked_.clear();
    if (parsed.badLines > 0) Damaged(data, parsed);
  }

  void Forget() {
    content_ = {};
    stamp_.reset();
    held_.Reset();
    blocked_.clear();
  }

  void Unreadable(std::optional<Stamp> stamp, int error) {
    const std::string why = "cannot read it: " + ErrorText(error);
    const bool reported = blocked_ == why && stamp_ == stamp;
    content_ = {};
    held_.Reset();
    stamp_ = stamp;
    blocked_ = why;
    if (!reported) {
      Report("The settings file " + Quoted(path_) + " cannot be read (" + ErrorText(error) +
             "); changes to the settings will not be saved.");
    }
  }

  void Damaged(const std::string& data, const reg::Parsed& parser) {
    std::string text = "The settings file " + Quoted(path_) + " is damaged: line " +
                       std::to_string(parser.firstBadLine) + " cannot be read (" +
                       parser.firstProblem + ")";
    if (parser.badLines > 1) {
      text += "; " + std::to_string(parser.badLines) + " lines in all were skipped";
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
      const std::string name =
          path_ + ".damaged" + (number == 1 ? std::string() : "." + std::to_string(number));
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
