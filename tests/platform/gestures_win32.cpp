// The gestures on the native Win32 backend: the messages the mouse and keyboard send a window,
// keys through the program's dialog keys, and the list as its LISTBOX shows it.
#include <windows.h>

#include <string>

#include "gestures.h"
#include "platform/application.h"
#include "platform/win32_backend.h"

namespace gestures {

namespace {

platform::Application& App() { return platform::Application::Instance(); }

LPARAM At(POINT at) { return MAKELPARAM(at.x, at.y); }

// The window that takes the mouse for the control, and `at` in it: a painted control's parent
// takes it at the control's place.
HWND MouseWindowOf(const Control& control, Point at, POINT& in_window) {
  in_window = {at.x, at.y};
  const Control::Impl* impl = control.impl();
  while (impl != nullptr && (impl->Painted() || impl->hwnd == nullptr)) {
    in_window.x += impl->bounds.left;
    in_window.y += impl->bounds.top;
    impl = impl->parent;
  }
  return impl != nullptr ? impl->hwnd : nullptr;
}

HWND WindowOf(const Control& control) { return control.impl()->hwnd; }

// The form the control is in.
HWND FormOf(const Control& control) {
  const Control* c = &control;
  while (c->Parent() != nullptr) c = c->Parent();
  return WindowOf(*c);
}

void LeftClick(HWND window, POINT at) {
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(at));
  SendMessageW(window, WM_LBUTTONUP, 0, At(at));
}

}  // namespace

void Click(const Control& control, Point at) {
  POINT p;
  HWND window = MouseWindowOf(control, at, p);
  LeftClick(window, p);
}

// As the system sends it to a window whose class takes double clicks: the first click, then the
// second press as a double click, and its release.
int DoubleClickWays() { return 1; }

void DoubleClick(const Control& control, Point at, int /*way*/) {
  POINT p;
  HWND window = MouseWindowOf(control, at, p);
  // A window of a class without CS_DBLCLKS gets two clicks instead.
  EXPECT_NE(GetClassLongPtrW(window, GCL_STYLE) & CS_DBLCLKS, 0u)
      << "the window takes no double click";
  LeftClick(window, p);
  SendMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, At(p));
  SendMessageW(window, WM_LBUTTONUP, 0, At(p));
}

void MouseMove(const Control& control, Point at, const MouseState& held) {
  POINT p;
  HWND window = MouseWindowOf(control, at, p);
  WPARAM keys = 0;
  if (held.shift) keys |= MK_SHIFT;
  if (held.ctrl) keys |= MK_CONTROL;
  if (held.left) keys |= MK_LBUTTON;
  if (held.right) keys |= MK_RBUTTON;
  if (held.middle) keys |= MK_MBUTTON;
  SendMessageW(window, WM_MOUSEMOVE, keys, At(p));
}

// Through the form's dialog keys (Tab, Enter), else to the window; then what it posted (the
// typed character).
void Press(const Control& control, Key key) {
  WPARAM vk = VK_RETURN;
  LPARAM flags = 0;
  switch (key) {
    case Key::Down:
      vk = VK_DOWN;
      break;
    case Key::Space:
      vk = VK_SPACE;
      break;
    case Key::Return:
      break;
    case Key::KeypadEnter:
      flags = KF_EXTENDED << 16;  // Enter of the keypad is an extended key
      break;
  }
  HWND target = WindowOf(control);
  for (const UINT message : {static_cast<UINT>(WM_KEYDOWN), static_cast<UINT>(WM_KEYUP)}) {
    MSG msg{target, message, vk, flags, 0, {}};
    if (!IsDialogMessageW(FormOf(control), &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  App().ProcessEvents();
}

void Type(const Control& control, const std::string& text) {
  for (const wchar_t c : platform::Wide(text)) SendMessageW(WindowOf(control), WM_CHAR, c, 0);
}

namespace {
RECT RowRect(const ListBox& list, int row) {
  RECT rect{};
  SendMessageW(WindowOf(list), LB_GETITEMRECT, static_cast<WPARAM>(row),
               reinterpret_cast<LPARAM>(&rect));
  return rect;
}
}  // namespace

Point RowPoint(const ListBox& list, int row) {
  const RECT rect = RowRect(list, row);
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// The box is drawn at the left of the row.
Point CheckPoint(const CheckListBox& list, int row) {
  const RECT rect = RowRect(list, row);
  return {rect.left + 4, (rect.top + rect.bottom) / 2};
}

Point BelowTheRows(const ListBox& list) {
  RECT client{};
  GetClientRect(WindowOf(list), &client);
  return {40, client.bottom - 10};
}

int ShownSelection(const ListBox& list) {
  const LRESULT selected = SendMessageW(WindowOf(list), LB_GETCURSEL, 0, 0);
  return selected == LB_ERR ? -1 : static_cast<int>(selected);
}

// The owner-drawn list draws the list's own marks: there are no others.
std::vector<bool> ShownChecks(const CheckListBox& list) {
  std::vector<bool> checks;
  const auto rows = static_cast<int>(SendMessageW(WindowOf(list), LB_GETCOUNT, 0, 0));
  for (int i = 0; i < rows && i < list.Count(); ++i) checks.push_back(list.Checked(i));
  return checks;
}

bool ShownEnabled(const Control& control) { return IsWindowEnabled(WindowOf(control)) != FALSE; }

// The owner-drawn rows are the list's own texts: the count and the selection are the window's.
void ExpectShown(const ListBox& list) {
  EXPECT_EQ(SendMessageW(WindowOf(list), LB_GETCOUNT, 0, 0), list.Count());
  EXPECT_EQ(ShownSelection(list), list.ItemIndex());
}

// The window's rows, as many as the list's items.
struct ShownListCheck::Watch {
  const ListBox* list;
};

ShownListCheck::ShownListCheck(const ListBox& list) : watch_(std::make_unique<Watch>(&list)) {}
ShownListCheck::~ShownListCheck() = default;
std::vector<std::string> ShownListCheck::Problems() const {
  const ListBox& list = *watch_->list;
  const LRESULT rows = SendMessageW(WindowOf(list), LB_GETCOUNT, 0, 0);
  if (rows == list.Count()) return {};
  return {"the window has " + std::to_string(rows) + " rows for " + std::to_string(list.Count()) +
          " items"};
}

struct ContractTest::Windows {};

void ContractTest::SetUp() {}

void ContractTest::TearDown() {
  App().ProcessEvents();
  App().ResetTermination();
}

}  // namespace gestures
