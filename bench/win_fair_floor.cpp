// Start-up floor that does what every start of the program must: the program's settings key
// and its subkey for the automatic backup opened (made at a first start) and the values of the
// key read, the two backup folders made beside it, then a window of the program's client size
// and frame, with the program's manifest (the common controls 6 and the DPI awareness it
// declares), painted with the program's background picture (the same pixels, drawn as they are)
// and its ten standard controls (four fields, the two "..." buttons, three lists and the check
// box) where the program has them, with the texts they show at a first start, in the dialog
// font, shown centred with the keyboard in the first field.
//
//   win_fair_floor [--plates]
//
// With --plates, also a push button for each of the program's eight plates and its logo: the
// controls that the keyboard reaches with Tab and a screen reader sees as buttons (and a link),
// which are windows of their own in the program as they are here.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>

#include "assets/assets.h"

namespace {

struct Standard {
  const wchar_t* window_class;
  const wchar_t* text;
  DWORD style, ex_style;
  int left, top, width, height;
};

constexpr DWORD kField = WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kList =
    WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT;
constexpr Standard kControls[] = {
    {L"EDIT", L"", kField, WS_EX_CLIENTEDGE, 6, 32, 185, 21},              // the mod path
    {L"BUTTON", L"...", WS_TABSTOP | BS_PUSHBUTTON, 0, 200, 32, 65, 21},   // its "..."
    {L"EDIT", L"", kField, WS_EX_CLIENTEDGE, 6, 72, 260, 21},              // the mod title
    {L"EDIT", L"UNKNOWN", kField | ES_READONLY, 0, 285, 243, 236, 16},     // the active mod
    {L"LISTBOX", L"", kList, 0, 283, 13, 240, 202},                        // the mods
    {L"EDIT", L"UNKNOWN", kField | ES_READONLY, 0, 77, 207, 143, 14},      // the game's path
    {L"BUTTON", L"...", WS_TABSTOP | BS_PUSHBUTTON, 0, 228, 206, 40, 14},  // its "..."
    {L"LISTBOX", L"", kList, 0, 529, 172, 158, 93},                        // the backups
    {L"LISTBOX", L"", kList, 0, 529, 45, 158, 89},                         // the characters
    {L"BUTTON", L"", WS_TABSTOP | BS_AUTOCHECKBOX, 0, 533, 270, 13, 14},   // the automatic backup
};

constexpr DWORD kPlate = WS_TABSTOP | BS_PUSHBUTTON;
constexpr Standard kPlates[] = {
    {L"BUTTON", L"Exit", kPlate, 0, 6, 233, 260, 26},
    {L"BUTTON", L"Add to the list", kPlate, 0, 6, 101, 260, 26},
    {L"BUTTON", L"Activate mod", kPlate, 0, 6, 138, 260, 26},
    {L"BUTTON", L"Remove phisically", kPlate, 0, 286, 298, 234, 26},
    {L"BUTTON", L"Remove from the list", kPlate, 0, 286, 267, 233, 26},
    {L"BUTTON", L"Run Diablo II", kPlate, 0, 7, 176, 260, 26},
    {L"BUTTON", L"Restore character", kPlate, 0, 534, 140, 154, 26},
    {L"BUTTON", L"Backup character", kPlate, 0, 534, 16, 154, 26},
    {L"BUTTON", L"Kelvasto's web page", kPlate, 0, 15, 284, 125, 47},  // the logo
};

// The program's background, as its build renders it for a screen of 96 DPI.
std::optional<assets::Picture> background;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_MEASUREITEM:
      reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)->itemHeight = 13;
      return TRUE;
    case WM_ERASEBKGND:
      return 1;  // the picture covers the window
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = background->width;
      info.bmiHeader.biHeight = -background->height;  // top row first
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(background->width),
                        static_cast<DWORD>(background->height), 0, 0, 0,
                        static_cast<UINT>(background->height), background->pixels, &info,
                        DIB_RGB_COLORS);
      EndPaint(window, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// What the program reads and makes at every start: its settings key (HKEY_CURRENT_USER, as the
// program names it) with the subkey for the automatic backup, the key's values, and the backup
// folders beside the executable.
void OpenSettingsAndFolders() {
  HKEY settings = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Kelvasto\\Orrikan", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &settings, nullptr) == ERROR_SUCCESS) {
    HKEY automatic = nullptr;
    if (RegCreateKeyExW(settings, L"auto", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &automatic,
                        nullptr) == ERROR_SUCCESS) {
      RegCloseKey(automatic);
    }
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
      DWORD length = 256;
      if (RegEnumValueW(settings, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
    }
    RegCloseKey(settings);
  }
  std::wstring folder(MAX_PATH, L'\0');
  folder.resize(GetModuleFileNameW(nullptr, folder.data(), MAX_PATH));
  folder.resize(folder.rfind(L'\\') + 1);
  CreateDirectoryW((folder + L"backup").c_str(), nullptr);
  CreateDirectoryW((folder + L"backup\\save").c_str(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const bool plates = argc > 1 && lstrcmpA(argv[1], "--plates") == 0;
  background = assets::FindPicture("background.bgra");
  if (!background) return 1;
  OpenSettingsAndFolders();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = Procedure;
  window_class.hInstance = instance;
  window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  window_class.lpszClassName = L"FairFloor";
  RegisterClassW(&window_class);
  RECT frame{0, 0, 701, 338};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
  const DWORD ex_style = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  RECT desktop{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  HWND window = CreateWindowExW(ex_style, L"FairFloor", L"Fair floor", style,
                                (desktop.right - width) / 2, (desktop.bottom - height) / 2, width,
                                height, nullptr, nullptr, instance, nullptr);
  HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
  HWND first = nullptr;
  const auto make = [&](const Standard& c) {
    HWND control =
        CreateWindowExW(c.ex_style, c.window_class, c.text, WS_CHILD | WS_VISIBLE | c.style, c.left,
                        c.top, c.width, c.height, window, nullptr, instance, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (first == nullptr) first = control;
  };
  for (const Standard& c : kControls) make(c);
  if (plates) {
    for (const Standard& c : kPlates) make(c);
  }
  ShowWindow(window, SW_SHOW);
  SetFocus(first);
  UpdateWindow(window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(window, &message)) continue;
    DispatchMessageW(&message);
  }
  return 0;
}
