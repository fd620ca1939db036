// The copy feedback on the native Win32 API: the wait cursor, the program's windows disabled
// for the length of the copy (so a click or key press made meanwhile reaches nothing), and the
// progress window, painted by itself.
#include "platform/win32_backend.h"

#include <string>

#include "platform/application.h"
#include "platform/backend.h"
#include "platform/progress.h"

namespace platform {

namespace {

constexpr wchar_t kProgressClass[] = L"TandrivelProgress";
constexpr int kWidth = 340, kHeight = 80;

int feedback_depth = 0;
HCURSOR cursor_before = nullptr;
HWND window = nullptr;
HWND disabled_owner = nullptr;
std::wstring window_text;
double window_part = 0;

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETCURSOR) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return TRUE;
  }
  if (message != WM_PAINT) return DefWindowProcW(hwnd, message, wparam, lparam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  // Laid out in pixels of a 96-DPI screen, drawn in the screen's.
  const int dpi = WindowDpi(hwnd);
  const auto at = [dpi](int pixels) { return Scaled(pixels, dpi); };
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT text{at(10), at(8), client.right - at(10), at(26)};
  DrawTextW(dc, window_text.c_str(), static_cast<int>(window_text.size()), &text,
            DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(dc, old);
  // The bar: a sunken frame, filled as far as the copy has come.
  RECT bar{at(10), at(32), client.right - at(10), at(50)};
  DrawEdge(dc, &bar, EDGE_SUNKEN, BF_RECT);
  RECT done = bar;
  InflateRect(&done, -2, -2);
  done.right = done.left + static_cast<LONG>((done.right - done.left) * window_part);
  FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
  EndPaint(hwnd, &ps);
  return 0;
}

// Paints what changed; the input that came meanwhile goes to disabled windows, which drop it.
void Repaint() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

void BeginCopyFeedback() {
  if (feedback_depth++ == 0) cursor_before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void EndCopyFeedback() {
  if (--feedback_depth == 0) SetCursor(cursor_before);
}

void ShowProgressWindow(const std::string& file_name) {
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = ProgressProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_WAIT);
    window_class.lpszClassName = kProgressClass;
    return RegisterClassExW(&window_class) != 0;
  }();
  (void)registered;
  HideProgressWindow();
  window_text = L"Copying " + Wide(file_name);
  window_part = 0;
  HWND owner = ActiveOwnerWindow();
  const int dpi = WindowDpi(owner);
  RECT frame{0, 0, Scaled(kWidth, dpi), Scaled(kHeight, dpi)};
  AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION, FALSE, WS_EX_DLGMODALFRAME);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  RECT around{};
  if (owner == nullptr || !GetWindowRect(owner, &around)) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
  }
  window = CreateWindowExW(WS_EX_DLGMODALFRAME, kProgressClass, Wide(ApplicationTitle()).c_str(),
                           WS_POPUP | WS_CAPTION, (around.left + around.right - width) / 2,
                           (around.top + around.bottom - height) / 2, width, height, owner, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  // The program takes no input while the window is up, as under a modal dialog.
  if (owner != nullptr && IsWindowEnabled(owner)) {
    disabled_owner = owner;
    EnableWindow(owner, FALSE);
  }
  if (window != nullptr) {
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
  }
  Repaint();
}

void UpdateProgressWindow(double part) {
  if (window == nullptr) return;
  window_part = part < 0 ? 0 : part > 1 ? 1 : part;
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  Repaint();
}

void HideProgressWindow() {
  if (window == nullptr) return;
  // Input made during the copy and still queued is dropped too, before the program takes
  // input again.
  Repaint();
  if (disabled_owner != nullptr) {
    EnableWindow(disabled_owner, TRUE);
    disabled_owner = nullptr;
  }
  DestroyWindow(window);
  window = nullptr;
}

std::string ProgressWindowText() {
  return window != nullptr && IsWindowVisible(window) ? Narrow(window_text) : std::string();
}

}  // namespace platform
