// The toolkit-neutral part of the application: the current instance and the handler guard.
#include "platform/application.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/backend.h"
#include "platform/dialogs.h"

namespace platform {

namespace {
// Not owned here: each backend's Application constructor sets it as its last step, after throwing
// if one is already set, and the destructor clears it.
Application* current = nullptr;
std::vector<std::string> toolkit_arguments;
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
  try {
    // An empty handler throws std::bad_function_call here, so it is reported like any other
    // failure.
    handler();
    return true;
  } catch (const std::exception& e) {
    Dialogs().Error(e.what());
  } catch (...) {
    Dialogs().Error("Unknown error");
  }
  // Form::HandleCloseRequest relies on this false to keep the window open.
  return false;
}

}  // namespace platform
