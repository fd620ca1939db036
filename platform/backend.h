#pragma once

// What every toolkit backend provides to the toolkit-neutral part of platform/, and what the
// neutral part keeps for the backends. Private to platform/.
#include <string>

namespace platform {

class Application;
class DialogService;
class ShellService;

// The backend's own dialogs and desktop services, used while no other service is installed.
DialogService& ToolkitDialogs();
ShellService& ToolkitShell();

// The Application that exists right now, or nullptr.
Application* CurrentApplication();
void SetCurrentApplication(Application* application);
// Whether the current application was asked to end.
bool TerminationRequested();

// The copy feedback's toolkit side: the wait cursor and the refusal of input for the whole copy,
// and the progress window (shown at most once per copy; `part` from 0 to 1). Updating the window
// lets the toolkit repaint.
void BeginCopyFeedback();
void EndCopyFeedback();
void ShowProgressWindow(const std::string& file_name);
void UpdateProgressWindow(double part);
void HideProgressWindow();

class Form;
// Called once a window has closed (its close handler ran through): the main window's close ends
// the event loop.
void FormClosed(Form& form);

}  // namespace platform
