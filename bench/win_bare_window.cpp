// Start-up floor: a bare Win32 window of the program's client size, shown centred and painted.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Registers a class, sizes and creates its window, then paints it before entering the message
// loop. DefWindowProcW posts no quit message, so closing the window leaves the process waiting
// until win_startup terminates it.
int main() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  window_class.lpszClassName = L"BareWindow";
  RegisterClassW(&window_class);
  RECT frame{0, 0, 701, 338};
  const DWORD style = WS_POPUP | WS_CAPTION;
  // Grows the client rectangle outwards, making left and top negative, so the outer size must be
  // taken as differences.
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  RECT desktop{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME, L"BareWindow", L"Bare", style,
                                (desktop.right - width) / 2, (desktop.bottom - height) / 2, width,
                                height, nullptr, nullptr, window_class.hInstance, nullptr);
  ShowWindow(window, SW_SHOW);
  // Sends WM_PAINT directly, so painting precedes the first wait, as win_startup's WM_NULL probe
  // assumes.
  UpdateWindow(window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
