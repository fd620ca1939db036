// The toolkit-neutral part of the application: the current instance, the handler guard and the
// close of the system that waits for the handlers.
#include "platform/application.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/backend.h"
#include "platform/controls.h"
#include "platform/dialogs.h"

namespace platform {

namespace {
Application* current = nullptr;
std::vector<std::string> toolkit_arguments;

// The event handlers running now, the outermost and those called inside its boxes.
int handlers_running = 0;

// A close of the system that waits for the handlers to return.
struct HeldClose {
  Form* form = nullptr;
  CloseRequest request = CloseRequest::User;
};
HeldClose held_close;
// What ClosePending() says.
bool answering_as_cancelled = false;

void RunClose(Form& form, CloseRequest request) {
  const bool session_end = request == CloseRequest::SessionEnd;
  answering_as_cancelled = session_end;
  form.Close();
  answering_as_cancelled = false;
  // The close handler kept the window (the settings could not be saved, and nobody is there to
  // say whether to close anyway): the session still ends, the window with it.
  if (session_end && !form.Closed() && current != nullptr) current->Terminate();
}

class HandlerCount {
 public:
  HandlerCount() { ++handlers_running; }
  ~HandlerCount() { --handlers_running; }
  HandlerCount(const HandlerCount&) = delete;
  HandlerCount& operator=(const HandlerCount&) = delete;
};
}  // namespace

void SetToolkitArguments(std::vector<std::string> arguments) {
  toolkit_arguments = std::move(arguments);
}

const std::vector<std::string>& ToolkitArguments() { return toolkit_arguments; }

Application* CurrentApplication() { return current; }

void SetCurrentApplication(Application* application) { current = application; }

// False when no Application exists, so a form closed then still runs its close handler.
bool TerminationRequested() { return current != nullptr && current->Terminated(); }

std::string ApplicationTitle() { return current != nullptr ? current->Title() : std::string(); }

Application& Application::Instance() {
  if (current == nullptr) throw std::logic_error("no Application exists");
  return *current;
}

bool RunHandler(const std::function<void()>& handler) {
  bool done = false;
  {
    const HandlerCount running;
    try {
      handler();
      done = true;
    } catch (const std::exception& e) {
      Dialogs().Error(e.what());
    } catch (...) {
      Dialogs().Error("Unknown error");
    }
  }
  // The outermost handler has returned: the close that waited for it runs, as Exit's would.
  if (handlers_running == 0 && held_close.form != nullptr) {
    const HeldClose close = std::exchange(held_close, HeldClose{});
    RunClose(*close.form, close.request);
  }
  return done;
}

bool ClosePending() { return answering_as_cancelled; }

void RequestClose(Form& form, CloseRequest request) {
  // The user's close while the window's own close runs (and asks) is that close.
  if (request == CloseRequest::User && form.Closing()) return;
  if (handlers_running == 0) {
    RunClose(form, request);
    return;
  }
  // The end of the session outweighs the user's close: its close must end the program.
  if (held_close.form == nullptr || request == CloseRequest::SessionEnd) {
    held_close = {&form, request};
  }
  answering_as_cancelled = true;
  CancelOpenBoxes();
}

void ForgetCloseRequest(const Form& form) {
  if (held_close.form != &form) return;
  held_close = HeldClose{};
  answering_as_cancelled = false;
}

}  // namespace platform
