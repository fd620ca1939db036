#include <cstdio>
#include <string>
#include <vector>

#include "platform/application.h"
#include "src/command_line.h"
#include "window/main.h"

namespace {

// Prints `text` on the standard output; false, having said why, when it cannot be written.
bool Print(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return true;
  std::perror("tandrivel: cannot write to the standard output");
  return false;
}

}  // namespace

// The entry routine: the application, its title, the main window, the event loop. The options
// that only print are answered first, with no toolkit and no window.
int main(int argc, char** argv) {
  switch (command_line::Parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc))) {
    case command_line::Request::kHelp:
      return Print(command_line::HelpText()) ? 0 : 1;
    case command_line::Request::kVersion:
      return Print(command_line::VersionText()) ? 0 : 1;
    case command_line::Request::kRun:
      break;
  }
  platform::Application application;
  application.SetTitle("Tandrivel");
  Tfrm_main frm_main;
  return application.Run(frm_main);
}
