/*
 * Converts text between UTF-8 and UTF-16LE, and compares or folds it without regard to case.
 * Decoding and encoding of single code points sit at the bottom; the conversions and the case
 * functions loop over them. Comparison and folding both read through NextFolded, which is why they
 * agree on which texts are equal. Each decoding step consumes at least one byte, also on invalid
 * input, so the loops end. No state is kept between calls.
 */
#include "storage/text.h"

#include "storage/utf8.h"

namespace storage {

namespace utf8 {

char32_t Decode(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  // Every failure below returns this value and moves on by one byte only, so the bytes after a bad
  // lead are looked at afresh: E2 41 gives 0x1100E2 and then 'A'.
  const char32_t invalid = kInvalidBase + lead;
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  // C0 and C1 could only begin overlong forms, 80 to BF are continuation bytes and F5 upwards
  // would exceed U+10FFFF, so none of them is accepted as a lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
    minimum = 0x10000;
  } else {
    ++pos;
    return invalid;
  }
  // Tested before the continuation bytes are read; a sequence cut off by the end of the text would
  // otherwise be read past it.
  if (pos + length > text.size()) {
    ++pos;
    return invalid;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0u) != 0x80u) {
      ++pos;
      return invalid;
    }
    code = (code << 6) | (next & 0x3Fu);
  }
  // `minimum` refuses overlong forms: E0 80 80 decodes to 0, below 0x800. The upper limit also
  // keeps F4 90 80 80 from giving 0x110000, which callers would take for an invalid byte.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++pos;
    return invalid;
  }
  pos += length;
  return code;
}

void Append(std::string& out, char32_t code) {
  // Replaced before the length is chosen, so the substitute takes the three-byte branch. Values
  // from kInvalidBase upwards end up here too.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0u | (code >> 6));
    out += static_cast<char>(0x80u | (code & 0x3Fu));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0u | (code >> 12));
    out += static_cast<char>(0x80u | ((code >> 6) & 0x3Fu));
    out += static_cast<char>(0x80u | (code & 0x3Fu));
  } else {
    out += static_cast<char>(0xF0u | (code >> 18));
    out += static_cast<char>(0x80u | ((code >> 12) & 0x3Fu));
    out += static_cast<char>(0x80u | ((code >> 6) & 0x3Fu));
    out += static_cast<char>(0x80u | (code & 0x3Fu));
  }
}

std::string FromUtf16Le(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() / 2);
  const auto unit = [&](std::size_t i) -> char32_t {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * i])) |
           static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8;
  };
  // An odd byte at the end is half a unit and is dropped.
  const std::size_t count = bytes.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t first = unit(i);
    // A high surrogate is joined only with a low one right after it: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = U+1F600. Otherwise the second unit is not consumed and is read again in the
    // next round.
    if (first >= 0xD800 && first <= 0xDBFF && i + 1 < count) {
      const char32_t second = unit(i + 1);
      if (second >= 0xDC00 && second <= 0xDFFF) {
        Append(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
        ++i;
        continue;
      }
    }
    Append(out, first);  // an unpaired surrogate becomes U+FFFD there
  }
  return out;
}

std::string ToUtf16Le(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  const auto put = [&](char32_t unit) {
    out += static_cast<char>(unit & 0xFFu);
    out += static_cast<char>((unit >> 8) & 0xFFu);
  };
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t code = Decode(text, pos);
    // Must come before the test for 0x10000, or an invalid byte would be split into a surrogate
    // pair.
    if (code >= kInvalidBase) code = 0xFFFD;
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper ten bits 0x3D and lower ten bits 0x200 give D83D DE00.
      code -= 0x10000;
      put(0xD800 + (code >> 10));
      put(0xDC00 + (code & 0x3FFu));
    } else {
      put(code);
    }
  }
  return out;
}

}  // namespace utf8

namespace {

// Simple case folding (the "C" and "S" mappings of Unicode's CaseFolding.txt) for Basic Latin,
// Latin-1 Supplement, Latin Extended-A, Greek and Cyrillic; other code points fold to
// themselves.
char32_t Fold(char32_t c) {
  // In blocks where capital and small letters alternate, parity tells them apart.
  const bool even = (c & 1u) == 0;
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c < 0x100) {
    if (c == 0xB5) return 0x3BC;  // micro sign → Greek mu
    // D7 is the multiplication sign, standing among the capitals; DF has no simple folding and
    // stays.
    return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? c + 32 : c;
  }
  if (c < 0x180) {
    // These exceptions come before the parity rules, which would turn 0x130 into 0x131.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149) return c;  // no simple folding
    if (c == 0x178) return 0xFF;
    if (c == 0x17F) return 's';
    // In these two ranges the capitals are odd (0x139 folds to 0x13A); in the rest of the block
    // they are even (0x100 folds to 0x101).
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return even ? c : c + 1;
    return even ? c + 1 : c;
  }
  if (c >= 0x370 && c < 0x400) {
    switch (c) {
      case 0x370:
      case 0x372:
      case 0x376:
      case 0x3F7:
      case 0x3FA:
        return c + 1;
      case 0x37F:
        return 0x3F3;
      case 0x386:
        return 0x3AC;
      case 0x38C:
        return 0x3CC;
      // Final sigma folds to the ordinary small sigma, as capital 0x3A3 does by adding 32, so all
      // three compare equal.
      case 0x3C2:
        return 0x3C3;
      case 0x3CF:
        return 0x3D7;
      case 0x3D0:
        return 0x3B2;
      case 0x3D1:
      case 0x3F4:
        return 0x3B8;
      case 0x3D5:
        return 0x3C6;
      case 0x3D6:
        return 0x3C0;
      case 0x3F0:
        return 0x3BA;
      case 0x3F1:
        return 0x3C1;
      case 0x3F5:
        return 0x3B5;
      case 0x3F9:
        return 0x3F2;
      default:
        break;
    }
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 32;
    if (c >= 0x3D8 && c <= 0x3EF && even) return c + 1;
    if (c >= 0x3FD) return c - 130;
    return c;
  }
  if (c >= 0x400 && c < 0x530) {
    if (c < 0x410) return c + 80;
    if (c < 0x430) return c + 32;
    // This capital's small letter stands at the end of the run, which makes the capitals between
    // them odd.
    if (c == 0x4C0) return 0x4CF;
    if (c >= 0x4C1 && c <= 0x4CE) return even ? c : c + 1;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || c >= 0x4D0) {
      return even ? c + 1 : c;
    }
    return c;
  }
  return c;
}

// The folded code point starting at `pos`, advancing `pos` past it; an invalid byte gives
// utf8::kInvalidBase + the byte, as utf8::Decode does.
char32_t NextFolded(std::string_view text, std::size_t& pos) {
  // Most names are ASCII: a plain byte folds without decoding.
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) {
    ++pos;
    return byte >= 'A' && byte <= 'Z' ? char32_t{byte} + 32 : char32_t{byte};
  }
  // An invalid byte's value lies above all ranges in Fold and passes through unchanged.
  return Fold(utf8::Decode(text, pos));
}

}  // namespace

std::string Trim(std::string_view text) {
  // Without the cast, a signed char would make the bytes of non-ASCII characters negative and thus
  // blank.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) < 33; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

int CompareNoCase(std::string_view a, std::string_view b) {
  // Each text has its own position, since equal letters can differ in length: U+017F takes two
  // bytes and equals the one-byte 's'.
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t ca = NextFolded(a, i);
    const char32_t cb = NextFolded(b, j);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // One text is a prefix of the other here, and the shorter sorts first: "ab" against "ABC" gives
  // -1.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::string FoldCase(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // Kept because NextFolded moves `pos`, and an invalid byte is copied from the source. Append
    // would write U+FFFD for it and make different invalid bytes equal.
    const std::size_t start = pos;
    const char32_t code = NextFolded(text, pos);
    if (code < 0x80) {
      folded += static_cast<char>(code);
    } else if (code >= utf8::kInvalidBase) {
      // The invalid byte itself: what follows it folds to bytes that cannot complete it into a
      // valid sequence, so it stays apart from every character.
      folded += text[start];
    } else {
      utf8::Append(folded, code);
    }
  }
  return folded;
}

}  // namespace storage
