#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The program's artwork, compiled into the executable.
namespace assets {

// The bytes of the asset with this file name (for example "background.bgra"); empty when unknown.
std::string_view Find(std::string_view name);

// A picture ready to draw, as the build renders the artwork (a ".bgra" asset): the text "TPIX",
// then the width, the height and 1 when every pixel is opaque (else 0), each a 32-bit number in
// little-endian order, then the rows from top to bottom, each pixel blue, green, red and alpha,
// with the colours premultiplied by the alpha. The pixels start 16 bytes in, at an address that
// is a multiple of 16.
struct Picture {
  int width = 0;
  int height = 0;
  bool opaque = false;
  const unsigned char* pixels = nullptr;  // width * height * 4 bytes
};

// The picture held by the asset with this name; nothing when there is none or it is no picture.
std::optional<Picture> FindPicture(std::string_view name);

}  // namespace assets
