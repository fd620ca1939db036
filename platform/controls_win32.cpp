// The controls on the native Win32 API: the text conversion, the child windows and what every
// control has, then each kind of control but the pictures and plates (picture_win32.cpp), the
// containers (form_win32.cpp) and the lists (listbox_win32.cpp).
// <windows.h> comes first: the other Windows headers build on it.
#include "platform/win32_backend.h"

#include <algorithm>
#include <string>
#include <utility>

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

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(0, got)));
  return text;
}

// A window that is not on the screen (the main window while it is made) is painted whole when
// it is shown, so it needs no mark. Under Wine each mark is a round trip to the Wine server: left
// unchecked, the marks made while the main window is built make its start-up some 10 ms longer
// (bench/windows.sh: 1.42 times its fair floor's against 1.33 times).
void Repaint(HWND hwnd, const RECT* area, BOOL erase) {
  if (IsWindowVisible(hwnd)) InvalidateRect(hwnd, area, erase);
}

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

Control::Impl* RootOf(Control::Impl* impl) {
  while (impl->parent != nullptr) impl = impl->parent;
  return impl;
}

// Child windows
//
// A child window is bound to its Impl through its user data (which the standard classes leave to
// the program), and passes what the binding leaves on to its class's own procedure. Both are
// read in the program itself at every message, where a window property would be a round trip to
// the Wine server (a third of a millisecond a message at start-up under Wine). Subclassing this
// way needs nothing but user32, which keeps the common controls library out of the start-up
// (see tooltip_win32.cpp).

LRESULT CallClassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto class_proc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(hwnd, GCLP_WNDPROC));
  if (class_proc == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return CallWindowProcW(class_proc, hwnd, message, wparam, lparam);
}

namespace {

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
      if (message == WM_GETDLGCODE) {
        if (!impl->OwnMessage(message, wparam, lparam, result)) {
          result = CallClassProc(hwnd, message, wparam, lparam);
        }
        TabKey(*impl, message, wparam, lparam, result);
        return result;
      }
      if (TabKey(*impl, message, wparam, lparam, result)) return result;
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

}  // namespace

HWND MakeChildWindow(Control::Impl& impl, const wchar_t* window_class, DWORD style,
                     DWORD ex_style) {
  HWND parent = ParentWindowOf(impl);
  const RECT place = DeviceRect(impl);
  HWND hwnd = CreateWindowExW(ex_style, window_class, L"", WS_CHILD | WS_VISIBLE | style,
                              place.left, place.top, place.right - place.left,
                              place.bottom - place.top, parent, nullptr, Instance(), nullptr);
  if (hwnd == nullptr) return nullptr;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&impl));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ChildProc));
  return hwnd;
}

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

void PlaceWindow(Control::Impl& impl, BOOL repaint) {
  if (impl.hwnd == nullptr || impl.parent == nullptr) return;
  const RECT r = DeviceRect(impl);
  MoveWindow(impl.hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
}

LRESULT ColourAnswer(const Control::Impl& impl, WPARAM wparam) {
  HDC dc = reinterpret_cast<HDC>(wparam);
  const Color background = impl.owner->GetColor();
  SetTextColor(dc, EffectivelyEnabled(impl) ? ToColorRef(impl.owner->GetFont().color)
                                            : GetSysColor(COLOR_GRAYTEXT));
  SetBkColor(dc, ToColorRef(background));
  return reinterpret_cast<LRESULT>(BrushOf(background));
}

void SetExStyle(HWND hwnd, DWORD bits, bool on) {
  const LONG_PTR before = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  const LONG_PTR style =
      on ? (before | static_cast<LONG_PTR>(bits)) : (before & ~static_cast<LONG_PTR>(bits));
  if (style == before) return;
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, style);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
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
    if (FormImpl* form = FormImplOf(*this)) {
      auto& order = form->tab_order;
      order.erase(std::remove(order.begin(), order.end(), this), order.end());
    }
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

void Control::SetEnabled(bool enabled) {
  impl_->enabled = enabled;
  if (impl_->hwnd != nullptr) {
    HWND focus = enabled ? nullptr : FocusWithin(impl_->hwnd);
    EnableWindow(impl_->hwnd, enabled ? TRUE : FALSE);
    if (focus != nullptr) PassFocusOn(*impl_, focus);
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
    if (focus != nullptr) PassFocusOn(*impl_, focus);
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

// Bevel

namespace {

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

Control::Impl* NewBevelImpl(Control& parent) {
  auto* impl = new BevelImpl;
  Attach(*impl, parent);
  return impl;
}

void ShowShape(Bevel& bevel) { InvalidatePainted(*bevel.impl()); }

// A label is drawn by its parent and has no accessible object to be read on its own: the
// control it names only takes its caption as its name.
void ShowAccessibleLabel(Control& /*control*/, const Label& /*label*/) {}

}  // namespace platform
