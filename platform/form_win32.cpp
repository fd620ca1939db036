// The containers on the native Win32 API: the form and the panels, which paint their painted
// children in one buffered paint and hand them the mouse (the hit-testing), and the form's own
// part: its frame, its DPI, its focus and the keyboard's order.
#include "platform/win32_backend.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend.h"

namespace platform {

namespace {

constexpr wchar_t kContainerClass[] = L"TandrivelContainer";

}  // namespace

// Painting and hit-testing

void ContainerImpl::PaintBackground(HDC dc, const RECT& client) const {
  FillColour(dc, client, owner != nullptr ? ToColorRef(owner->GetColor()) : 0);
}

void ContainerImpl::Compose(HDC dc, int left, int top) const {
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

Control::Impl* ContainerImpl::PaintedAt(int x, int y) const {
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    Control::Impl* child = *it;
    if (!child->Painted() || !child->visible) continue;
    const RECT b = DeviceRect(*child);
    if (x >= b.left && y >= b.top && x < b.right && y < b.bottom) return child;
  }
  return nullptr;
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
    case WM_GETDLGCODE:
    case WM_KEYDOWN: {
      // The Tab key on the form itself (where no control has the focus) goes to the first or
      // the last control of the keyboard's order.
      if (parent != nullptr) break;
      LRESULT result = message == WM_GETDLGCODE ? DefWindowProcW(hwnd, message, wparam, lparam) : 0;
      if (TabKey(*this, message, wparam, lparam, result)) return result;
      break;
    }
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

namespace {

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

}  // namespace

void TakeProgramIcons(WNDCLASSEXW& window_class) {
  window_class.hIcon = static_cast<HICON>(
      LoadImageW(Instance(), MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  window_class.hIconSm = static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                       GetSystemMetrics(SM_CXSMICON),
                                                       GetSystemMetrics(SM_CYSMICON), LR_SHARED));
}

HWND MakeContainerWindow(ContainerImpl& impl, HWND parent, DWORD style, DWORD ex_style) {
  RegisterContainerClass();
  return CreateWindowExW(ex_style, kContainerClass, L"", style, 0, 0, 0, 0, parent, nullptr,
                         Instance(), &impl);
}

// The keyboard's focus and order
//
// Tab follows the one order the form was given (SetTabOrder, then the other controls in the
// order they were made), across the panels, as on the other desktop. The system's own order
// would go through the controls of each panel together, so the program moves the focus itself:
// its windows ask the dialog manager for the Tab key (WM_GETDLGCODE), and take it.

namespace {

// The controls of `impl` and its children that have a window, in the order they were made.
void WindowedControls(Control::Impl& impl, std::vector<Control::Impl*>& out) {
  for (Control::Impl* child : impl.children) {
    if (child->hwnd != nullptr && child->Container() == nullptr) out.push_back(child);
    WindowedControls(*child, out);
  }
}

// The controls of the form in the keyboard's order.
std::vector<Control::Impl*> KeyboardOrder(FormImpl& form) {
  std::vector<Control::Impl*> order = form.tab_order;
  std::vector<Control::Impl*> others;
  WindowedControls(form, others);
  for (Control::Impl* control : others) {
    if (std::find(order.begin(), order.end(), control) == order.end()) order.push_back(control);
  }
  return order;
}

bool TakesFocus(const Control::Impl& impl) {
  return impl.owner != nullptr && impl.hwnd != nullptr &&
         (GetWindowLongPtrW(impl.hwnd, GWL_STYLE) & WS_TABSTOP) != 0 && ShownAndEnabled(impl);
}

// The window of the control after (or before) the one of `from` in the keyboard's order that
// takes the focus, going round; from the start (or the end) where `from` is none of them.
// nullptr where no other control takes it.
HWND NextInOrder(FormImpl& form, HWND from, bool backwards) {
  std::vector<Control::Impl*> order = KeyboardOrder(form);
  if (backwards) std::reverse(order.begin(), order.end());
  const auto at = std::find_if(order.begin(), order.end(),
                               [from](const Control::Impl* c) { return c->hwnd == from; });
  const std::size_t start =
      at == order.end() ? 0 : static_cast<std::size_t>(at - order.begin()) + 1;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Control::Impl* control = order[(start + k) % order.size()];
    if (control->hwnd != from && TakesFocus(*control)) return control->hwnd;
  }
  return nullptr;
}

bool IsTabKey(LPARAM lparam) {
  const auto* key = reinterpret_cast<const MSG*>(lparam);
  return key != nullptr && (key->message == WM_KEYDOWN || key->message == WM_CHAR) &&
         key->wParam == VK_TAB;
}

}  // namespace

void ContainerImpl::FocusFirstOrBefore() {
  HWND target = focus_before;
  if (target == nullptr || !IsWindow(target) || !IsChild(hwnd, target) ||
      !IsWindowEnabled(target) || !IsWindowVisible(target)) {
    FormImpl* form = FormImplOf(*this);
    target = form != nullptr ? NextInOrder(*form, nullptr, false) : nullptr;
  }
  if (target != nullptr) SetFocus(target);
}

HWND FocusWithin(HWND window) {
  HWND focus = GetFocus();
  return focus != nullptr && (focus == window || IsChild(window, focus) != FALSE) ? focus : nullptr;
}

bool TabKey(Control::Impl& impl, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (message == WM_GETDLGCODE) {
    if (!IsTabKey(lparam)) return false;
    result |= DLGC_WANTTAB;
    return true;
  }
  if (message == WM_CHAR && wparam == VK_TAB) return true;  // the Tab key moved the focus
  if (message != WM_KEYDOWN || wparam != VK_TAB) return false;
  FormImpl* form = FormImplOf(impl);
  if (form == nullptr) return false;
  HWND next = NextInOrder(*form, impl.hwnd, GetKeyState(VK_SHIFT) < 0);
  if (next != nullptr) {
    // A field the Tab key comes to has its text selected, as in a dialog.
    if ((SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) {
      SendMessageW(next, EM_SETSEL, 0, -1);
    }
    SetFocus(next);
  }
  result = 0;
  return true;
}

void PassFocusOn(Control::Impl& impl, HWND focus) {
  FormImpl* form = FormImplOf(impl);
  if (form == nullptr || form->hwnd == nullptr) return;
  // The window just disabled or hidden, and those in it, take the focus no more.
  if (HWND next = NextInOrder(*form, focus, false)) {
    SetFocus(next);
    return;
  }
  // No other control can take it: the form keeps it, where Tab finds the first control that
  // can take it again.
  SetFocus(form->hwnd);
}

// Panel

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

}  // namespace

FormImpl::~FormImpl() {
  if (tooltip != nullptr) DestroyWindow(tooltip);
}

FormImpl* FormImplOf(Control::Impl& impl) { return dynamic_cast<FormImpl*>(RootOf(&impl)); }

void RescaleForm(ContainerImpl& form) {
  for (Control::Impl* child : form.children) Rescale(*child);
  // The client area is the layout's at the new DPI, whatever the frame's size there.
  if (auto* impl = dynamic_cast<FormImpl*>(&form)) FitClientArea(*impl);
  RedrawWindow(form.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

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
  FormImpl* impl = FormOf(*this);
  impl->tab_order.clear();
  for (Control* control : order) {
    if (control != nullptr && control->impl()->hwnd != nullptr) {
      impl->tab_order.push_back(control->impl());
    }
  }
}

}  // namespace platform
