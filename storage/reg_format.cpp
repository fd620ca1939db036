#include "storage/reg_format.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "storage/utf8.h"

namespace storage::reg {

namespace {

constexpr std::string_view kSignature = "Windows Registry Editor Version 5.00";
constexpr std::size_t kHexLineWidth = 80;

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

// Kinds of value are recognised through this in upper or lower case, so "DWORD:" reads like
// "dword:".
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Reads a quoted text starting at text[pos] == '"', where "\\" and "\"" stand for "\" and """.
bool ReadQuoted(std::string_view text, std::size_t& pos, std::string& out, std::string& why) {
  // The caller has checked that a quote stands at `pos`. On success `pos` is left just after the
  // closing quote, which is where callers go on; on failure `out` may hold part of the text.
  ++pos;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c == '"') return true;
    if (c == '\\') {
      // Only these two escapes exist here: the characters a\\b give a\b, while a backslash before
      // an "n" makes the whole text bad.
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
  int bad_lines = 0;
  std::size_t first_bad_line = 0;
  std::string first_problem;

  void Run() {
    // A file with nothing in it holds no settings: there is nothing to keep or to report.
    if (std::all_of(lines_.begin(), lines_.end(),
                    [](std::string_view line) { return TrimSpaces(line).empty(); })) {
      return;
    }
    std::size_t start = 1;
    // There is a first line here: with no lines at all, the check above is also true and has
    // returned.
    const std::string_view first = TrimSpaces(lines_[0]);
    if (first != kSignature) {
      Bad(1, "the first line is not \"" + std::string(kSignature) + "\"");
      // Go on with that line when it is content, so that only the signature is lost.
      if (!first.empty() && (first[0] == '[' || first[0] == '"' || first[0] == '@')) start = 0;
    }
    // Line takes `i` by reference, so that the continuation lines of a hex list are not read a
    // second time as lines of their own.
    for (std::size_t i = start; i < lines_.size(); ++i) Line(i);
  }

 private:
  std::vector<std::string_view> lines_;
  std::string converted_;  // the text of a UTF-16 file, as UTF-8
  std::optional<std::size_t> key_;
  bool seen_header_ = false;

  void SplitLines(std::string_view data) {
    if (data.size() >= 2 && data[0] == '\xFF' && data[1] == '\xFE') {
      converted_ = utf8::FromUtf16Le(data.substr(2));
      data = converted_;
    } else if (data.substr(0, 3) == "\xEF\xBB\xBF") {
      // Left in place, these three bytes would make the comparison with the signature fail.
      data.remove_prefix(3);
    }
    while (!data.empty()) {
      const std::size_t end = data.find('\n');
      std::string_view line = data.substr(0, end);
      // Lines may end in CR LF or LF alone; the CR must go, since TrimSpaces would leave it and it
      // would spoil the checks on how a line ends.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines_.push_back(line);
      if (end == std::string_view::npos) break;
      data.remove_prefix(end + 1);
    }
  }

  void Bad(std::size_t line_number, std::string why) {
    if (line_number == first_bad_line) return;  // the same line already counted
    if (bad_lines++ == 0) {
      first_bad_line = line_number;
      first_problem = std::move(why);
    }
  }

  void Line(std::size_t& i) {
    const std::string_view text = TrimSpaces(lines_[i]);
    if (text.empty()) return;
    if (text[0] == ';') {
      if (key_) {
        content.keys[*key_].items.push_back(
            Item{Kind::kComment, {}, false, {}, 0, {}, std::string(lines_[i])});
      } else if (!seen_header_) {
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
    seen_header_ = true;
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
    if (item.is_default) {
      const auto it = std::find_if(key.items.begin(), key.items.end(),
                                   [](const Item& other) { return other.is_default; });
      if (it == key.items.end()) {
        key.items.push_back(std::move(item));
        return;
      }
      existing = &*it;
    } else {
      bool added = false;
      existing = &key.ValueNamed(item.name, added);
      if (added) {
        *existing = std::move(item);
        return;
      }
    }
    // A value given twice: the later data wins, the first spelling of the name stays.
    const bool same_spelling = existing->name == item.name;
    item.name = existing->name;
    if (!same_spelling) item.line.clear();
    *existing = std::move(item);
  }

  bool ReadValue(std::size_t& i, Item& item, std::string& why) {
    std::string_view text = lines_[i];
    std::size_t pos = 0;
    while (IsSpace(text[pos])) ++pos;
    if (text[pos] == '@') {
      item.is_default = true;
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
    const std::size_t data_start = pos;
    const std::size_t first_line = i;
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
    item.data = std::string(text.substr(data_start));
    for (std::size_t k = first_line + 1; k <= i; ++k) {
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
    bool need_byte = false;  // after a comma
    for (;;) {
      while (pos < text.size() && IsSpace(text[pos])) ++pos;
      if (pos == text.size()) {
        if (need_byte) {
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
      need_byte = true;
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

// Appends `text` in quotes, with "\" and """ escaped.
void AppendEscaped(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t start = 0;;) {
    const std::size_t special = text.find_first_of("\\\"", start);
    out.append(text.substr(start, special - start));
    if (special == std::string_view::npos) break;
    out += '\\';
    out += text[special];
    start = special + 1;
  }
  out += '"';
}

// Control characters, line breaks among them, cannot stand in a quoted text, because the reader
// splits the file into lines before it looks at quotes.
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
      // At column 75 another byte still fits: ",xx" leads to 78 and a closing ",\" to 80. From 76
      // on the line is broken. A long name can still push the first line past the width.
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

// Appends the item's line, without the line break.
void AppendItem(std::string& out, const Item& item) {
  if (!item.line.empty()) {
    out += item.line;
    return;
  }
  if (item.is_default) {
    out += '@';
  } else {
    AppendEscaped(out, item.name);
  }
  out += '=';
  if (!item.data.empty()) {
    out += item.data;
    return;
  }
  switch (item.kind) {
    case Kind::kDword: {
      char digits[9];
      std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(item.number));
      out += "dword:";
      out += digits;
      return;
    }
    case Kind::kString:
      if (NeedsHex(item.text)) {
        // The wrapping counts from the start of the line.
        const std::size_t line_start = out.rfind('\n') + 1;
        std::string head = out.substr(line_start) + "hex(1):";
        out.resize(line_start);
        out += HexList(std::move(head), utf8::ToUtf16Le(item.text) + std::string(2, '\0'));
      } else {
        AppendEscaped(out, item.text);
      }
      return;
    case Kind::kOther:
    case Kind::kComment:
      break;
  }
}

}  // namespace

std::string JoinPath(const KeyPath& path) {
  std::string joined;
  for (const std::string& part : path) {
    if (!joined.empty()) joined += '\\';
    joined += part;
  }
  return joined;
}

// True when `inner` is `outer` or lies below it.
bool IsWithin(const KeyPath& inner, const KeyPath& outer) {
  // Comparing whole components keeps a key "Ab" from counting as lying below "A".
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
      // Any key at or below the prefix settles the spelling, so a parent that has no header of its
      // own is found too; the first such key in the file wins.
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
  // The root gets a header of its own only when it is the key asked for. `wanted` must have at
  // least one component, or there is no key to return.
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
        // The last match wins, which puts the new key after the whole subtree. With R\A, R\A\X and
        // R\B in the file, R\A\Y goes to position 2, before R\B. With no match it goes to the end.
        if (IsWithin(content.keys[k].path, parent)) at = k + 1;
      }
    }
    content.Insert(at, prefix);
    changed = true;
  }
  // The reference points into content.keys, so it must not be used after keys are added or
  // removed.
  return content.keys[at];
}

Parsed Parse(std::string_view data) {
  Parser parser(data);
  parser.Run();
  return Parsed{std::move(parser.content), parser.bad_lines, parser.first_bad_line,
                std::move(parser.first_problem)};
}

std::string Serialize(const Content& content) {
  std::size_t size = kSignature.size() + 2;
  for (const std::string& line : content.preamble) size += line.size() + 1;
  for (const Key& key : content.keys) {
    for (const std::string& part : key.path) size += part.size() + 1;
    size += 4;
    for (const Item& item : key.items) {
      size += item.line.size() + item.name.size() + item.data.size() + item.text.size() + 16;
    }
  }
  std::string out;
  out.reserve(size);
  out += kSignature;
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
      AppendItem(out, item);
      out += '\n';
    }
  }
  out += '\n';
  return out;
}

}  // namespace storage::reg
