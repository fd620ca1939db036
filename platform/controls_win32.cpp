// The controls on the native Win32 API.
// <windows.h> comes first: the other Windows headers build on it.
#include "platform/win32_backend.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "assets/assets.h"
#include "platform/backend.h"

namespace platform {

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

namespace {

constexpr wchar_t kContainerClass[] = L"TandrivelContainer";
constexpr wchar_t kPlateClass[] = L"TandrivelPlate";
// A child window is bound to its Impl through its user data (which the standard classes leave to
// the program), and passes what the binding leaves on to its class's own procedure. Both are
// read in the program itself at every message, where a window property would be a round trip to
// the Wine server (a third of a millisecond a message at start-up). Subclassing this way needs
// nothing but user32: the common controls library is loaded only once a tooltip is needed, which
// keeps it (a tenth of a second under Wine) out of the start-up.
// The row height of a list until its own is set (WM_MEASUREITEM comes inside CreateWindowEx).
constexpr int kDefaultItemHeight = 13;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(0, got)));
  return text;
}

// Marks `area` of the window (all of it for nullptr) to be painted again. A window that is not
// on the screen (the main window while it is made) is painted whole when it is shown, so it
// needs no mark, which would be a round trip to the Wine server.
void Repaint(HWND hwnd, const RECT* area, BOOL erase) {
  if (IsWindowVisible(hwnd)) InvalidateRect(hwnd, area, erase);
}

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
  // A memory DC like the screen: the screen's own would be a round trip to the Wine server.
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

void FillColour(HDC dc, const RECT& area, COLORREF colour) {
  SetBkColor(dc, colour);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
}

// A 1-pixel edge around `area`: `top_left` along the top and left, `bottom_right` along the
// bottom and right.
void DrawEdgeLines(HDC dc, const RECT& area, COLORREF top_left, COLORREF bottom_right,
                   int line = 1) {
  FillColour(dc, {area.left, area.top, area.right, area.top + line}, top_left);
  FillColour(dc, {area.left, area.top, area.left + line, area.bottom}, top_left);
  FillColour(dc, {area.left + line, area.bottom - line, area.right, area.bottom}, bottom_right);
  FillColour(dc, {area.right - line, area.top + line, area.right, area.bottom}, bottom_right);
}

// A line of the layout (one pixel) on a screen of `dpi`.
int LineWidth(int dpi) { return std::max(1, Scaled(1, dpi)); }

RECT ToRECT(const Rect& r) { return {r.left, r.top, r.left + r.width, r.top + r.height}; }

// Where the control lies in its parent window, in the screen's pixels.
RECT DeviceRect(const Control::Impl& impl) { return ToRECT(Scaled(impl.bounds, DpiOf(impl))); }

bool EffectivelyEnabled(const Control::Impl& impl) {
  for (const Control::Impl* c = &impl; c != nullptr; c = c->parent) {
    if (!c->enabled) return false;
  }
  return true;
}

HCURSOR CursorHandle(Cursor cursor) {
  switch (cursor) {
    case Cursor::Hand:
      return LoadCursorW(nullptr, IDC_HAND);
    case Cursor::Help:
      return LoadCursorW(nullptr, IDC_HELP);
    case Cursor::Default:
      break;
  }
  return LoadCursorW(nullptr, IDC_ARROW);
}

MouseState MouseStateOf(WPARAM wparam) {
  MouseState state;
  state.shift = (wparam & MK_SHIFT) != 0;
  state.ctrl = (wparam & MK_CONTROL) != 0;
  state.alt = GetKeyState(VK_MENU) < 0;
  state.left = (wparam & MK_LBUTTON) != 0;
  state.right = (wparam & MK_RBUTTON) != 0;
  state.middle = (wparam & MK_MBUTTON) != 0;
  return state;
}

// The form a control is on.
Control::Impl* RootOf(Control::Impl* impl) {
  while (impl->parent != nullptr) impl = impl->parent;
  return impl;
}

// The procedure of the child window's own class, for what the binding leaves to it.
LRESULT CallClassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto class_proc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(hwnd, GCLP_WNDPROC));
  if (class_proc == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return CallWindowProcW(class_proc, hwnd, message, wparam, lparam);
}

void EnsureTooltip(Control::Impl& impl);

LRESULT CALLBACK ChildProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* impl = reinterpret_cast<Control::Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (impl != nullptr) impl->hwnd = nullptr;
    return CallClassProc(hwnd, message, wparam, lparam);
  }
  try {
    if (message == WM_MOUSEMOVE && impl != nullptr) EnsureTooltip(*impl);
    LRESULT result = 0;
    if (impl != nullptr && impl->owner != nullptr) {
      if (message == WM_SETCURSOR && LOWORD(lparam) == HTCLIENT &&
          impl->owner->GetCursor() != Cursor::Default) {
        SetCursor(CursorHandle(impl->owner->GetCursor()));
        return TRUE;
      }
      if (message == WM_GETOBJECT && AnswerAccessibility(hwnd, wparam, lparam, result)) {
        return result;
      }
      if (impl->OwnMessage(message, wparam, lparam, result)) return result;
    }
  } catch (const std::exception& e) {
    ReportFailure(e.what());
    return 0;
  } catch (...) {
    ReportFailure("Unknown error");
    return 0;
  }
  return CallClassProc(hwnd, message, wparam, lparam);
}

// Makes the child window of a control and binds it to its Impl.
HWND MakeChildWindow(Control::Impl& impl, const wchar_t* window_class, DWORD style,
                     DWORD ex_style) {
  HWND parent = ParentWindowOf(impl);
  // Made where the control is already (each move after is a round trip to the Wine server).
  const RECT place = DeviceRect(impl);
  HWND hwnd = CreateWindowExW(ex_style, window_class, L"", WS_CHILD | WS_VISIBLE | style,
                              place.left, place.top, place.right - place.left,
                              place.bottom - place.top, parent, nullptr, Instance(), nullptr);
  if (hwnd == nullptr) return nullptr;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&impl));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ChildProc));
  return hwnd;
}

// Puts `impl` under `parent` as its newest child.
void Attach(Control::Impl& impl, Control& parent) {
  impl.parent = parent.impl();
  parent.impl()->children.push_back(&impl);
}

void ApplyFont(Control::Impl& impl) {
  if (impl.hwnd == nullptr || impl.owner == nullptr) return;
  const auto font =
      reinterpret_cast<WPARAM>(impl.FontOfWindow(FontHandle(impl.owner->GetFont(), DpiOf(impl))));
  // A colour changes the look but not the font, which the control then keeps.
  if (static_cast<WPARAM>(SendMessageW(impl.hwnd, WM_GETFONT, 0, 0)) == font) return;
  // Painted again by the caller, where it is on the screen.
  SendMessageW(impl.hwnd, WM_SETFONT, font, FALSE);
}

// Puts the control's window where its bounds are, on the screen of its form.
void PlaceWindow(Control::Impl& impl, BOOL repaint) {
  if (impl.hwnd == nullptr || impl.parent == nullptr) return;
  const RECT r = DeviceRect(impl);
  MoveWindow(impl.hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
}

// The colour answer to a WM_CTLCOLOR* of a child: its font colour on its background colour.
LRESULT ColourAnswer(const Control::Impl& impl, WPARAM wparam) {
  HDC dc = reinterpret_cast<HDC>(wparam);
  const Color background = impl.owner->GetColor();
  SetTextColor(dc, EffectivelyEnabled(impl) ? ToColorRef(impl.owner->GetFont().color)
                                            : GetSysColor(COLOR_GRAYTEXT));
  SetBkColor(dc, ToColorRef(background));
  return reinterpret_cast<LRESULT>(BrushOf(background));
}

// Container: the form and the panels

struct ContainerImpl : Control::Impl {
  HWND Container() const override { return hwnd; }

  // The background and frame under the children.
  virtual void PaintBackground(HDC dc, const RECT& client) const {
    FillColour(dc, client, owner != nullptr ? ToColorRef(owner->GetColor()) : 0);
  }

  // The DPI of the screen the form is on (kept by the form only).
  int dpi = 96;

  // Draws the background and every painted child into `dc`, whose (0, 0) is the client point
  // (`left`, `top`): the whole client for the paint, the area of a button that shows it.
  void Compose(HDC dc, int left, int top) const {
    RECT client;
    GetClientRect(hwnd, &client);
    POINT origin{};
    SetViewportOrgEx(dc, -left, -top, &origin);
    PaintBackground(dc, client);
    SetBkMode(dc, TRANSPARENT);
    for (const Control::Impl* child : children) {
      if (!child->visible) continue;
      // A painted child draws within its bounds: one outside the area drawn (a button's) is
      // passed by.
      if (child->Painted()) {
        const RECT area = DeviceRect(*child);
        if (!RectVisible(dc, &area)) continue;
      }
      child->PaintInParent(dc);
    }
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
  }

  // The painted child on top at (x, y), or nullptr.
  Control::Impl* PaintedAt(int x, int y) const {
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      Control::Impl* child = *it;
      if (!child->Painted() || !child->visible) continue;
      const RECT b = DeviceRect(*child);
      if (x >= b.left && y >= b.top && x < b.right && y < b.bottom) return child;
    }
    return nullptr;
  }

  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);

  // Gives the focus back to the control that had it, or else to the first in the keyboard order.
  void FocusFirstOrBefore() {
    HWND target = focus_before;
    if (target == nullptr || !IsWindow(target) || !IsChild(hwnd, target) ||
        !IsWindowEnabled(target) || !IsWindowVisible(target)) {
      target = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    }
    if (target != nullptr) SetFocus(target);
  }
  // The control of a form that had the focus when the form was last deactivated.
  HWND focus_before = nullptr;

  // The painted child the left button went down on.
  Control::Impl* pressed = nullptr;
};

// A painted control, drawn by its parent.
struct PaintedImpl : Control::Impl {
  PaintedImpl() { painted = true; }
};

// Fits everything on the form to the DPI it has now.
void RescaleForm(ContainerImpl& form);

}  // namespace

int DpiOf(const Control::Impl& impl) {
  const Control::Impl* root = &impl;
  while (root->parent != nullptr) root = root->parent;
  const auto* form = dynamic_cast<const ContainerImpl*>(root);
  return form != nullptr ? form->dpi : 96;
}

// Common part

Control::Impl::~Impl() {
  if (parent != nullptr) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    if (auto* container = dynamic_cast<ContainerImpl*>(parent)) {
      if (container->pressed == this) container->pressed = nullptr;
    }
    if (painted) InvalidatePainted(*this);
  }
  for (Impl* child : children) child->parent = nullptr;
  if (hwnd != nullptr) {
    HWND window = hwnd;
    // No message reaches this Impl any more; the window's class still gets them.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    hwnd = nullptr;
    DestroyWindow(window);
  }
}

Control::Impl* ImplOfWindow(HWND hwnd) {
  // Only the windows bound by MakeChildWindow: a container keeps its own Impl in its user data.
  if (GetWindowLongPtrW(hwnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(ChildProc)) {
    return nullptr;
  }
  return reinterpret_cast<Control::Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

HWND ParentWindowOf(const Control::Impl& impl) {
  for (const Control::Impl* p = impl.parent; p != nullptr; p = p->parent) {
    if (HWND container = p->Container()) return container;
  }
  return nullptr;
}

void InvalidatePainted(const Control::Impl& impl) {
  HWND parent = ParentWindowOf(impl);
  if (parent == nullptr) return;
  const RECT area = DeviceRect(impl);
  Repaint(parent, &area, FALSE);
  // A plate's window shows what its parent draws there (its caption among it).
  if (impl.parent == nullptr) return;
  for (const Control::Impl* sibling : impl.parent->children) {
    if (!sibling->shows_parent || sibling == &impl || sibling->hwnd == nullptr) continue;
    const RECT other = DeviceRect(*sibling);
    RECT common;
    if (IntersectRect(&common, &area, &other)) Repaint(sibling->hwnd, nullptr, FALSE);
  }
}

bool ShownAndEnabled(const Control::Impl& impl) {
  for (const Control::Impl* c = &impl; c != nullptr; c = c->parent) {
    if (!c->enabled || !c->visible) return false;
  }
  return true;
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

Rect Scaled(const Rect& r, int dpi) {
  const int left = Scaled(r.left, dpi), top = Scaled(r.top, dpi);
  return {left, top, Scaled(r.left + r.width, dpi) - left, Scaled(r.top + r.height, dpi) - top};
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

namespace {

// The picture drawn on a screen of `dpi`: the double-sized version where the screen has more
// than one and a half pixels to a pixel of the layout and the picture has one.
const ReadyImage& PictureAt(const std::string& asset_name, int dpi) {
  if (DoubleSized(dpi)) {
    const ReadyImage& sharp = ReadyImageOf(VariantName(asset_name, "@2x"));
    if (sharp.bitmap != nullptr) return sharp;
  }
  return ReadyImageOf(asset_name);
}

// Draws `image` into `area`, stretched where the sizes differ, `alpha` see-through (255 opaque).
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

LRESULT ContainerImpl::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      // One buffered paint: the background, then every painted child in creation order.
      HDC buffer = CreateCompatibleDC(dc);
      HBITMAP bitmap =
          CreateCompatibleBitmap(dc, std::max(1L, client.right), std::max(1L, client.bottom));
      HGDIOBJ old = SelectObject(buffer, bitmap);
      Compose(buffer, 0, 0);
      BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
             ps.rcPaint.bottom - ps.rcPaint.top, buffer, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
      SelectObject(buffer, old);
      DeleteObject(bitmap);
      DeleteDC(buffer);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      Compose(reinterpret_cast<HDC>(wparam), 0, 0);
      return 0;
    case WM_MOUSEMOVE:
      EnsureTooltip(*this);
      break;
    case WM_LBUTTONDOWN:
      pressed = PaintedAt(static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
      if (pressed != nullptr) SetCapture(hwnd);
      return 0;
    case WM_LBUTTONDBLCLK:
      // The second press of a double click: its click was the first one's, so a double click
      // runs the click handler once.
      pressed = nullptr;
      return 0;
    case WM_LBUTTONUP: {
      Control::Impl* target = pressed;
      pressed = nullptr;
      if (GetCapture() == hwnd) ReleaseCapture();
      if (target == nullptr || target->owner == nullptr) return 0;
      const RECT area = DeviceRect(*target);
      const int x = static_cast<short>(LOWORD(lparam)) - area.left;
      const int y = static_cast<short>(HIWORD(lparam)) - area.top;
      if (IsClick(true, x, y, area.right - area.left, area.bottom - area.top)) {
        target->owner->Click();
      }
      return 0;
    }
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wparam) == hwnd && LOWORD(lparam) == HTCLIENT) {
        POINT at;
        GetCursorPos(&at);
        ScreenToClient(hwnd, &at);
        const Control::Impl* child = PaintedAt(at.x, at.y);
        SetCursor(CursorHandle(child != nullptr && child->owner != nullptr
                                   ? child->owner->GetCursor()
                                   : Cursor::Default));
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      if (parent != nullptr) break;
      // The form keeps the control that had the focus while a box or dialog is up and gives it
      // back after; the default would give the focus to the form's own window.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd, focus)) focus_before = focus;
      } else {
        FocusFirstOrBefore();
      }
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The session ends (log-off or shut-down): the close step runs as it does at Exit, for
      // the process goes once this returns; inside an event handler, once it has returned.
      if (wparam != FALSE && parent == nullptr) {
        if (auto* form = dynamic_cast<Form*>(owner)) RequestClose(*form, CloseRequest::SessionEnd);
      }
      return 0;
    case WM_DPICHANGED:
      if (parent != nullptr) break;
      // Moved to a screen of another DPI (or the screen's changed): the window takes the place
      // the system suggests, and everything in it its size there.
      dpi = HIWORD(wparam);
      if (const auto* suggested = reinterpret_cast<const RECT*>(lparam)) {
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      RescaleForm(*this);
      return 0;
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
      if (measure->CtlType == ODT_LISTBOX) {
        measure->itemHeight = static_cast<UINT>(Scaled(kDefaultItemHeight, DpiOf(*this)));
      }
      return TRUE;
    }
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: {
      // Each child handles the messages about itself.
      HWND child_window = message == WM_DRAWITEM
                              ? reinterpret_cast<const DRAWITEMSTRUCT*>(lparam)->hwndItem
                              : reinterpret_cast<HWND>(lparam);
      for (Control::Impl* child : children) {
        LRESULT result = 0;
        if (child->hwnd == child_window && child->owner != nullptr &&
            child->ParentMessage(message, wparam, lparam, result)) {
          return result;
        }
      }
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK ContainerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The Impl rides in the create parameters and is bound at WM_NCCREATE; until then (and
  // WM_GETMINMAXINFO comes before it) the default procedure answers.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    if (auto* impl = static_cast<ContainerImpl*>(create->lpCreateParams)) impl->hwnd = hwnd;
  }
  auto* impl = reinterpret_cast<ContainerImpl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (impl != nullptr) impl->hwnd = nullptr;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  if (impl == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  try {
    if (message == WM_CLOSE) {
      // A close request of the system: the close handler, then the window goes (inside an event
      // handler, once it has returned).
      if (auto* form = dynamic_cast<Form*>(impl->owner)) {
        RequestClose(*form, CloseRequest::User);
      }
      return 0;
    }
    return impl->Handle(message, wparam, lparam);
  } catch (const std::exception& e) {
    ReportFailure(e.what());
  } catch (...) {
    ReportFailure("Unknown error");
  }
  return 0;
}

}  // namespace

void TakeProgramIcons(WNDCLASSEXW& window_class) {
  window_class.hIcon = static_cast<HICON>(
      LoadImageW(Instance(), MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  window_class.hIconSm = static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                       GetSystemMetrics(SM_CXSMICON),
                                                       GetSystemMetrics(SM_CYSMICON), LR_SHARED));
}

namespace {

void RegisterContainerClass() {
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = ContainerProc;
    window_class.hInstance = Instance();
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    TakeProgramIcons(window_class);
    window_class.lpszClassName = kContainerClass;
    return RegisterClassExW(&window_class) != 0;
  }();
  (void)registered;
}

HWND MakeContainerWindow(ContainerImpl& impl, HWND parent, DWORD style, DWORD ex_style) {
  RegisterContainerClass();
  return CreateWindowExW(ex_style, kContainerClass, L"", style, 0, 0, 0, 0, parent, nullptr,
                         Instance(), &impl);
}

// Tooltips

struct FormImpl : ContainerImpl {
  ~FormImpl() override {
    if (tooltip != nullptr) DestroyWindow(tooltip);
  }
  HWND tooltip = nullptr;
  // Whether a control on the form has had a hint: the tooltip is made at the mouse's first move.
  bool has_hints = false;
  bool fixed = false;
  int client_width = 0, client_height = 0;
};

}  // namespace

namespace {

FormImpl* FormImplOf(Control::Impl& impl) { return dynamic_cast<FormImpl*>(RootOf(&impl)); }

// The common controls library, loaded on first use.
bool LoadCommonControls() {
  static const bool loaded = [] {
    HMODULE library = LoadLibraryW(L"comctl32.dll");
    if (library == nullptr) return false;
    using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    const auto init = reinterpret_cast<Init>(
        reinterpret_cast<void*>(GetProcAddress(library, "InitCommonControlsEx")));
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    return init != nullptr && init(&classes) != FALSE;
  }();
  return loaded;
}

void AddHints(Control::Impl& impl);

}  // namespace

HWND TooltipOf(Control::Impl& impl) {
  FormImpl* form = FormImplOf(impl);
  if (form == nullptr || form->hwnd == nullptr) return nullptr;
  if (form->tooltip == nullptr && LoadCommonControls()) {
    form->tooltip =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, form->hwnd, nullptr, Instance(), nullptr);
    // Long hints (a whole path) wrap at the screen's width rather than run off it.
    SendMessageW(form->tooltip, TTM_SETMAXTIPWIDTH, 0, GetSystemMetrics(SM_CXSCREEN) / 2);
    // The hints set before there was a tooltip.
    AddHints(*form);
  }
  return form->tooltip;
}

namespace {

// The tooltip comes with the mouse: at its first move over a window of a form that has hints.
void EnsureTooltip(Control::Impl& impl) {
  FormImpl* form = FormImplOf(impl);
  if (form != nullptr && form->tooltip == nullptr && form->has_hints) TooltipOf(*form);
}

TOOLINFOW ToolOf(Control::Impl& impl, std::wstring& text) {
  TOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_SUBCLASS;
  if (impl.Painted()) {
    tool.hwnd = ParentWindowOf(impl);
    tool.uId = reinterpret_cast<UINT_PTR>(&impl);
    tool.rect = DeviceRect(impl);
  } else {
    tool.uFlags |= TTF_IDISHWND;
    tool.hwnd = GetParent(impl.hwnd);
    tool.uId = reinterpret_cast<UINT_PTR>(impl.hwnd);
  }
  tool.lpszText = text.data();
  return tool;
}

void UpdateToolRect(Control::Impl& impl) {
  if (!impl.Painted() || impl.owner == nullptr || impl.owner->Hint().empty()) return;
  FormImpl* form = FormImplOf(impl);
  HWND tooltip = form != nullptr ? form->tooltip : nullptr;
  if (tooltip == nullptr) return;
  std::wstring none;
  TOOLINFOW tool = ToolOf(impl, none);
  SendMessageW(tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace

namespace {

// Hands the control's hint to the tooltip. A tool is added once and its text updated after: a
// tool deleted and added again (at every mouse move over a field whose hint follows its text)
// cancels the tip that was about to show, so it would never come.
void PutHint(HWND tooltip, Control::Impl& impl) {
  if (impl.owner == nullptr || (impl.Painted() && ParentWindowOf(impl) == nullptr)) return;
  if (!impl.Painted() && impl.hwnd == nullptr) return;
  std::wstring text = Wide(impl.owner->Hint());
  if (impl.has_tool && text == impl.tool_text) return;
  TOOLINFOW tool = ToolOf(impl, text);
  if (text.empty()) {
    SendMessageW(tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    impl.has_tool = false;
  } else if (impl.has_tool) {
    SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  } else {
    impl.has_tool = SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
  }
  impl.tool_text = std::move(text);
}

void AddHints(Control::Impl& impl) {
  FormImpl* form = FormImplOf(impl);
  if (form == nullptr || form->tooltip == nullptr) return;
  if (&impl != form && impl.owner != nullptr && !impl.owner->Hint().empty()) {
    PutHint(form->tooltip, impl);
  }
  for (Control::Impl* child : impl.children) AddHints(*child);
}

}  // namespace

void ShowHint(Control& control) {
  Control::Impl& impl = *control.impl();
  FormImpl* form = FormImplOf(impl);
  if (form == nullptr) return;
  if (!control.Hint().empty()) form->has_hints = true;
  // Before the tooltip is there, it takes the hint when it comes.
  if (form->tooltip != nullptr) PutHint(form->tooltip, impl);
}

void ShowCursor(Control& control) {
  // Read at every WM_SETCURSOR; the pointer changes at its next move.
  (void)control;
}

void ShowLook(Control& control) {
  // The control and every child that takes its colour or font from it.
  Control::Impl& impl = *control.impl();
  ApplyFont(impl);
  if (impl.hwnd != nullptr) {
    Repaint(impl.hwnd, nullptr, TRUE);
  } else {
    InvalidatePainted(impl);
  }
  impl.Relayout();
  for (Control::Impl* child : impl.children) {
    if (child->owner != nullptr && (!child->owner->OwnColor() || !child->owner->OwnFont())) {
      ShowLook(*child->owner);
    }
  }
}

Control::Control(Control* parent, Impl* impl) : parent_(parent), impl_(impl) {
  impl_->owner = this;
}

Control::~Control() {
  impl_->owner = nullptr;
  impl_.reset();
}

void Control::SetBounds(int left, int top, int width, int height) {
  if (impl_->Painted()) InvalidatePainted(*impl_);
  impl_->bounds = {left, top, width, height};
  if (impl_->hwnd != nullptr && parent_ != nullptr) {
    PlaceWindow(*impl_, TRUE);
  } else if (impl_->Painted()) {
    InvalidatePainted(*impl_);
    UpdateToolRect(*impl_);
  }
  impl_->Relayout();
}

Rect Control::Bounds() const { return impl_->bounds; }

namespace {

// Whether the keyboard's focus is in `window` or one of its children.
HWND FocusWithin(HWND window) {
  HWND focus = GetFocus();
  return focus != nullptr && (focus == window || IsChild(window, focus) != FALSE) ? focus : nullptr;
}

// After `window`, which had the focus (at `focus`, itself or one of its children), was disabled
// or hidden: the focus goes on to the next control of the keyboard's order that can take it, as
// Tab would take it there, rather than to nothing (where the keyboard would reach no control
// until a click).
void PassFocusOn(HWND window, HWND focus) {
  HWND form = GetAncestor(window, GA_ROOT);
  if (form == nullptr || form == window) return;
  HWND next = focus;
  // Around the order once at most: the windows in the one just disabled are passed by.
  for (int left = 256; left > 0; --left) {
    next = GetNextDlgTabItem(form, next, FALSE);
    if (next == nullptr || next == focus) break;
    if (next != window && IsChild(window, next) == FALSE && IsWindowEnabled(next) &&
        IsWindowVisible(next)) {
      SetFocus(next);
      return;
    }
  }
  // No other control can take it: the form keeps it, where Tab finds the first control that
  // can take it again.
  SetFocus(form);
}

}  // namespace

void Control::SetEnabled(bool enabled) {
  impl_->enabled = enabled;
  if (impl_->hwnd != nullptr) {
    HWND focus = enabled ? nullptr : FocusWithin(impl_->hwnd);
    EnableWindow(impl_->hwnd, enabled ? TRUE : FALSE);
    if (focus != nullptr) PassFocusOn(impl_->hwnd, focus);
    Repaint(impl_->hwnd, nullptr, TRUE);
  } else {
    InvalidatePainted(*impl_);
  }
  impl_->Relayout();
}

bool Control::Enabled() const { return impl_->enabled; }

void Control::SetVisible(bool visible) {
  impl_->visible = visible;
  if (impl_->hwnd != nullptr) {
    HWND focus = visible || parent_ == nullptr ? nullptr : FocusWithin(impl_->hwnd);
    ShowWindow(impl_->hwnd, visible ? SW_SHOW : SW_HIDE);
    if (focus != nullptr) PassFocusOn(impl_->hwnd, focus);
  } else {
    InvalidatePainted(*impl_);
  }
  impl_->Relayout();
}

// A plate's window text is its name, as a button's is; the other controls answer assistive
// technology with it (see AnswerAccessibility).
void Control::SetAccessibleName(const std::string& name) {
  impl_->accessible_name = name;
  if (impl_->shows_parent && impl_->hwnd != nullptr) {
    SetWindowTextW(impl_->hwnd, Wide(name).c_str());
  }
}

std::string Control::AccessibleName() const { return impl_->accessible_name; }

bool Control::Visible() const {
  if (parent_ == nullptr) return impl_->hwnd != nullptr && IsWindowVisible(impl_->hwnd);
  return impl_->visible;
}

// Picture

namespace {

struct PictureImpl : PaintedImpl {
  void PaintInParent(HDC dc) const override {
    const auto* picture = static_cast<const Picture*>(owner);
    if (picture == nullptr) return;
    // A disabled picture is drawn dimmed: as its own disabled version where it has one, else
    // see-through as a whole.
    const bool dimmed = !EffectivelyEnabled(*this);
    const int dpi = DpiOf(*this);
    const ReadyImage& own = PictureAt(picture->PictureName(), dpi);
    const ReadyImage& disabled =
        dimmed ? PictureAt(VariantName(picture->PictureName(), "_disabled"), dpi) : own;
    const bool has_dimmed_version = dimmed && disabled.bitmap != nullptr;
    DrawImage(dc, has_dimmed_version ? disabled : own, Scaled(bounds, dpi),
              dimmed && !has_dimmed_version ? 102 : 255);
  }

  // A plate is a window of its own: the keyboard reaches it and presses it as a button, and
  // assistive technology reads it as one (see AnswerAccessibility). It shows what the parent
  // draws at its place, the plate and the caption over it, with the focus frame when it has the
  // focus. (A window of the program's own plate class rather than an owner-drawn BUTTON: the
  // eight buttons of the common controls cost a start under Wine some 20 ms more.)
  void PaintButton(HDC dc) const {
    const auto* container = dynamic_cast<const ContainerImpl*>(parent);
    RECT client;
    GetClientRect(hwnd, &client);
    const int width = client.right, height = client.bottom;
    if (container == nullptr || width <= 0 || height <= 0) return;
    HDC buffer = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ old = SelectObject(buffer, bitmap);
    const RECT area = DeviceRect(*this);
    container->Compose(buffer, area.left, area.top);
    if (focused) {
      RECT frame{0, 0, width, height};
      const int inset = Scaled(3, DpiOf(*this));
      InflateRect(&frame, -inset, -inset);
      SetTextColor(buffer, RGB(0, 0, 0));
      SetBkColor(buffer, RGB(255, 255, 255));
      DrawFocusRect(buffer, &frame);
    }
    BitBlt(dc, 0, 0, width, height, buffer, 0, 0, SRCCOPY);
    SelectObject(buffer, old);
    DeleteObject(bitmap);
    DeleteDC(buffer);
  }

  // Pressed by the keyboard or the press of assistive technology: the click, when it is on.
  void Press() {
    if (owner != nullptr && IsWindowEnabled(hwnd)) owner->Click();
  }

  bool OwnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
    if (!button) return false;
    result = 0;
    switch (message) {
      case WM_ERASEBKGND:
        result = 1;
        return true;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        PaintButton(dc);
        EndPaint(hwnd, &ps);
        return true;
      }
      case WM_PRINTCLIENT:
        PaintButton(reinterpret_cast<HDC>(wparam));
        return true;
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        pressed_by_key = false;
        focused = message == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, FALSE);
        return true;
      case WM_GETDLGCODE: {
        // Space and Enter reach the plate, as they reach a plate on Linux.
        result = DLGC_BUTTON;
        const auto* key = reinterpret_cast<const MSG*>(lparam);
        if (key != nullptr && (key->message == WM_KEYDOWN || key->message == WM_KEYUP) &&
            (key->wParam == VK_RETURN || key->wParam == VK_SPACE)) {
          result |= DLGC_WANTMESSAGE;
        }
        return true;
      }
      case WM_KEYDOWN:
        if (wparam == VK_SPACE && !link) {
          pressed_by_key = true;
        } else if (wparam == VK_RETURN) {
          Press();
        } else {
          return false;
        }
        return true;
      case WM_KEYUP:
        if (wparam != VK_SPACE) return false;
        if (pressed_by_key) {
          pressed_by_key = false;
          Press();
        }
        return true;
      case WM_CHAR:
        return wparam == L' ' || wparam == L'\r';
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        SetFocus(hwnd);
        SetCapture(hwnd);
        // The second press of a double click presses nothing: a double click is one click.
        pressed_by_mouse = message == WM_LBUTTONDOWN;
        return true;
      case WM_LBUTTONUP: {
        const bool was_pressed = pressed_by_mouse;
        pressed_by_mouse = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        RECT client;
        GetClientRect(hwnd, &client);
        const POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        if (was_pressed && PtInRect(&client, at)) Press();
        return true;
      }
      case WM_CAPTURECHANGED:
        pressed_by_mouse = false;
        return false;
      case BM_CLICK:
        Press();
        return true;
      default:
        return false;
    }
  }

  bool pressed_by_key = false, pressed_by_mouse = false;
  // Whether the button's window has the keyboard (told by WM_SETFOCUS and WM_KILLFOCUS, where
  // GetFocus would ask the Wine server at every paint).
  bool focused = false;
  bool button = false;
};

}  // namespace

Control::Impl* NewPictureImpl(Control& parent) {
  auto* impl = new PictureImpl;
  Attach(*impl, parent);
  return impl;
}

void ShowPicture(Picture& picture) { InvalidatePainted(*picture.impl()); }

// Label

namespace {

struct LabelImpl : PaintedImpl {
  void PaintInParent(HDC dc) const override {
    const auto* label = static_cast<const Label*>(owner);
    if (label == nullptr) return;
    const RECT area = DeviceRect(*this);
    if (!label->Transparent()) FillColour(dc, area, ToColorRef(label->GetColor()));
    const Font font = label->GetFont();
    HFONT handle = CaptionFontOf(dc);
    HGDIOBJ old = SelectObject(dc, handle);
    SetTextColor(dc,
                 EffectivelyEnabled(*this) ? ToColorRef(font.color) : GetSysColor(COLOR_GRAYTEXT));
    DrawLine(dc, caption, handle, area, DT_LEFT | DT_TOP);
    SelectObject(dc, old);
  }
  // The font the caption is drawn in: the label's, narrowed to fit the box where it is wider.
  HFONT CaptionFontOf(HDC dc) const {
    const RECT area = DeviceRect(*this);
    return FittedFont(dc, caption, FontHandle(owner->GetFont(), DpiOf(*this)),
                      area.right - area.left);
  }
  std::wstring caption;
};

}  // namespace

HFONT CaptionFont(const Label& label, HDC dc) {
  return static_cast<const LabelImpl*>(label.impl())->CaptionFontOf(dc);
}

Control::Impl* NewLabelImpl(Control& parent) {
  auto* impl = new LabelImpl;
  Attach(*impl, parent);
  return impl;
}

void Label::SetCaption(const std::string& caption) {
  static_cast<LabelImpl*>(impl())->caption = Wide(caption);
  InvalidatePainted(*impl());
}

std::string Label::Caption() const { return Narrow(static_cast<LabelImpl*>(impl())->caption); }

// LabelledEdit

namespace {

struct EditImpl : Control::Impl {
  bool ParentMessage(UINT message, WPARAM wparam, LPARAM /*lparam*/, LRESULT& result) override {
    if (message == WM_COMMAND && HIWORD(wparam) == EN_CHANGE) FitFontToText();
    if (message != WM_CTLCOLOREDIT && message != WM_CTLCOLORSTATIC) return false;
    result = ColourAnswer(*this, wparam);
    return true;
  }

  bool OwnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& /*result*/) override {
    if (message == WM_MOUSEMOVE) {
      const int dpi = DpiOf(*this);
      static_cast<LabelledEdit*>(owner)->MouseMove(
          ShiftState(MouseStateOf(wparam)), Unscaled(static_cast<short>(LOWORD(lparam)), dpi),
          Unscaled(static_cast<short>(HIWORD(lparam)), dpi));
    }
    return false;  // the field goes on with the message as usual
  }

  // A field has one font: text its own cannot show (typed or set) is shown in one that can.
  HFONT FontOfWindow(HFONT own) const override { return FontForText(own, WindowText(hwnd)); }
  void FitFontToText() {
    if (hwnd == nullptr || owner == nullptr) return;
    HFONT font = FontOfWindow(FontHandle(owner->GetFont(), DpiOf(*this)));
    if (reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)) != font) {
      SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
  }

  // The caption in the parent's font, placed beside the field.
  Font CaptionFont() const {
    return parent != nullptr && parent->owner != nullptr ? parent->owner->GetFont() : Font{};
  }

  // Where the caption lies in the parent window, in the screen's pixels.
  Rect CaptionRect() const {
    const int dpi = DpiOf(*this);
    // Measured in a memory DC like the screen: the screen's own would be a round trip to the
    // Wine server.
    HDC measure = CreateCompatibleDC(nullptr);
    const SIZE size = TextExtent(measure, caption, FontHandle(CaptionFont(), dpi));
    DeleteDC(measure);
    const int w = static_cast<int>(size.cx), h = static_cast<int>(size.cy);
    const Rect field = Scaled(bounds, dpi);
    const int gap = Scaled(spacing, dpi);
    if (position == LabelledEdit::LabelPosition::Above) {
      return {field.left, field.top - gap - h, w, h};
    }
    return {field.left - gap - w, field.top + (field.height - h) / 2, w, h};
  }

  void PaintInParent(HDC dc) const override {
    if (caption.empty()) return;
    const Font font = CaptionFont();
    RECT area = ToRECT(CaptionRect());
    SetTextColor(dc,
                 EffectivelyEnabled(*this) ? ToColorRef(font.color) : GetSysColor(COLOR_GRAYTEXT));
    DrawLine(dc, caption, FontHandle(font, DpiOf(*this)), area, DT_LEFT | DT_TOP | DT_NOCLIP);
  }

  void Relayout() override {
    // The caption moves, shows and greys with the field.
    HWND parent_window = ParentWindowOf(*this);
    if (parent_window == nullptr) return;
    const RECT old_area = ToRECT(caption_at);
    Repaint(parent_window, &old_area, FALSE);
    caption_at = CaptionRect();
    const RECT area = ToRECT(caption_at);
    Repaint(parent_window, &area, FALSE);
  }

  std::wstring caption;
  LabelledEdit::LabelPosition position = LabelledEdit::LabelPosition::Above;
  int spacing = 3;
  Rect caption_at;
};

void SetExStyle(HWND hwnd, DWORD bits, bool on) {
  const LONG_PTR before = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  const LONG_PTR style =
      on ? (before | static_cast<LONG_PTR>(bits)) : (before & ~static_cast<LONG_PTR>(bits));
  if (style == before) return;
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, style);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace

Control::Impl* NewEditImpl(Control& parent) {
  auto* impl = new EditImpl;
  Attach(*impl, parent);
  impl->hwnd =
      MakeChildWindow(*impl, L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE);
  return impl;
}

void LabelledEdit::SetText(const std::string& text) {
  if (HWND hwnd = impl()->hwnd) {
    SetWindowTextW(hwnd, Wide(text).c_str());
    static_cast<EditImpl*>(impl())->FitFontToText();
    SendMessageW(hwnd, EM_SETSEL, 0, 0);  // a long path shows its beginning
  }
}

std::string LabelledEdit::Text() const {
  HWND hwnd = impl()->hwnd;
  return hwnd != nullptr ? Narrow(WindowText(hwnd)) : std::string();
}

void LabelledEdit::SetReadOnly(bool read_only) {
  if (HWND hwnd = impl()->hwnd) SendMessageW(hwnd, EM_SETREADONLY, read_only ? TRUE : FALSE, 0);
}

bool LabelledEdit::ReadOnly() const {
  HWND hwnd = impl()->hwnd;
  return hwnd != nullptr && (GetWindowLongPtrW(hwnd, GWL_STYLE) & ES_READONLY) != 0;
}

void LabelledEdit::SetBorder(bool border) {
  if (HWND hwnd = impl()->hwnd) SetExStyle(hwnd, WS_EX_CLIENTEDGE, border);
}

void LabelledEdit::SetLabel(const std::string& caption, LabelPosition position, int spacing) {
  auto* impl = static_cast<EditImpl*>(this->impl());
  impl->caption = Wide(caption);
  impl->accessible_name = caption;  // a field is named by its caption
  impl->position = position;
  impl->spacing = spacing;
  impl->Relayout();
}

std::string LabelledEdit::LabelCaption() const {
  return Narrow(static_cast<const EditImpl*>(impl())->caption);
}

// ListBox and CheckListBox

namespace {

// Owner-drawn rows read straight from the ListBox's texts and check marks: the window holds one
// empty row per item and no text, so the order is always the program's own.
struct ListImpl : Control::Impl {
  ListBox* List() const { return static_cast<ListBox*>(owner); }

  // The rows' height on the screen.
  int RowHeight() const { return std::max(1, Scaled(item_height, DpiOf(*this))); }
  int BoxWidth() const { return checkable ? RowHeight() + Scaled(2, DpiOf(*this)) : 0; }

  void DpiChanged() override {
    if (hwnd != nullptr) SendMessageW(hwnd, LB_SETITEMHEIGHT, 0, RowHeight());
  }

  bool ParentMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
    if (message == WM_CTLCOLORLISTBOX) {
      result = ColourAnswer(*this, wparam);
      return true;
    }
    if (message != WM_DRAWITEM) return false;
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
    const ListBox* list = List();
    result = TRUE;
    if (item->itemID == static_cast<UINT>(-1) || static_cast<int>(item->itemID) >= list->Count()) {
      return true;
    }
    const int index = static_cast<int>(item->itemID);
    HDC dc = item->hDC;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const Font font = list->GetFont();
    FillColour(dc, item->rcItem,
               selected ? GetSysColor(COLOR_HIGHLIGHT) : ToColorRef(list->GetColor()));
    RECT text_area = item->rcItem;
    if (checkable) {
      // The box in light colours, so that it shows on the black list.
      const int dpi = DpiOf(*this);
      const int side = std::min(RowHeight() - Scaled(2, dpi), Scaled(11, dpi));
      const int top = item->rcItem.top + (item->rcItem.bottom - item->rcItem.top - side) / 2;
      RECT box{item->rcItem.left + 1, top, item->rcItem.left + 1 + side, top + side};
      UINT state = DFCS_BUTTONCHECK | DFCS_FLAT;
      if (static_cast<const CheckListBox*>(list)->Checked(index)) state |= DFCS_CHECKED;
      DrawFrameControl(dc, &box, DFC_BUTTON, state);
      text_area.left += BoxWidth();
    }
    text_area.left += Scaled(2, DpiOf(*this));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, !EffectivelyEnabled(*this) ? GetSysColor(COLOR_GRAYTEXT)
                     : selected                 ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                : ToColorRef(font.color));
    DrawLine(dc, Wide(list->Item(index)), FontHandle(font, DpiOf(*this)), text_area,
             DT_LEFT | DT_VCENTER);
    if ((item->itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &item->rcItem);
    return true;
  }

  // The row at a point of the list's window, -1 below the last row.
  int RowAt(LPARAM lparam) const {
    const LRESULT hit = SendMessageW(hwnd, LB_ITEMFROMPOINT, 0, lparam);
    if (HIWORD(hit) != 0) return -1;
    const int row = static_cast<int>(LOWORD(hit));
    return row < List()->Count() ? row : -1;
  }

  int ShownSelection() const {
    const LRESULT index = SendMessageW(hwnd, LB_GETCURSEL, 0, 0);
    return index == LB_ERR ? -1 : static_cast<int>(index);
  }

  void Toggle(int row) {
    auto* list = static_cast<CheckListBox*>(owner);
    if (row < 0 || row >= list->Count()) return;
    list->CheckChangedByUser(row, !list->Checked(row));
    RECT area;
    if (SendMessageW(hwnd, LB_GETITEMRECT, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&area)) != LB_ERR) {
      InvalidateRect(hwnd, &area, FALSE);
    }
  }

  // The selection a handler reads is always the one the list shows: every change the user
  // makes runs the click handler once, and so does a left click on a row.
  void UserSelected() {
    ListBox* list = List();
    list->SelectionChangedByUser(ShownSelection());
    list->Click();
  }

  bool OwnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
    switch (message) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: {
        const int row = RowAt(lparam);
        if (row < 0) {
          // Below the last row there is nothing to select: the selection stays as it is.
          SetFocus(hwnd);
          pressed_on_row = false;
          result = 0;
          return true;
        }
        pressed_on_row = true;
        if (checkable && static_cast<short>(LOWORD(lparam)) < BoxWidth()) Toggle(row);
        return false;
      }
      case WM_LBUTTONUP: {
        const int before = List()->ItemIndex();
        result = CallClassProc(hwnd, message, wparam, lparam);
        const bool clicked = pressed_on_row;
        pressed_on_row = false;
        if (owner != nullptr && (clicked || ShownSelection() != before)) UserSelected();
        return true;
      }
      case WM_KEYDOWN: {
        if (checkable && wparam == VK_SPACE) {
          Toggle(ShownSelection());
          result = 0;
          return true;
        }
        const int before = ShownSelection();
        result = CallClassProc(hwnd, message, wparam, lparam);
        if (owner != nullptr && ShownSelection() != before) UserSelected();
        return true;
      }
      case WM_CHAR:
        if (checkable && wparam == L' ') {
          result = 0;
          return true;
        }
        if (wparam < L' ' || owner == nullptr) return false;
        TypeAhead(static_cast<wchar_t>(wparam), GetMessageTime());
        result = 0;
        return true;
      case WM_CONTEXTMENU:
        result = 0;
        if (owner != nullptr) AskForContextMenu(lparam);
        return true;
      default:
        return false;
    }
  }

  // Whether the row's text begins with `prefix`, letter case aside.
  bool RowBeginsWith(int row, const std::wstring& prefix) const {
    const std::wstring text = Wide(List()->Item(row));
    return text.size() >= prefix.size() &&
           CompareStringOrdinal(text.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
  }

  // The first row from `from` on (going round) that begins with `prefix`, -1 for none.
  int FindFrom(int from, const std::wstring& prefix) const {
    const int count = List()->Count();
    for (int k = 0; k < count; ++k) {
      const int row = (std::max(0, from) + k) % count;
      if (RowBeginsWith(row, prefix)) return row;
    }
    return -1;
  }

  // Type-ahead, as on the other desktop: letters typed in quick succession find the row that
  // begins with them; the same letter again goes on to the next row that begins with it; a
  // letter that makes no row's beginning starts the search again with itself.
  void TypeAhead(wchar_t letter, LONG time) {
    if (List()->Count() == 0) return;
    if (typed.empty() || time - typed_at > kTypeAheadMs || time < typed_at) typed.clear();
    typed_at = time;
    typed += letter;
    const int current = ShownSelection();
    const bool repeated = typed.find_first_not_of(typed[0]) == std::wstring::npos;
    int row = -1;
    if (repeated) {
      row = FindFrom(current + 1, typed.substr(0, 1));
    } else {
      row = FindFrom(current, typed);
      if (row < 0) {
        typed.assign(1, letter);
        row = FindFrom(current + 1, typed);
      }
    }
    if (row < 0 || row == current) return;
    SendMessageW(hwnd, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    UserSelected();
  }

  static constexpr LONG kTypeAheadMs = 1000;
  std::wstring typed;
  LONG typed_at = 0;

  // A right-click on a row (at a point of the screen), or the menu key or Shift+F10 (-1, -1):
  // the system's request for the context menu.
  void AskForContextMenu(LPARAM lparam) {
    const int x = static_cast<short>(LOWORD(lparam));
    const int y = static_cast<short>(HIWORD(lparam));
    if (x == -1 && y == -1) {
      RECT area{};
      const int row = ShownSelection();
      if (row >= 0) {
        SendMessageW(hwnd, LB_GETITEMRECT, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&area));
      }
      const int dpi = DpiOf(*this);
      List()->ContextMenu(-1, Point{Unscaled(area.left, dpi), Unscaled(area.bottom, dpi)});
      return;
    }
    POINT at{x, y};
    ScreenToClient(hwnd, &at);
    const int row = RowAt(MAKELPARAM(at.x, at.y));
    if (row < 0) return;
    SetFocus(hwnd);
    const int dpi = DpiOf(*this);
    List()->ContextMenu(row, Point{Unscaled(at.x, dpi), Unscaled(at.y, dpi)});
  }

  bool checkable = false;
  int item_height = kDefaultItemHeight;
  bool pressed_on_row = false;
};

ListImpl* ListOf(const Control& list) { return static_cast<ListImpl*>(list.impl()); }

}  // namespace

Control::Impl* NewListImpl(Control& parent, bool checkable) {
  auto* impl = new ListImpl;
  impl->checkable = checkable;
  Attach(*impl, parent);
  // No LBS_SORT: the list's own order (case-insensitive, kept by the ListBox) is the one shown;
  // the window's would follow the locale's word order.
  impl->hwnd = MakeChildWindow(
      *impl, L"LISTBOX",
      WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT,
      WS_EX_CLIENTEDGE);
  impl->DpiChanged();
  return impl;
}

void ListBox::SetItemHeight(int pixels) {
  ListImpl* impl = ListOf(*this);
  impl->item_height = std::max(1, pixels);
  if (impl->hwnd != nullptr) {
    SendMessageW(impl->hwnd, LB_SETITEMHEIGHT, 0, impl->RowHeight());
    Repaint(impl->hwnd, nullptr, TRUE);
  }
}

void ListBox::SetBorder(bool border) {
  if (HWND hwnd = impl()->hwnd) SetExStyle(hwnd, WS_EX_CLIENTEDGE, border);
}

void ListBox::ItemInserted(int index) {
  if (HWND hwnd = impl()->hwnd) {
    SendMessageW(hwnd, LB_INSERTSTRING, static_cast<WPARAM>(index), 0);
    ShowItemIndex();
  }
}

void ListBox::ItemRemoved(int index) {
  if (HWND hwnd = impl()->hwnd) {
    SendMessageW(hwnd, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    ShowItemIndex();
  }
}

void ListBox::Cleared() {
  if (HWND hwnd = impl()->hwnd) SendMessageW(hwnd, LB_RESETCONTENT, 0, 0);
}

void ListBox::ItemsAdded() {
  HWND hwnd = impl()->hwnd;
  if (hwnd == nullptr) return;
  // The rows hold nothing of their own, so the whole list is its number of rows.
  SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
  const int shown = static_cast<int>(SendMessageW(hwnd, LB_GETCOUNT, 0, 0));
  SendMessageW(hwnd, LB_INITSTORAGE, static_cast<WPARAM>(std::max(0, Count() - shown)), 0);
  for (int i = shown; i < Count(); ++i) SendMessageW(hwnd, LB_ADDSTRING, 0, 0);
  SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
  ShowItemIndex();
  InvalidateRect(hwnd, nullptr, TRUE);
}

void ListBox::ShowItemIndex() {
  if (HWND hwnd = impl()->hwnd) {
    SendMessageW(hwnd, LB_SETCURSEL, static_cast<WPARAM>(item_index_), 0);
    InvalidateRect(hwnd, nullptr, FALSE);
  }
}

void CheckListBox::ShowChecked(int index) {
  HWND hwnd = impl()->hwnd;
  if (hwnd == nullptr) return;
  RECT area;
  if (SendMessageW(hwnd, LB_GETITEMRECT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&area)) != LB_ERR) {
    InvalidateRect(hwnd, &area, FALSE);
  }
}

// CheckBox and PushButton

namespace {

struct ButtonImpl : Control::Impl {
  bool ParentMessage(UINT message, WPARAM wparam, LPARAM /*lparam*/, LRESULT& result) override {
    if (message == WM_COMMAND) {
      // BN_CLICKED comes from the user only, not from a change made in code.
      if (HIWORD(wparam) == BN_CLICKED) owner->Click();
      result = 0;
      return true;
    }
    if (message == WM_CTLCOLORSTATIC && check_box) {
      result = ColourAnswer(*this, wparam);
      return true;
    }
    return false;
  }
  bool check_box = false;
};

}  // namespace

Control::Impl* NewCheckBoxImpl(Control& parent) {
  auto* impl = new ButtonImpl;
  impl->check_box = true;
  Attach(*impl, parent);
  impl->hwnd = MakeChildWindow(*impl, L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0);
  return impl;
}

bool CheckBox::Checked() const {
  HWND hwnd = impl()->hwnd;
  return hwnd != nullptr && SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CheckBox::SetChecked(bool checked) {
  if (HWND hwnd = impl()->hwnd) {
    SendMessageW(hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

Control::Impl* NewPushButtonImpl(Control& parent) {
  auto* impl = new ButtonImpl;
  Attach(*impl, parent);
  impl->hwnd = MakeChildWindow(*impl, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0);
  return impl;
}

void PushButton::SetCaption(const std::string& caption) {
  if (HWND hwnd = impl()->hwnd) SetWindowTextW(hwnd, Wide(caption).c_str());
}

std::string PushButton::Caption() const {
  HWND hwnd = impl()->hwnd;
  return hwnd != nullptr ? Narrow(WindowText(hwnd)) : std::string();
}

// Panel and Bevel

namespace {

struct PanelImpl : ContainerImpl {
  // A 1-pixel bevel around the filled area: lowered has its shadow at the top and left.
  void PaintBackground(HDC dc, const RECT& client) const override {
    ContainerImpl::PaintBackground(dc, client);
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    if (!lowered) std::swap(shadow, highlight);
    DrawEdgeLines(dc, client, shadow, highlight, LineWidth(DpiOf(*this)));
  }
  bool lowered = true;
};

struct BevelImpl : PaintedImpl {
  void PaintInParent(HDC dc) const override {
    const auto* bevel = static_cast<const Bevel*>(owner);
    if (bevel == nullptr) return;
    COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    if (bevel->GetStyle() == Bevel::Style::Raised) std::swap(dark, light);
    const RECT r = DeviceRect(*this);
    const int line = LineWidth(DpiOf(*this));
    switch (bevel->GetShape()) {
      case Bevel::Shape::Box:
        DrawEdgeLines(dc, r, dark, light, line);
        break;
      case Bevel::Shape::Frame: {
        // Two rectangles a line apart: a groove.
        const auto frame = [dc, line](RECT f, COLORREF colour) {
          FillColour(dc, {f.left, f.top, f.right, f.top + line}, colour);
          FillColour(dc, {f.left, f.bottom - line, f.right, f.bottom}, colour);
          FillColour(dc, {f.left, f.top, f.left + line, f.bottom}, colour);
          FillColour(dc, {f.right - line, f.top, f.right, f.bottom}, colour);
        };
        frame({r.left, r.top, r.right - line, r.bottom - line}, dark);
        frame({r.left + line, r.top + line, r.right, r.bottom}, light);
        break;
      }
      case Bevel::Shape::BottomLine:
        FillColour(dc, {r.left, r.bottom - 2 * line, r.right, r.bottom - line}, dark);
        FillColour(dc, {r.left, r.bottom - line, r.right, r.bottom}, light);
        break;
    }
  }
};

}  // namespace

Control::Impl* NewPanelImpl(Control& parent) {
  auto* impl = new PanelImpl;
  Attach(*impl, parent);
  // A control parent, so that the keyboard moves on through the panel's own controls.
  MakeContainerWindow(*impl, ParentWindowOf(*impl),
                      WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                      WS_EX_CONTROLPARENT);
  return impl;
}

void Panel::SetBevelLowered(bool lowered) {
  static_cast<PanelImpl*>(impl())->lowered = lowered;
  if (HWND hwnd = impl()->hwnd) Repaint(hwnd, nullptr, FALSE);
}

Control::Impl* NewBevelImpl(Control& parent) {
  auto* impl = new BevelImpl;
  Attach(*impl, parent);
  return impl;
}

void ShowShape(Bevel& bevel) { InvalidatePainted(*bevel.impl()); }

namespace {

// Gives a picture a window of the plate class, which the keyboard and screen readers reach.
void GiveWindow(Picture& picture, bool link) {
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = Instance();
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kPlateClass;
    return RegisterClassExW(&window_class) != 0;
  }();
  if (!registered) return;  // drawn by the parent, for the mouse only
  auto* impl = static_cast<PictureImpl*>(picture.impl());
  if (impl->hwnd != nullptr) return;
  HWND window = MakeChildWindow(*impl, kPlateClass, WS_TABSTOP, 0);
  if (window == nullptr) return;  // drawn by the parent, for the mouse only
  impl->hwnd = window;
  impl->painted = false;
  impl->button = true;
  impl->link = link;
  impl->shows_parent = true;
}

}  // namespace

void ShowAsButton(Plate& plate) { GiveWindow(plate, false); }

// A link (the logo): Tab reaches it and Enter follows it; screen readers read a link.
void ShowAsLink(Picture& picture) { GiveWindow(picture, true); }

// A label is drawn by its parent and has no accessible object to be read on its own: the
// control it names only takes its caption as its name.
void ShowAccessibleLabel(Control& /*control*/, const Label& /*label*/) {}

// Form

namespace {

constexpr DWORD kPlainStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kPlainExStyle = WS_EX_CONTROLPARENT;
// Dialog border, not resizable, a caption and no caption buttons: no system menu at all.
constexpr DWORD kFixedStyle = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
constexpr DWORD kFixedExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

FormImpl* FormOf(const Form& form) { return static_cast<FormImpl*>(form.impl()); }

// Sizes the window so that its client area is the one asked for.
void FitClientArea(FormImpl& impl) {
  if (impl.hwnd == nullptr) return;
  RECT frame{0, 0, Scaled(impl.client_width, impl.dpi), Scaled(impl.client_height, impl.dpi)};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(impl.hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(impl.hwnd, GWL_EXSTYLE)));
  SetWindowPos(impl.hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Puts a control and its children where their bounds are at the form's DPI, in their fonts
// made for it.
void Rescale(Control::Impl& impl) {
  PlaceWindow(impl, FALSE);
  ApplyFont(impl);
  impl.DpiChanged();
  impl.Relayout();
  UpdateToolRect(impl);
  for (Control::Impl* child : impl.children) Rescale(*child);
}

void RescaleForm(ContainerImpl& form) {
  for (Control::Impl* child : form.children) Rescale(*child);
  // The client area is the layout's at the new DPI, whatever the frame's size there.
  if (auto* impl = dynamic_cast<FormImpl*>(&form)) FitClientArea(*impl);
  RedrawWindow(form.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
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

}  // namespace

Control::Impl* NewFormImpl() {
  auto* impl = new FormImpl;
  MakeContainerWindow(*impl, nullptr, kPlainStyle, kPlainExStyle);
  impl->dpi = WindowDpi(impl->hwnd);
  return impl;
}

void Form::SetCaption(const std::string& caption) {
  if (HWND hwnd = impl()->hwnd) SetWindowTextW(hwnd, Wide(caption).c_str());
}

std::string Form::Caption() const {
  HWND hwnd = impl()->hwnd;
  return hwnd != nullptr ? Narrow(WindowText(hwnd)) : std::string();
}

void Form::SetClientSize(int width, int height) {
  FormImpl* impl = FormOf(*this);
  impl->client_width = width;
  impl->client_height = height;
  impl->bounds.width = width;
  impl->bounds.height = height;
  FitClientArea(*impl);
}

void Form::SetFixedDialogFrame() {
  FormImpl* impl = FormOf(*this);
  if (impl->hwnd == nullptr) return;
  impl->fixed = true;
  SetWindowLongPtrW(
      impl->hwnd, GWL_STYLE,
      static_cast<LONG_PTR>(kFixedStyle) | (GetWindowLongPtrW(impl->hwnd, GWL_STYLE) & WS_VISIBLE));
  SetWindowLongPtrW(impl->hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(kFixedExStyle));
  FitClientArea(*impl);
}

void Form::SetIcon(const std::string& asset_name) {
  HWND hwnd = impl()->hwnd;
  if (hwnd == nullptr) return;
  // The versions drawn for where the system shows the icon small.
  HICON small_icon = IconOf(ReadyImageOf(VariantName(asset_name, "_16")));
  HICON big_icon = IconOf(ReadyImageOf(VariantName(asset_name, "_32")));
  if (big_icon == nullptr) big_icon = IconOf(ReadyImageOf(asset_name));
  if (small_icon == nullptr) small_icon = big_icon;
  if (big_icon != nullptr)
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon));
  if (small_icon != nullptr) {
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon));
  }
}

void Form::ShowCentred() {
  HWND hwnd = impl()->hwnd;
  if (hwnd == nullptr) return;
  RECT desktop{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
  RECT frame{};
  GetWindowRect(hwnd, &frame);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const int left = desktop.left + (desktop.right - desktop.left - width) / 2;
  const int top = desktop.top + (desktop.bottom - desktop.top - height) / 2;
  SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  impl()->visible = true;
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  // The keyboard starts in the first control of its order, not in the form itself.
  if (!IsChild(hwnd, GetFocus())) static_cast<ContainerImpl*>(impl())->FocusFirstOrBefore();
  UpdateWindow(hwnd);
}

bool Form::IsShown() const {
  HWND hwnd = impl()->hwnd;
  return hwnd != nullptr && IsWindowVisible(hwnd);
}

void HideClosedForm(Form& form) {
  form.impl()->visible = false;
  if (HWND hwnd = form.impl()->hwnd) ShowWindow(hwnd, SW_HIDE);
}

void Form::SetTabOrder(const std::vector<Control*>& order) {
  // The keyboard follows the windows' order within each parent, and the form and the panels
  // are control parents: each window goes after the one before it in the same parent, and a
  // panel takes its place among the form's windows where its first control comes.
  std::unordered_map<HWND, HWND> last_in;
  std::unordered_set<HWND> placed;
  const auto place = [&](HWND window) {
    HWND parent = GetParent(window);
    const auto it = last_in.find(parent);
    HWND after = it == last_in.end() ? nullptr : it->second;
    // Only a window out of its place moves (each move is a round trip to the Wine server).
    if (GetWindow(window, GW_HWNDPREV) != after) {
      SetWindowPos(window, after == nullptr ? HWND_TOP : after, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    last_in[parent] = window;
    placed.insert(window);
  };
  for (Control* control : order) {
    HWND window = control != nullptr ? control->impl()->hwnd : nullptr;
    if (window == nullptr) continue;
    // The panels it lies in, outermost first, where they have no place yet.
    std::vector<HWND> panels;
    for (HWND p = GetParent(window); p != nullptr && p != impl()->hwnd; p = GetParent(p)) {
      panels.push_back(p);
    }
    for (auto it = panels.rbegin(); it != panels.rend(); ++it) {
      if (placed.count(*it) == 0) place(*it);
    }
    place(window);
  }
}

}  // namespace platform
