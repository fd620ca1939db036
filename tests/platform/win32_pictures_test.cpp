// The pictures the Windows program draws hold, pixel for pixel, what the Qt build draws: the same
// artwork, rendered by the same tool, stored there as it is drawn and here in runs that the
// program decodes into its bitmaps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win32_backend.h"

namespace {

// A picture as the Qt build stores it (see assets/assets.h): "TPIX", the width, the height and
// the opacity as 32-bit little-endian numbers, then the premultiplied pixels, blue, green, red,
// alpha, top row first.
struct QtPicture {
  std::size_t width = 0, height = 0;
  std::string pixels;
};

QtPicture ReadQtPicture(const std::string& name) {
  std::ifstream in(std::string(TANDRIVEL_QT_PICTURES) + name + ".bgra", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  QtPicture picture;
  if (bytes.size() < 16 || bytes.compare(0, 4, "TPIX") != 0) return picture;
  std::uint32_t width = 0, height = 0;
  std::memcpy(&width, bytes.data() + 4, 4);
  std::memcpy(&height, bytes.data() + 8, 4);
  picture.width = width;
  picture.height = height;
  picture.pixels = bytes.substr(16);
  return picture;
}

TEST(Win32Pictures, HoldThePixelsTheQtBuildDraws) {
  for (const char* name : {"background", "plate_large", "plate_large_disabled", "plate_small",
                           "plate_small_disabled", "logo", "icon", "icon_32", "icon_16"}) {
    SCOPED_TRACE(name);
    const QtPicture expected = ReadQtPicture(name);
    ASSERT_GT(expected.width, 0) << "no picture of the Qt build at " << TANDRIVEL_QT_PICTURES;
    ASSERT_EQ(expected.pixels.size(), 4 * expected.width * expected.height);

    const platform::ReadyImage& ready = platform::ReadyImageOf(std::string(name) + ".png");
    ASSERT_NE(ready.bitmap, nullptr);
    BITMAP bitmap{};
    ASSERT_EQ(GetObjectW(ready.bitmap, sizeof bitmap, &bitmap), static_cast<int>(sizeof bitmap));
    const auto width = static_cast<LONG>(expected.width);
    const auto height = static_cast<LONG>(expected.height);
    ASSERT_EQ(bitmap.bmWidth, width);
    ASSERT_EQ(bitmap.bmHeight, height);
    ASSERT_EQ(bitmap.bmBitsPixel, 32);

    // The pixels as the system draws them, top row first, whatever order the bitmap keeps.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::string pixels(expected.pixels.size(), '\0');
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, ready.bitmap, 0, static_cast<UINT>(height), pixels.data(),
                               &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(rows, height);

    const auto* shown = reinterpret_cast<const unsigned char*>(pixels.data());
    const auto* drawn = reinterpret_cast<const unsigned char*>(expected.pixels.data());
    int differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < expected.pixels.size(); i += 4) {
      if (std::memcmp(shown + i, drawn + i, 4) != 0 && differing++ == 0) first = i / 4;
    }
    EXPECT_EQ(differing, 0) << "the first at x " << first % expected.width << ", y "
                            << first / expected.width;
  }
}

}  // namespace
