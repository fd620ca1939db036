// The application on the native Win32 API: the message loop and the termination request.
// <windows.h> comes first: the other Windows headers build on it.
#include "platform/win32_backend.h"

#include <stdexcept>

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

}  // namespace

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

void Application::ProcessEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// What the program runs soon (letting go of replaced files) costs nothing on Windows, which frees
// a replaced file's space as it goes: it runs at once.
void RunSoon(std::function<void()> task) { task(); }

}  // namespace platform
