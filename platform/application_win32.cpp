// The application on the native Win32 API: the message loop and the termination request.
// <windows.h> comes first: the other Windows headers build on it.
#include "platform/win32_backend.h"

#include <stdexcept>
#include <string_view>

#include "platform/application.h"
#include "platform/backend.h"
#include "platform/controls.h"
#include "platform/dialogs.h"

namespace platform {

namespace {

// The window Run() shows, and whether it has closed.
const Form* main_form_running = nullptr;
bool main_form_closed = false;

// Wakes the loop, so that it looks at its flags again. A message to the thread, not to a
// window: a box's own loop passes it by, so the box stays.
void WakeLoop() { PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0); }

// The application's own window, as the taskbar shows the program: a window of no size, titled
// with the application's title and owning the main window, so that the taskbar button reads
// "Tandrivel" while the main window's caption stays its own (an owned window has no button).
constexpr wchar_t kApplicationClass[] = L"TandrivelApplication";
HWND application_window = nullptr;

LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND form = main_form_running != nullptr ? main_form_running->impl()->hwnd : nullptr;
  switch (message) {
    case WM_ACTIVATE:
      // A click on the taskbar button activates this window: the main window takes over, or
      // the box or dialog in front of it.
      if (LOWORD(wparam) != WA_INACTIVE && form != nullptr && IsWindowVisible(form)) {
        SetActiveWindow(GetLastActivePopup(form));
        return 0;
      }
      break;
    case WM_CLOSE:
      // "Close window" on the taskbar button: the main window's close, as Alt+F4.
      if (form != nullptr) PostMessageW(form, WM_CLOSE, 0, 0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// The application's window, shown with the title, owning `form`.
void ShowApplicationWindow(HWND form, const std::string& title) {
  if (application_window == nullptr) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = ApplicationProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    TakeProgramIcons(window_class);
    window_class.lpszClassName = kApplicationClass;
    RegisterClassExW(&window_class);
    RECT desktop{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
    application_window = CreateWindowExW(
        0, kApplicationClass, L"", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
        (desktop.left + desktop.right) / 2, (desktop.top + desktop.bottom) / 2, 0, 0, nullptr,
        nullptr, window_class.hInstance, nullptr);
    if (application_window == nullptr) return;
  }
  SetWindowTextW(application_window, Wide(title).c_str());
  // Owned before it is shown: the taskbar gives a button to the window that owns it instead.
  SetWindowLongPtrW(form, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(application_window));
  ShowWindow(application_window, SW_SHOWNOACTIVATE);
}

}  // namespace

HWND ApplicationWindow() { return application_window; }

void ReportFailure(const char* text) noexcept {
  try {
    Dialogs().Error(text);
  } catch (...) {  // nothing more can be done about it here
  }
}

HWND ActiveOwnerWindow() {
  HWND active = GetActiveWindow();
  if (active != nullptr) return active;
  if (main_form_running != nullptr && main_form_running->IsShown()) {
    return main_form_running->impl()->hwnd;
  }
  return nullptr;
}

Application::Application() {
  if (CurrentApplication() != nullptr) throw std::logic_error("an Application exists already");
  SetCurrentApplication(this);
}

Application::~Application() { SetCurrentApplication(nullptr); }

void Application::SetTitle(const std::string& title) { title_ = title; }

int Application::Run(Form& main_form) {
  // Ended before the loop began: by a termination request or by the main window's own close.
  if (terminated_ || main_form.Closed()) return 0;
  main_form_running = &main_form;
  main_form_closed = false;
  if (HWND form = main_form.impl()->hwnd) ShowApplicationWindow(form, title_);
  main_form.ShowCentred();
  // The program's own loop: a termination request ends it (and only it) once control is back
  // here. WM_QUIT would instead end the loop of the next message box, unanswered.
  int code = 0;
  MSG message;
  while (!terminated_ && !main_form_closed) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      code = static_cast<int>(message.wParam);
      break;
    }
    if (got < 0) break;
    HWND form_window = main_form.impl()->hwnd;
    // The keyboard order and the keys of a dialog: Tab, arrows, Space on buttons.
    if (form_window != nullptr && IsDialogMessageW(form_window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  main_form_running = nullptr;
  // After a termination the window goes without its close handler.
  if (main_form.IsShown()) main_form.SetVisible(false);
  if (application_window != nullptr) ShowWindow(application_window, SW_HIDE);
  return code;
}

void Application::Terminate() {
  terminated_ = true;
  WakeLoop();
}

void FormClosed(Form& form) {
  if (&form != main_form_running) return;
  main_form_closed = true;
  WakeLoop();
}

namespace {

// A box or dialog of this thread closes as if cancelled: a question answered No, a file dialog
// cancelled, a message taken as read. Posted: each closes once its own loop has it.
BOOL CALLBACK CancelBox(HWND window, LPARAM /*unused*/) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (std::wstring_view(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
  const int button = GetDlgItem(window, IDNO) != nullptr       ? IDNO
                     : GetDlgItem(window, IDCANCEL) != nullptr ? IDCANCEL
                                                               : IDOK;
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, button)));
  return TRUE;
}

}  // namespace

void CancelOpenBoxes() {
  EnumThreadWindows(GetCurrentThreadId(), CancelBox, 0);
  // A pop-up menu being tracked closes without a choice.
  EndMenu();
}

void Application::ProcessEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// This backend keeps no queue of tasks: a task runs at once.
void RunSoon(std::function<void()> task) { task(); }

}  // namespace platform
