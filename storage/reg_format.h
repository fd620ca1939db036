#pragma once

// The registry export format ("Windows Registry Editor Version 5.00") that the settings file is
// kept in: its content as keys and values, reading it from text and writing it back. Pure text,
// the same on every platform; the settings file store (reg_file_store.cpp) keeps it on disk.
// Private to storage/.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "storage/text.h"

namespace storage::reg {

// The name of the root of every key path.
inline constexpr std::string_view kRoot = "HKEY_CURRENT_USER";

// Key path components, the first being the root's name ("HKEY_CURRENT_USER").
using KeyPath = std::vector<std::string>;

enum class Kind { kString, kDword, kOther, kComment };

struct Item {
  Kind kind = Kind::kString;
  std::string name;  // unescaped; empty for the default value ("@") and for comments
  bool is_default = false;
  std::string text;          // kString: the text
  std::uint32_t number = 0;  // kDword: the number
  std::string data;          // the data part as found in the file; empty once set here
  std::string line;          // the whole item as found in the file; empty once changed here

  bool IsNamedValue() const { return kind != Kind::kComment && !is_default; }
};

// The components joined with "\".
std::string JoinPath(const KeyPath& path);

struct Key {
  explicit Key(KeyPath key_path) : path(std::move(key_path)) {}

  KeyPath path;
  // Values and comments, in the order of the file or of creation. Named values are added only
  // through ValueNamed and removed only through RemoveValue, which keep `named` in step.
  std::vector<Item> items;
  // The position in `items` of each named value, by its name folded with FoldCase. It pays: the
  // mod list reads every mod's value by its name, and with a search through `items` instead its
  // refresh took 0.6 ms instead of 0.3 ms for 200 mods and 7 ms instead of 1.7 ms for 1,000
  // (bench/bench_mod_list.cpp, warm cache).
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
    const auto [it, is_new] = named.try_emplace(FoldCase(name), items.size());
    added = is_new;
    if (is_new) {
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

// True when `a` and `b` name the same key (in any case).
inline bool SamePath(const KeyPath& a, const KeyPath& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const std::string& x, const std::string& y) { return EqualsNoCase(x, y); });
}

struct Content {
  std::vector<std::string> preamble;  // comment lines before the first key
  std::vector<Key> keys;              // in the order of the file

  std::optional<std::size_t> Position(const KeyPath& path) const {
    const auto it = std::find_if(keys.begin(), keys.end(),
                                 [&path](const Key& key) { return SamePath(key.path, path); });
    if (it == keys.end()) return std::nullopt;
    return static_cast<std::size_t>(it - keys.begin());
  }
  Key* Find(const KeyPath& path) {
    const std::optional<std::size_t> position = Position(path);
    return position ? &keys[*position] : nullptr;
  }
  const Key* Find(const KeyPath& path) const { return const_cast<Content*>(this)->Find(path); }

  // The position of the key at `path` (in any case); when there is none, of a new key with that
  // path, added at the end.
  std::size_t Open(KeyPath path) {
    if (const std::optional<std::size_t> position = Position(path)) return *position;
    keys.emplace_back(std::move(path));
    return keys.size() - 1;
  }
  // Adds a key (which must not be there yet) at `position`.
  void Insert(std::size_t position, KeyPath path) {
    keys.emplace(keys.begin() + static_cast<std::ptrdiff_t>(position), std::move(path));
  }
  // Removes the keys for which `within` is true; false when there was none.
  template <class Predicate>
  bool RemoveKeys(Predicate within) {
    const auto end = std::remove_if(keys.begin(), keys.end(), within);
    if (end == keys.end()) return false;
    keys.erase(end, keys.end());
    return true;
  }
};

// True when `inner` is `outer` or lies below it.
bool IsWithin(const KeyPath& inner, const KeyPath& outer);

// A key exists when it is written in the file or when a key below it is (as in a registry
// export, where a key's header implies its parents). The user's root always exists.
bool KeyExists(const Content& content, const KeyPath& path);

// `path` with every component that names an existing key spelled as in the file.
KeyPath Canonical(const Content& content, KeyPath path);

// Makes sure the key and its parents below the root are written in the file; a new key goes
// right after its parent's subtree. Returns the key, whose path is spelt as in the file;
// `changed` tells whether anything was added.
Key& EnsureKey(Content& content, const KeyPath& wanted, bool& changed);

// What was read from a file's text: the content, and the lines that could not be read.
struct Parsed {
  Content content;
  int bad_lines = 0;               // lines skipped
  std::size_t first_bad_line = 0;  // the first of them, from 1
  std::string first_problem;       // what was wrong with it
};

// Reads the text of a settings file (UTF-8, with or without its mark, or UTF-16LE with its
// mark), going on past lines that cannot be read.
Parsed Parse(std::string_view data);

// The text of a settings file holding `content`, in UTF-8.
std::string Serialize(const Content& content);

}  // namespace storage::reg
