// The pictures on the native Win32 API: drawn by their parent, and the plates (and a picture
// made a link) with a window of their own that the keyboard and screen readers reach.
#include "platform/win32_backend.h"

#include <string>

#include "platform/backend.h"

namespace platform {

namespace {

constexpr wchar_t kPlateClass[] = L"TandrivelPlate";

// Draws the picture of `impl` (a Picture's) at its bounds. A disabled picture is drawn dimmed: as
// its own disabled version where it has one, else see-through as a whole.
void PaintPicture(const Control::Impl& impl, HDC dc) {
  const auto* picture = static_cast<const Picture*>(impl.owner);
  if (picture == nullptr) return;
  const bool dimmed = !EffectivelyEnabled(impl);
  const int dpi = DpiOf(impl);
  const ReadyImage& own = PictureAt(picture->PictureName(), dpi);
  const ReadyImage& disabled =
      dimmed ? PictureAt(VariantName(picture->PictureName(), "_disabled"), dpi) : own;
  const bool has_dimmed_version = dimmed && disabled.bitmap != nullptr;
  DrawImage(dc, has_dimmed_version ? disabled : own, Scaled(impl.bounds, dpi),
            dimmed && !has_dimmed_version ? 102 : 255);
}

// The window of a plate, or of a picture that is a link: the keyboard reaches it and presses it
// as a button (a link: follows it), and assistive technology reads it as one (see
// AnswerAccessibility). It shows what the parent draws at its place, the plate and the caption
// over it, with the focus frame when it has the focus.
struct PictureWindow {
  void Paint(const Control::Impl& impl, HDC dc) const {
    const auto* container = dynamic_cast<const ContainerImpl*>(impl.parent);
    RECT client;
    GetClientRect(impl.hwnd, &client);
    const int width = client.right, height = client.bottom;
    if (container == nullptr || width <= 0 || height <= 0) return;
    HDC buffer = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ old = SelectObject(buffer, bitmap);
    const RECT area = DeviceRect(impl);
    container->Compose(buffer, area.left, area.top);
    if (focused) {
      RECT frame{0, 0, width, height};
      const int inset = Scaled(3, DpiOf(impl));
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
  static void Press(Control::Impl& impl) {
    if (impl.owner != nullptr && IsWindowEnabled(impl.hwnd)) impl.owner->Click();
  }

  bool Message(Control::Impl& impl, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    HWND hwnd = impl.hwnd;
    result = 0;
    switch (message) {
      case WM_ERASEBKGND:
        result = 1;
        return true;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(impl, dc);
        EndPaint(hwnd, &ps);
        return true;
      }
      case WM_PRINTCLIENT:
        Paint(impl, reinterpret_cast<HDC>(wparam));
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
        if (wparam == VK_SPACE && !impl.link) {
          pressed_by_key = true;
        } else if (wparam == VK_RETURN) {
          Press(impl);
        } else {
          return false;
        }
        return true;
      case WM_KEYUP:
        if (wparam != VK_SPACE) return false;
        if (pressed_by_key) {
          pressed_by_key = false;
          Press(impl);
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
        if (was_pressed && PtInRect(&client, at)) Press(impl);
        return true;
      }
      case WM_CAPTURECHANGED:
        pressed_by_mouse = false;
        return false;
      case BM_CLICK:
        Press(impl);
        return true;
      default:
        return false;
    }
  }

  bool pressed_by_key = false, pressed_by_mouse = false;
  // Whether the window has the keyboard (told by WM_SETFOCUS and WM_KILLFOCUS).
  bool focused = false;
};

// Makes the window of a plate or a link at the control's bounds; nullptr where none could be
// made (the parent then draws the control and hands it the mouse). A window of the program's own
// plate class rather than an owner-drawn BUTTON: under Wine the buttons of the common controls
// cost a start some 20 ms more (bench/windows.sh: the fair floor with a push button for each
// plate and the logo against the floor without them).
HWND MakePictureWindow(Control::Impl& impl) {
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
  return registered ? MakeChildWindow(impl, kPlateClass, WS_TABSTOP, 0) : nullptr;
}

// A picture, drawn by its parent until it is made a link.
struct PictureImpl : PaintedImpl {
  void PaintInParent(HDC dc) const override { PaintPicture(*this, dc); }
  bool OwnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
    return link && window.Message(*this, message, wparam, lparam, result);
  }
  // A link (the logo): Tab reaches it and Enter follows it; screen readers read a link.
  void MakeLink() {
    if (hwnd != nullptr) return;
    hwnd = MakePictureWindow(*this);
    if (hwnd == nullptr) return;
    painted = false;
    shows_parent = true;
    link = true;
  }
  PictureWindow window;
};

// A plate: a picture with a window from the start, a button to the keyboard and to screen
// readers.
struct PlateImpl : Control::Impl {
  void PaintInParent(HDC dc) const override { PaintPicture(*this, dc); }
  bool OwnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
    return window.Message(*this, message, wparam, lparam, result);
  }
  PictureWindow window;
};

}  // namespace

Control::Impl* NewPictureImpl(Control& parent) {
  auto* impl = new PictureImpl;
  Attach(*impl, parent);
  return impl;
}

Control::Impl* NewPlateImpl(Control& parent, const Rect& bounds) {
  auto* impl = new PlateImpl;
  Attach(*impl, parent);
  impl->bounds = bounds;
  impl->hwnd = MakePictureWindow(*impl);
  impl->painted = impl->hwnd == nullptr;
  impl->shows_parent = impl->hwnd != nullptr;
  return impl;
}

void ShowPicture(Picture& picture) { InvalidatePainted(*picture.impl()); }

void ShowAsLink(Picture& picture) { static_cast<PictureImpl*>(picture.impl())->MakeLink(); }

}  // namespace platform
