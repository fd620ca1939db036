#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 and UTF-16 conversions used inside the storage layer.
namespace storage::utf8 {

// Returned by Decode for a byte that does not start a valid UTF-8 sequence. Such a byte is
// consumed alone; the value lies above every Unicode code point, so it sorts after them.
inline constexpr char32_t kInvalidBase = 0x110000;

// Decodes the code point starting at `pos` and advances `pos` past it. `pos` must be below
// text.size(). An invalid byte gives kInvalidBase + the byte.
char32_t Decode(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `code` (U+FFFD for a value that is no Unicode scalar value).
void Append(std::string& out, char32_t code);

// UTF-16 code units (little-endian byte pairs) to UTF-8; unpaired surrogates give U+FFFD.
std::string FromUtf16Le(std::string_view bytes);
// UTF-8 to UTF-16LE bytes; bytes that are no valid UTF-8 give U+FFFD.
std::string ToUtf16Le(std::string_view text);

}  // namespace storage::utf8
