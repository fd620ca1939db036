#pragma once

// What every toolkit backend provides to the toolkit-neutral part of platform/, and what the
// neutral part keeps for the backends. Private to platform/.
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

class Form;
// Called once a window has closed (its close handler ran through): the main window's close ends
// the event loop.
void FormClosed(Form& form);

}  // namespace platform
