// Reading the pictures that the build renders ready to draw.
#include <cstdint>
#include <optional>
#include <string_view>

#include "assets/assets.h"

namespace assets {

namespace {

// Checks an asset's header and length before handing out a picture that points into the asset's
// own bytes, with no copy or decoding.
constexpr std::string_view kMagic = "TPIX";
constexpr std::size_t kHeaderSize = 16;

std::uint32_t LittleEndianAt(std::string_view bytes, std::size_t at) {
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Through unsigned char, since a plain char may be negative from 0x80 on; the bytes 00 01 00
    // 00 give 256.
    word |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  }
  return word;
}

}  // namespace

std::optional<Picture> FindPicture(std::string_view name) {
  const std::string_view bytes = Find(name);
  // The size test comes first: it keeps the header reads in bounds and the subtraction below from
  // wrapping.
  if (bytes.size() < kHeaderSize || bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  const std::uint32_t width = LittleEndianAt(bytes, 4);
  const std::uint32_t height = LittleEndianAt(bytes, 8);
  constexpr std::uint32_t kLargestSide = 4096;
  // Bounding the sides first keeps the product at most 2^26; a 2 x 3 picture needs exactly 24
  // bytes after the header.
  if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide ||
      bytes.size() - kHeaderSize != std::size_t{width} * height * 4) {
    return std::nullopt;
  }
  Picture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.opaque = LittleEndianAt(bytes, 12) == 1;
  picture.pixels = reinterpret_cast<const unsigned char*>(bytes.data()) + kHeaderSize;
  return picture;
}

}  // namespace assets
