#include "storage/reg_file_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "storage/files.h"
#include "storage/posix_io.h"
#include "storage/replace_unix.h"
#include "storage/text.h"
#include "storage/utf8.h"

namespace storage {

namespace {

constexpr std::string_view kSignature = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRoot = "HKEY_CURRENT_USER";
constexpr std::size_t kHexLineWidth = 80;

std::string ErrorText(int error) { return std::strerror(error); }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// ---- The content of a settings file ------------------------------------------------------

// Key path components, the first being the root's name ("HKEY_CURRENT_USER").
using KeyPath = std::vector<std::string>;

enum class Kind { kString, kDword, kOther, kComment };

struct Item {
  Kind kind = Kind::kString;
  std::string name;  // unescaped; empty for the default value ("@") and for comments
  bool isDefault = false;
  std::string text;          // kString: the text
  std::uint32_t number = 0;  // kDword: the number
  std::string data;          // the data part as found in the file; empty once set here
  std::string line;          // the whole item as found in the file; empty once changed here

  bool IsNamedValue() const { return kind != Kind::kComment && !isDefault; }
};

std::string JoinPath(const KeyPath& path) {
  std::string joined;
  for (const std::string& part : path) {
    if (!joined.empty()) joined += '\\';
    joined += part;
  }
  return joined;
}

struct Key {
  explicit Key(KeyPath keyPath) : path(std::move(keyPath)) {}

  KeyPath path;
  // Values and comments, in the order of the file or of creation. Named values are added only
  // through ValueNamed and removed only through RemoveValue, which keep `named` in step.
  std::vector<Item> items;
  // The position in `items` of each named value, by its name folded with FoldCase.
  std::unordered_map<std::string, std::size_t> named;

  Item* FindValue(std::string_view name) {
    const auto it = named.find(FoldCase(name));
    return it == named.end() ? nullptr : &items[it->second];
  }
  const Item* FindValue(std::string_view name) const {
    return const_cast<Key*>(this)->FindValue(name);
  }

  // The named value called `name` (in any case); when there is none, a new string value of that
  // name, added at the end. `added` tells which.
  Item& ValueNamed(const std::string& name, bool& added) {
    const auto [it, isNew] = named.try_emplace(FoldCase(name), items.size());
    added = isNew;
    if (isNew) {
      items.emplace_back();
      items.back().name = name;
    }
    return items[it->second];
  }

  // Removes the named value called `name` (in any case); false when there is none.
  bool RemoveValue(std::string_view name) {
    const auto it = named.find(FoldCase(name));
    if (it == named.end()) return false;
    const std::size_t position = it->second;
    named.erase(it);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(position));
    for (auto& entry : named) {
      if (entry.second > position) --entry.second;
    }
    return true;
  }
};

struct Content {
  std::vector<std::string> preamble;  // comment lines before the first key
  // The keys in the order of the file. Keys are added and removed only through the functions
  // below, which keep `index` in step.
  std::vector<Key> keys;
  // The position in `keys` of each key, by its path joined and folded with FoldCase.
  std::unordered_map<std::string, std::size_t> index;

  static std::string IndexName(const KeyPath& path) { return FoldCase(JoinPath(path)); }

  std::optional<std::size_t> Position(const KeyPath& path) const {
    const auto it = index.find(IndexName(path));
    if (it == index.end()) return std::nullopt;
    return it->second;
  }
  Key* Find(const KeyPath& path) {
    const std::optional<std::size_t> position = Position(path);
    return position ? &keys[*position] : nullptr;
  }
  const Key* Find(const KeyPath& path) const { return const_cast<Content*>(this)->Find(path); }

  // The position of the key at `path` (in any case); when there is none, of a new key with that
  // path, added at the end.
  std::size_t Open(KeyPath path) {
    const auto [it, isNew] = index.try_emplace(IndexName(path), keys.size());
    if (isNew) keys.emplace_back(std::move(path));
    return it->second;
  }
  // Adds a key (which must not be there yet) at `position`.
  void Insert(std::size_t position, KeyPath path) {
    keys.emplace(keys.begin() + static_cast<std::ptrdiff_t>(position), std::move(path));
    Reindex();
  }
  // Removes the keys for which `within` is true; false when there was none.
  template <class Predicate>
  bool RemoveKeys(Predicate within) {
    const auto end = std::remove_if(keys.begin(), keys.end(), within);
    if (end == keys.end()) return false;
    keys.erase(end, keys.end());
    Reindex();
    return true;
  }

 private:
  void Reindex() {
    index.clear();
    for (std::size_t k = 0; k < keys.size(); ++k) index.emplace(IndexName(keys[k].path), k);
  }
};

// True when `inner` is `outer` or lies below it.
bool IsWithin(const KeyPath& inner, const KeyPath& outer) {
  if (inner.size() < outer.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    if (!EqualsNoCase(inner[i], outer[i])) return false;
  }
  return true;
}

// A key exists when it is written in the file or when a key below it is (as in a registry
// export, where a key's header implies its parents). The user's root always exists.
bool KeyExists(const Content& content, const KeyPath& path) {
  if (path.size() == 1 && EqualsNoCase(path[0], kRoot)) return true;
  return std::any_of(content.keys.begin(), content.keys.end(),
                     [&](const Key& key) { return IsWithin(key.path, path); });
}

// `path` with every component that names an existing key spelled as in the file.
KeyPath Canonical(const Content& content, KeyPath path) {
  for (std::size_t depth = 0; depth < path.size(); ++depth) {
    const KeyPath prefix(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth + 1));
    for (const Key& key : content.keys) {
      if (IsWithin(key.path, prefix)) {
        path[depth] = key.path[depth];
        break;
      }
    }
  }
  return path;
}

// Makes sure the key and its parents below the root are written in the file; a new key goes
// right after its parent's subtree. Returns the key, whose path is spelt as in the file;
// `changed` tells whether anything was added.
Key& EnsureKey(Content& content, const KeyPath& wanted, bool& changed) {
  const KeyPath path = Canonical(content, wanted);
  const std::size_t first = path.size() == 1 ? 1 : 2;
  std::size_t at = 0;
  for (std::size_t depth = first; depth <= path.size(); ++depth) {
    const KeyPath prefix(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth));
    if (const std::optional<std::size_t> found = content.Position(prefix)) {
      at = *found;
      continue;
    }
    const KeyPath parent(prefix.begin(), prefix.end() - 1);
    at = content.keys.size();
    if (depth == 1) {
      at = 0;
    } else {
      for (std::size_t k = 0; k < content.keys.size(); ++k) {
        if (IsWithin(content.keys[k].path, parent)) at = k + 1;
      }
    }
    content.Insert(at, prefix);
    changed = true;
  }
  return content.keys[at];
}

// ---- Reading ------------------------------------------------------------------------------

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Reads a quoted text starting at text[pos] == '"', where "\\" and "\"" stand for "\" and """.
bool ReadQuoted(std::string_view text, std::size_t& pos, std::string& out, std::string& why) {
  ++pos;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c == '"') return true;
    if (c == '\\') {
      if (pos < text.size() && (text[pos] == '\\' || text[pos] == '"')) {
        out += text[pos++];
        continue;
      }
      why = "bad escape in a quoted text";
      return false;
    }
    out += c;
  }
  why = "a quoted text is not closed";
  return false;
}

class Parser {
 public:
  explicit Parser(std::string_view data) { SplitLines(data); }

  Content content;
  int badLines = 0;
  std::size_t firstBadLine = 0;
  std::string firstProblem;

  void Run() {
    // A file with nothing in it holds no settings: there is nothing to keep or to report.
    if (std::all_of(lines_.begin(), lines_.end(),
                    [](std::string_view line) { return TrimSpaces(line).empty(); })) {
      return;
    }
    std::size_t start = 1;
    const std::string_view first = TrimSpaces(lines_[0]);
    if (first != kSignature) {
      Bad(1, "the first line is not \"" + std::string(kSignature) + "\"");
      // Go on with that line when it is content, so that only the signature is lost.
      if (!first.empty() && (first[0] == '[' || first[0] == '"' || first[0] == '@')) start = 0;
    }
    for (std::size_t i = start; i < lines_.size(); ++i) Line(i);
  }

 private:
  std::vector<std::string_view> lines_;
  std::string converted_;  // the text of a UTF-16 file, as UTF-8
  std::optional<std::size_t> key_;
  bool seenHeader_ = false;
  std::unordered_map<std::size_t, std::size_t> defaults_;  // key position → its "@" item

  void SplitLines(std::string_view data) {
    if (data.size() >= 2 && data[0] == '\xFF' && data[1] == '\xFE') {
      converted_ = utf8::FromUtf16Le(data.substr(2));
      data = converted_;
    } else if (data.substr(0, 3) == "\xEF\xBB\xBF") {
      data.remove_prefix(3);
    }
    while (!data.empty()) {
      const std::size_t end = data.find('\n');
      std::string_view line = data.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines_.push_back(line);
      if (end == std::string_view::npos) break;
      data.remove_prefix(end + 1);
    }
  }

  void Bad(std::size_t lineNumber, std::string why) {
    if (lineNumber == firstBadLine) return;  // the same line already counted
    if (badLines++ == 0) {
      firstBadLine = lineNumber;
      firstProblem = std::move(why);
    }
  }

  void Line(std::size_t& i) {
    const std::string_view text = TrimSpaces(lines_[i]);
    if (text.empty()) return;
    if (text[0] == ';') {
      if (key_) {
        content.keys[*key_].items.push_back(
            Item{Kind::kComment, {}, false, {}, 0, {}, std::string(lines_[i])});
      } else if (!seenHeader_) {
        content.preamble.emplace_back(lines_[i]);
      }
      return;
    }
    if (text[0] == '[') {
      Header(i, text);
      return;
    }
    if (text[0] == '"' || text[0] == '@') {
      Value(i);
      return;
    }
    Bad(i + 1, "not a key, a value or a comment");
  }

  void Header(std::size_t i, std::string_view text) {
    seenHeader_ = true;
    key_.reset();
    if (text.back() != ']' || text.size() < 3 || text[1] == '-') {
      Bad(i + 1, "not a key header");
      return;
    }
    KeyPath path;
    std::string_view inner = text.substr(1, text.size() - 2);
    for (;;) {
      const std::size_t end = inner.find('\\');
      const std::string_view part = inner.substr(0, end);
      if (part.empty()) {
        Bad(i + 1, "a key name is empty");
        return;
      }
      path.emplace_back(part);
      if (end == std::string_view::npos) break;
      inner.remove_prefix(end + 1);
    }
    key_ = content.Open(std::move(path));
  }

  // A value line, with the continuation lines of a hex list; `i` ends on its last line.
  void Value(std::size_t& i) {
    const std::size_t first = i;
    Item item;
    std::string why;
    const bool ok = ReadValue(i, item, why);
    item.line.clear();
    for (std::size_t k = first; k <= i && k < lines_.size(); ++k) {
      if (k > first) item.line += '\n';
      item.line += lines_[k];
    }
    if (!ok) {
      Bad(i + 1, why);
      return;
    }
    if (!key_) {
      Bad(first + 1, "a value outside of a key");
      return;
    }
    Key& key = content.keys[*key_];
    Item* existing = nullptr;
    if (item.isDefault) {
      const auto [it, added] = defaults_.try_emplace(*key_, key.items.size());
      if (added) {
        key.items.push_back(std::move(item));
        return;
      }
      existing = &key.items[it->second];
    } else {
      bool added = false;
      existing = &key.ValueNamed(item.name, added);
      if (added) {
        *existing = std::move(item);
        return;
      }
    }
    // A value given twice: the later data wins, the first spelling of the name stays.
    const bool sameSpelling = existing->name == item.name;
    item.name = existing->name;
    if (!sameSpelling) item.line.clear();
    *existing = std::move(item);
  }

  bool ReadValue(std::size_t& i, Item& item, std::string& why) {
    std::string_view text = lines_[i];
    std::size_t pos = 0;
    while (IsSpace(text[pos])) ++pos;
    if (text[pos] == '@') {
      item.isDefault = true;
      ++pos;
    } else if (!ReadQuoted(text, pos, item.name, why)) {
      return false;
    }
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    if (pos == text.size() || text[pos] != '=') {
      why = "no \"=\" after the value's name";
      return false;
    }
    ++pos;
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    const std::size_t dataStart = pos;
    const std::size_t firstLine = i;
    std::string_view rest = text.substr(pos);
    if (!rest.empty() && rest[0] == '"') {
      item.kind = Kind::kString;
      if (!ReadQuoted(text, pos, item.text, why)) return false;
      if (!TrimSpaces(text.substr(pos)).empty()) {
        why = "text after a quoted value";
        return false;
      }
    } else if (StartsWithNoCase(rest, "dword:")) {
      const std::string_view digits = TrimSpaces(rest.substr(6));
      if (digits.empty() || digits.size() > 8) {
        why = "bad dword";
        return false;
      }
      std::uint32_t number = 0;
      for (const char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) {
          why = "bad dword";
          return false;
        }
        number = number << 4 | static_cast<std::uint32_t>(digit);
      }
      item.kind = Kind::kDword;
      item.number = number;
    } else if (StartsWithNoCase(rest, "hex")) {
      if (!ReadHex(i, pos + 3, item, why)) return false;
    } else {
      why = "unknown kind of value";
      return false;
    }
    // The data part as written, continuation lines included.
    item.data = std::string(text.substr(dataStart));
    for (std::size_t k = firstLine + 1; k <= i; ++k) {
      item.data += '\n';
      item.data += lines_[k];
    }
    return true;
  }

  // Reads "hex:" or "hex(N):" and its comma-separated bytes from lines_[i] at `pos` on; a line
  // ending in "\" goes on in the next line.
  bool ReadHex(std::size_t& i, std::size_t pos, Item& item, std::string& why) {
    std::string_view text = lines_[i];
    unsigned type = 3;  // plain "hex:" is binary data
    if (pos < text.size() && text[pos] == '(') {
      ++pos;
      type = 0;
      std::size_t digits = 0;
      while (pos < text.size() && HexDigit(text[pos]) >= 0 && digits < 8) {
        type = type << 4 | static_cast<unsigned>(HexDigit(text[pos++]));
        ++digits;
      }
      if (digits == 0 || pos >= text.size() || text[pos] != ')') {
        why = "bad hex value type";
        return false;
      }
      ++pos;
    }
    if (pos >= text.size() || text[pos] != ':') {
      why = "bad hex value type";
      return false;
    }
    ++pos;
    std::string bytes;
    bool needByte = false;  // after a comma
    for (;;) {
      while (pos < text.size() && IsSpace(text[pos])) ++pos;
      if (pos == text.size()) {
        if (needByte) {
          why = "bad hex";
          return false;
        }
        break;
      }
      if (text[pos] == '\\' && TrimSpaces(text.substr(pos + 1)).empty()) {
        if (i + 1 >= lines_.size()) {
          why = "bad hex: the file ends inside a value";
          return false;
        }
        text = lines_[++i];
        pos = 0;
        continue;
      }
      int value = HexDigit(text[pos]);
      if (value < 0) {
        why = "bad hex";
        return false;
      }
      ++pos;
      if (pos < text.size() && HexDigit(text[pos]) >= 0) value = value << 4 | HexDigit(text[pos++]);
      bytes += static_cast<char>(value);
      while (pos < text.size() && IsSpace(text[pos])) ++pos;
      if (pos == text.size()) break;
      if (text[pos] != ',') {
        why = "bad hex";
        return false;
      }
      ++pos;
      needByte = true;
    }
    if (type == 1 || type == 2) {
      std::string text16 = bytes;
      for (std::size_t k = 0; k + 1 < text16.size(); k += 2) {
        if (text16[k] == '\0' && text16[k + 1] == '\0') {
          text16.resize(k);
          break;
        }
      }
      item.kind = Kind::kString;
      item.text = utf8::FromUtf16Le(text16);
    } else if (type == 4 && bytes.size() == 4) {
      item.kind = Kind::kDword;
      for (std::size_t k = 4; k-- > 0;) {
        item.number = item.number << 8 | static_cast<unsigned char>(bytes[k]);
      }
    } else {
      item.kind = Kind::kOther;
    }
    return true;
  }
};

// ---- Writing ------------------------------------------------------------------------------

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

bool NeedsHex(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// `head` followed by the bytes as "xx,xx,...", wrapped like the registry editor does.
std::string HexList(std::string head, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = std::move(head);
  std::size_t column = out.size();
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const auto byte = static_cast<unsigned char>(bytes[k]);
    if (k > 0) {
      if (column + 3 + 2 > kHexLineWidth) {  // ",xx" and room for ",\"
        out += ",\\\n  ";
        column = 2;
      } else {
        out += ',';
        ++column;
      }
    }
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xFu];
    column += 2;
  }
  return out;
}

std::string Render(const Item& item) {
  if (!item.line.empty()) return item.line;
  const std::string name = item.isDefault ? std::string("@") : Escaped(item.name);
  if (!item.data.empty()) return name + "=" + item.data;
  switch (item.kind) {
    case Kind::kDword: {
      char digits[9];
      std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(item.number));
      return name + "=dword:" + digits;
    }
    case Kind::kString:
      if (NeedsHex(item.text)) {
        return HexList(name + "=hex(1):", utf8::ToUtf16Le(item.text) + std::string(2, '\0'));
      }
      return name + "=" + Escaped(item.text);
    case Kind::kOther:
    case Kind::kComment:
      break;
  }
  return item.line;
}

std::string Serialize(const Content& content) {
  std::string out(kSignature);
  out += '\n';
  for (const std::string& line : content.preamble) {
    out += line;
    out += '\n';
  }
  for (const Key& key : content.keys) {
    out += "\n[";
    out += JoinPath(key.path);
    out += "]\n";
    for (const Item& item : key.items) {
      out += Render(item);
      out += '\n';
    }
  }
  out += '\n';
  return out;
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
    const std::string data = Serialize(content);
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
    Parser parser(data);
    parser.Run();
    content_ = std::move(parser.content);
    stamp_ = Stamp::Of(st);
    held_ = std::move(fd);
    blocked_.clear();
    if (parser.badLines > 0) Damaged(data, parser);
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

  void Damaged(const std::string& data, const Parser& parser) {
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
