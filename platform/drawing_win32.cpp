// What the Win32 controls draw with: the screen's DPI and the layout's scaling to it, the fonts
// (their faces on this machine, and captions narrowed to fit), the colours and brushes, and the
// pictures, decoded from the build's ready-to-draw images and alpha-blended.
#include "platform/win32_backend.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "assets/assets.h"
#include "platform/backend.h"

namespace platform {

// DPI

int DpiOf(const Control::Impl& impl) {
  const Control::Impl* root = &impl;
  while (root->parent != nullptr) root = root->parent;
  const auto* form = dynamic_cast<const ContainerImpl*>(root);
  return form != nullptr ? form->dpi : 96;
}

int WindowDpi(HWND hwnd) {
  // GetDpiForWindow came with Windows 10; before it the system's DPI is every window's.
  using DpiForWindow = UINT(WINAPI*)(HWND);
  static const auto dpi_for_window = reinterpret_cast<DpiForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  int dpi = 0;
  if (dpi_for_window != nullptr && hwnd != nullptr) dpi = static_cast<int>(dpi_for_window(hwnd));
  if (dpi <= 0) {
    HDC screen = GetDC(nullptr);
    dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  return dpi > 0 ? dpi : 96;
}

Rect Scaled(const Rect& r, int dpi) {
  const int left = Scaled(r.left, dpi), top = Scaled(r.top, dpi);
  return {left, top, Scaled(r.left + r.width, dpi) - left, Scaled(r.top + r.height, dpi) - top};
}

int LineWidth(int dpi) { return std::max(1, Scaled(1, dpi)); }

RECT ToRECT(const Rect& r) { return {r.left, r.top, r.left + r.width, r.top + r.height}; }

RECT DeviceRect(const Control::Impl& impl) { return ToRECT(Scaled(impl.bounds, DpiOf(impl))); }

// Fonts

namespace {

// Whether this machine has a font family of this name that is drawn at any size: a TrueType or
// OpenType face. A raster face ("MS Sans Serif" and "Small Fonts" are such) comes in a few sizes
// only, so its text would stop growing with the screen's DPI.
bool HasScalableFamily(const std::string& family) {
  static std::unordered_map<std::string, bool> known;
  const auto [it, added] = known.try_emplace(family, false);
  if (!added) return it->second;
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  const std::wstring name = Wide(family).substr(0, LF_FACESIZE - 1);
  std::copy(name.begin(), name.end(), wanted.lfFaceName);
  HDC screen = CreateCompatibleDC(nullptr);
  bool found = false;
  EnumFontFamiliesExW(
      screen, &wanted,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD type, LPARAM found_flag) -> int {
        if ((type & TRUETYPE_FONTTYPE) == 0) return 1;  // a raster or vector face: go on
        *reinterpret_cast<bool*>(found_flag) = true;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  DeleteDC(screen);
  it->second = found;
  return found;
}

// The faces tried for a family after itself: the TrueType face Windows made of the raster one,
// the stand-ins every backend uses (which a Linux desktop under Wine has), then faces of the
// same kind that every Windows and every Wine prefix has.
std::vector<std::string> CandidatesFor(const std::string& family) {
  std::vector<std::string> faces;
  if (family == "MS Sans Serif" || family == "Small Fonts")
    faces.emplace_back("Microsoft Sans Serif");
  for (const std::string& stand_in : FontStandIns(family)) faces.push_back(stand_in);
  for (const char* face : {"Arial", "Tahoma"}) faces.emplace_back(face);
  return faces;
}

// The face a font of this family is drawn in: its own where it is scalable here, else the first
// scalable one of its candidates; never a raster face while the machine has another.
std::string FamilyOnThisMachine(const std::string& family) {
  if (HasScalableFamily(family)) return family;
  for (const std::string& candidate : CandidatesFor(family)) {
    if (HasScalableFamily(candidate)) return candidate;
  }
  return family;  // the system's font mapper chooses, among TrueType faces (see FontHandle)
}

}  // namespace

HFONT FontHandle(const Font& font, int dpi) {
  static std::map<std::tuple<std::string, int, bool>, HFONT> fonts;
  // Rounded down: a caption that fits its box at 96 DPI still fits where the box is scaled.
  const int pixel_height = font.pixel_height * dpi / 96;
  const auto key = std::make_tuple(font.family, pixel_height, font.bold);
  const auto [it, added] = fonts.try_emplace(key, nullptr);
  if (added) {
    const std::wstring family = Wide(FamilyOnThisMachine(font.family));
    // A negative height is the characters' own height in pixels, as the program gives it.
    it->second =
        CreateFontW(-std::max(1, pixel_height), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE,
                    FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, family.c_str());
  }
  return it->second;
}

HFONT FittedFont(HDC dc, const std::wstring& text, HFONT font, int width) {
  // One column stays clear, so that nothing of the last letter touches the edge.
  const int room = width - 1;
  if (font == nullptr || room <= 0) return font;
  const int natural = static_cast<int>(TextExtent(dc, text, font).cx);
  if (natural <= room) return font;
  LOGFONTW described{};
  if (GetObjectW(font, sizeof described, &described) == 0) return font;
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  // The narrowed faces, made once per font and width and kept.
  static std::map<std::pair<HFONT, LONG>, HFONT> narrowed;
  const auto at_width = [&](LONG average) {
    const auto [it, added] = narrowed.try_emplace({font, average}, nullptr);
    if (added) {
      LOGFONTW wanted = described;
      wanted.lfWidth = average;
      it->second = CreateFontIndirectW(&wanted);
    }
    return it->second;
  };
  // The widest that fits: from the width in proportion down, a character's width at a time.
  HFONT fitted = font;
  for (LONG average = std::min<LONG>(metrics.tmAveCharWidth - 1,
                                     MulDiv(metrics.tmAveCharWidth, room, natural) + 1);
       average >= 1; --average) {
    fitted = at_width(average);
    if (fitted != nullptr && TextExtent(dc, text, fitted).cx <= room) break;
  }
  return fitted != nullptr ? fitted : font;
}

// Colours

COLORREF ToColorRef(Color color) {
  switch (color.kind) {
    case Color::Kind::ButtonFace:
      return GetSysColor(COLOR_BTNFACE);
    case Color::Kind::WindowText:
      return GetSysColor(COLOR_WINDOWTEXT);
    case Color::Kind::Rgb:
      break;
  }
  return RGB(color.r, color.g, color.b);
}

HBRUSH BrushOf(Color color) {
  static std::unordered_map<COLORREF, HBRUSH> brushes;
  const COLORREF ref = ToColorRef(color);
  const auto [it, added] = brushes.try_emplace(ref, nullptr);
  if (added) it->second = CreateSolidBrush(ref);
  return it->second;
}

void FillColour(HDC dc, const RECT& area, COLORREF colour) {
  SetBkColor(dc, colour);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
}

void DrawEdgeLines(HDC dc, const RECT& area, COLORREF top_left, COLORREF bottom_right, int line) {
  FillColour(dc, {area.left, area.top, area.right, area.top + line}, top_left);
  FillColour(dc, {area.left, area.top, area.left + line, area.bottom}, top_left);
  FillColour(dc, {area.left + line, area.bottom - line, area.right, area.bottom}, bottom_right);
  FillColour(dc, {area.right - line, area.top + line, area.right, area.bottom}, bottom_right);
}

// Pictures

namespace {

// Decodes the pixel runs of a ".tdi" asset into `out` (width x height pixels); false when the
// data does not make up exactly that many.
bool DecodeRuns(std::string_view data, unsigned char* out, std::size_t pixels) {
  std::size_t done = 0, at = 0;
  while (at < data.size()) {
    const auto control = static_cast<unsigned char>(data[at++]);
    if (control >= 128) {
      const std::size_t count = control - 127u;
      if (data.size() - at < 4 || pixels - done < count) return false;
      for (std::size_t k = 0; k < count; ++k)
        std::memcpy(out + 4 * (done + k), data.data() + at, 4);
      at += 4;
      done += count;
    } else {
      const std::size_t count = control + 1u;
      if (data.size() - at < 4 * count || pixels - done < count) return false;
      std::memcpy(out + 4 * done, data.data() + at, 4 * count);
      at += 4 * count;
      done += count;
    }
  }
  return done == pixels;
}

}  // namespace

const ReadyImage& ReadyImageOf(const std::string& asset_name) {
  static std::unordered_map<std::string, ReadyImage> images;
  const auto [it, added] = images.try_emplace(asset_name);
  if (!added) return it->second;
  // "logo.bgra" is stored for this program as "logo.tdi": "TDI1", width and height as 32-bit
  // little-endian numbers, then runs of premultiplied pixels (see the artwork tool).
  const std::string_view stem = std::string_view(asset_name).substr(0, asset_name.rfind('.'));
  const std::string_view bytes = assets::Find(std::string(stem) + ".tdi");
  if (bytes.size() < 12 || bytes.substr(0, 4) != "TDI1") return it->second;
  std::uint32_t width = 0, height = 0;
  std::memcpy(&width, bytes.data() + 4, 4);
  std::memcpy(&height, bytes.data() + 8, 4);
  if (width == 0 || height == 0 || width > 4096 || height > 4096) return it->second;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) return it->second;
  if (!DecodeRuns(bytes.substr(12), static_cast<unsigned char*>(bits),
                  std::size_t{width} * height)) {
    DeleteObject(bitmap);
    return it->second;
  }
  ReadyImage& image = it->second;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.bitmap = bitmap;
  return image;
}

const ReadyImage& PictureAt(const std::string& asset_name, int dpi) {
  if (DoubleSized(dpi)) {
    const ReadyImage& sharp = ReadyImageOf(VariantName(asset_name, "@2x"));
    if (sharp.bitmap != nullptr) return sharp;
  }
  return ReadyImageOf(asset_name);
}

void DrawImage(HDC dc, const ReadyImage& image, const Rect& area, BYTE alpha) {
  if (image.bitmap == nullptr || area.width <= 0 || area.height <= 0) return;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, image.bitmap);
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
  // GdiAlphaBlend is AlphaBlend in gdi32 itself: no msimg32 to load.
  GdiAlphaBlend(dc, area.left, area.top, area.width, area.height, source, 0, 0, image.width,
                image.height, blend);
  SelectObject(source, old);
  DeleteDC(source);
}

HICON IconOf(const ReadyImage& image) {
  if (image.bitmap == nullptr) return nullptr;
  HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = image.bitmap;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  return icon;
}

}  // namespace platform
