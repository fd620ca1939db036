/*
 * Asks the form's window whether the session may end and announces the end only on consent.
 */
#include <windows.h>

#include "platform/win32_backend.h"
#include "window/session_end.h"

void EndTheSession(platform::Form& form) {
  const HWND window = form.impl()->hwnd;
  if (SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) != FALSE) {
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  }
}
