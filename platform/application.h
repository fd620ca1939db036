#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

class Form;

// The application object: its title, its event loop, and the termination request.
class Application {
 public:
  // Initialises the toolkit. One Application exists at a time; the toolkit is given the
  // arguments of SetToolkitArguments.
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  static Application& Instance();

  // Shown on the taskbar and as the caption of plain messages and error boxes.
  void SetTitle(const std::string& title);
  const std::string& Title() const { return title_; }

  // Shows `main_form` and runs the event loop until the main window closes or termination was
  // requested. Returns at once, without showing the window, when termination was requested
  // before the loop began.
  int Run(Form& main_form);

  // Asks the event loop to end once control returns to it: the window disappears and no close
  // handler runs. A box or dialog open at the time, or opened before control returns to the
  // loop, stays until it is answered. May be called before Run().
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Forgets a termination request, so that a later Run() runs the loop again (for tests).
  void ResetTermination() { terminated_ = false; }

  // Lets the toolkit handle pending events (for tests).
  void ProcessEvents();

 private:
  std::string title_;
  bool terminated_ = false;
};

// The toolkit's own options from the command line (on Qt "-platform offscreen", "-style fusion",
// "-reverse"), for the Applications made afterwards. A toolkit that reads none ignores them.
void SetToolkitArguments(std::vector<std::string> arguments);

// Runs `task` once control returns to an event loop (the main one, or that of a box being shown,
// before it paints the box): for short work only, since the window shows nothing new meanwhile.
// Where the toolkit has no such queue, at once.
void RunSoon(std::function<void()> task);

// Runs an event handler the way the event loop does: a failure that leaves it is shown in an
// error box with its text (through Dialogs().Error), and the program goes on. False when the
// handler failed. A close of the main window that the system asked for while the handler ran
// runs once the handler has returned (see ClosePending).
bool RunHandler(const std::function<void()>& handler);

// Whether the system asked the main window to close (SIGTERM, the end of the session, "Close
// window" on the taskbar button) while an event handler ran: the close waits until the handler
// returns. Meanwhile every box, file dialog and menu of the toolkit is answered as cancelled (a
// question No, a file dialog with no file, a menu without a choice), the ones open when the
// request came closed as such; a handler that asks again until it has an answer stops asking.
// At the end of the session this holds through the close as well: nobody is there to answer.
bool ClosePending();

}  // namespace platform
